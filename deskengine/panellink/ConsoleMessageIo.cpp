/*
 * Moves console messages through a device in one of two wire forms, chosen on each call by the
 * device's switches. The framed path catches the errors of the device's reads and writes, reports
 * them and answers false, while the plain path lets them reach the caller. The reply readers sit
 * on ReadMessage: each takes one message off the link and then tests its type and, for the
 * fixed-size answers, its length. The booted flag is shared by the whole process and decides
 * whether failures also go to the event log.
 */
#include "deskengine/panellink/ConsoleMessageIo.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <string>

#include <fmt/printf.h>

#include "deskengine/panellink/ConsoleFrame.h"
#include "deskengine/panellink/ToConsoleQueue.h"
#include "common/devices/ConsoleLinkSwitches.h"
#include "deskengine/base/EngineLog.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

using Error = CGenericCommunicationsDeviceError;

// Only gates log entries here and guards no other data, so relaxed order is enough.
std::atomic<bool> g_bConsoleBooted{false};

// A device without switches counts as unframed.
bool IsFramedDevice(CGenericCommunicationsDevice& device) {
    const ConsoleLinkSwitches* switches = ConsoleLinkSwitches::Of(device);
    return switches != nullptr && switches->IsFramed();
}

// Without switches the answer is true, the opposite default to IsFramedDevice. The muxer's boot
// scan turns the switch off, since a probe of an absent panel fails as a matter of course.
bool ErrorTraceOf(CGenericCommunicationsDevice& device) {
    const ConsoleLinkSwitches* switches = ConsoleLinkSwitches::Of(device);
    return switches == nullptr || switches->GetErrorTrace();
}

// The callers copy into fixed stores right after this, so they rely on ThrowError not returning. A
// negative length must be caught here, before it is cast to an unsigned size.
void CheckLength(CGenericCommunicationsDevice& device, int length) {
    if (length < 0 || length > static_cast<int>(ConsoleMessage::kMaxLength)) device.ThrowError(Error::DataTooLargeError);
}

std::uint8_t ReadByte(CGenericCommunicationsDevice& device) {
    std::uint8_t byte = 0;
    std::uint32_t got = 0;
    device.Read(&byte, 1, got);
    if (got != 1) device.ThrowError(Error::GenericLinkError);
    return byte;
}

// Only a wrong-sized message lists its bytes, in decimal. "Got" is its length byte and "exp" the
// number of bytes that arrived: 5, 1, 2 gives "Got:5 exp:3" and then the three values.
std::string ErrorSuffix(std::int32_t code, std::span<const std::uint8_t> gathered) {
    switch (code) {
        case Error::ReadTimeout: return " ->ReadTimeout";
        case Error::SerialPackingError: return " ->SerialPackingError:";
        case Error::SerialPackingCheckSumFailed: return " ->SerialPackingCheckSumFailed:";
        case Error::DataTooLargeError: return " ->DataTooLargeError";
        case Error::WrongSizedData: {
            const int first = gathered.empty() ? 0 : gathered[0];
            std::string text =
                "->WrongSizedData - Got:" + std::to_string(first) + " exp:" + std::to_string(gathered.size());
            for (const std::uint8_t byte : gathered) text += " " + std::to_string(byte) + " ";
            return text;
        }
        default: return " ->DEFAULT";
    }
}

// Runs once for each byte passed over, so ten stray bytes before a start byte give ten lines.
void ReportNoStart(CGenericCommunicationsDevice& device, std::uint8_t byte) {
    LogMessage(fmt::sprintf("%s READ PROTOCOL ERROR [No STX] on COM Port:%d, data:%d\n", device.GetName(),
                            device.GetLinkNumber(), byte));
}

void ReportRestart(CGenericCommunicationsDevice& device, std::size_t gathered) {
    const std::string text =
        device.GetName() + " Got unexpected STX restarting tag read: sLen was:" + std::to_string(gathered);
    LogMessage(text);
    if (IsConsoleBooted()) device.GetEventLog().LogWarning(text);
}

// A reply shorter than what its reader hands on is refused as a wrong-sized message: its
// missing bytes would otherwise be whatever the buffer held.
bool HoldsReply(CGenericCommunicationsDevice& device, const ConsoleMessage& reply, std::size_t needed) {
    if (reply.size() >= needed) return true;
    const std::string text = device.GetName() + " " + std::string(Error::TextOf(Error::WrongSizedData)) +
                             ErrorSuffix(Error::WrongSizedData, reply.bytes());
    if (IsConsoleBooted()) device.GetEventLog().LogWarning(text);
    if (IsConsoleTraceOn() && ErrorTraceOf(device)) LogMessage(text);
    return false;
}

}  // namespace

bool IsConsoleBooted() { return g_bConsoleBooted.load(std::memory_order_relaxed); }
void SetConsoleBooted(bool on) { g_bConsoleBooted.store(on, std::memory_order_relaxed); }

// The buffer must have room for 4 bytes. Byte 0 stays zero until a framed send fills it.
std::uint8_t* BuildHeader(std::uint8_t* out, std::uint8_t type, std::uint8_t panelId, std::uint8_t panelType) {
    out[0] = 0;
    out[1] = type;
    out[2] = panelId;
    out[3] = panelType;
    return out;
}

bool SendMessage(CGenericCommunicationsDevice& device, std::uint8_t* message, int length) {
    if (IsFramedDevice(device)) return WriteFramed(device, message, length);
    CheckLength(device, length);
    // One more than the longest message, for the length byte in front. A 9-byte message goes out
    // as 10 bytes led by a 9, and its own byte 0 is sent as the caller left it.
    std::array<std::uint8_t, 1 + ConsoleMessage::kMaxLength> unframed;
    unframed[0] = static_cast<std::uint8_t>(length);
    std::copy_n(message, length, unframed.begin() + 1);
    device.Write(unframed.data(), length + 1);
    return true;
}

bool SendMessage(CGenericCommunicationsDevice& device, ConsoleMessage& message) {
    return SendMessage(device, message.data(), static_cast<int>(message.size()));
}

bool SendMessageTaken(CGenericCommunicationsDevice& device, std::uint8_t* message, int length) {
    // The cast tells the queue from every other link. The queue gets the same unframed bytes that
    // SendMessage would write.
    auto* queue = dynamic_cast<CToConsoleQueue*>(&device);
    if (queue == nullptr) return SendMessage(device, message, length);
    CheckLength(device, length);
    std::array<std::uint8_t, 1 + ConsoleMessage::kMaxLength> unframed;
    unframed[0] = static_cast<std::uint8_t>(length);
    std::copy_n(message, length, unframed.begin() + 1);
    queue->WriteTaken(unframed.data(), length + 1);
    return true;
}

bool SendMessageTaken(CGenericCommunicationsDevice& device, ConsoleMessage& message) {
    return SendMessageTaken(device, message.data(), static_cast<int>(message.size()));
}

bool WriteFramed(CGenericCommunicationsDevice& device, std::uint8_t* message, int length) {
    CheckLength(device, length);
    // Set before encoding, because the length byte is part of the framed bytes and the receiver
    // checks the frame's size against it. This changes the caller's buffer; an empty message has
    // no byte 0 to set.
    if (length > 0) message[0] = static_cast<std::uint8_t>(length);
    ConsoleFrame::Buffer frame;
    // At most 2 + 2 * 64 = 130 bytes, when every message byte needs an escape.
    const std::size_t size = ConsoleFrame::Encode({message, static_cast<std::size_t>(length)}, frame);
    try {
        device.Write(frame.data(), static_cast<int>(size));
        return true;
    } catch (const Error& error) {
        const std::string text = device.GetName() + " " + std::string(Error::TextOf(error.GetErrorCode()));
        if (IsConsoleTraceOn()) LogMessage(text);
        if (IsConsoleBooted()) device.GetEventLog().LogWarning(text);
        return false;
    }
}

bool ReadMessage(CGenericCommunicationsDevice& device, ConsoleMessage& out) {
    if (IsFramedDevice(device)) return ReadFramed(device, out);
    const std::uint8_t length = ReadByte(device);
    // Every buffer that takes a message holds 64 bytes; a longer one means the stream is lost.
    if (length > ConsoleMessage::kMaxLength) device.ThrowError(Error::GenericLinkError);
    // The length is set only once all the bytes are in, so a short read throws with the old length
    // still in place. A length byte of 0 gives an empty message.
    CLinkReader(device).ReadExact(out.storage().data(), length);
    out.SetStoredLength(length);
    return true;
}

bool ReadFramed(CGenericCommunicationsDevice& device, ConsoleMessage& out) {
    using Result = ConsoleFrame::Decoder::Result;
    // Declared outside the try block, so that the catch can still copy out what was gathered. A
    // fresh decoder for each call means no half frame carries over to the next.
    ConsoleFrame::Decoder decoder;
    out.SetStoredLength(0);
    try {
        // The frame's bytes come as the device holds them; none past its end is taken.
        device.ReadWhile([&](std::uint8_t byte) {
            // The callback answers true to go on and false to stop, which only a complete frame
            // does. Failures leave by throwing, so they share the catch below with the device's
            // own errors.
            switch (decoder.Feed(byte)) {
                case Result::NeedMore: break;
                case Result::Skipped: ReportNoStart(device, byte); break;
                case Result::NoStart:
                    ReportNoStart(device, byte);
                    throw Error(Error::SerialPackingError);
                // Not a failure: the read goes on with the frame that has just begun.
                case Result::Restarted: ReportRestart(device, decoder.DroppedLength()); break;
                case Result::Complete: return false;
                case Result::TooLarge: throw Error(Error::DataTooLargeError);
                case Result::WrongSize: throw Error(Error::WrongSizedData);
            }
            return true;
        });
        out = decoder.Message();
        return true;
    } catch (const Error& error) {
        const std::span<const std::uint8_t> gathered = decoder.Gathered();
        std::copy(gathered.begin(), gathered.end(), out.storage().begin());
        out.SetStoredLength(gathered.size());
        const std::string text = device.GetName() + " " + std::string(Error::TextOf(error.GetErrorCode())) +
                                 ErrorSuffix(error.GetErrorCode(), gathered);
        if (IsConsoleBooted()) device.GetEventLog().LogWarning(text);
        if (IsConsoleTraceOn() && ErrorTraceOf(device)) LogMessage(text);
        return false;
    }
}

bool ReadReadIdReply(CGenericCommunicationsDevice& device, std::array<std::uint8_t, 8>& out) {
    out.fill(0);
    ConsoleMessage reply;
    // A message of another type is taken off the link and lost. The type is tested before the
    // length, so only a short reply of the right type is reported.
    if (!ReadMessage(device, reply) || reply.Type() != ConsoleMessageType::ReadIdReply) return false;
    if (!HoldsReply(device, reply, out.size())) return false;
    std::copy_n(reply.storage().begin(), out.size(), out.begin());
    return true;
}

bool ReadGenericReply(CGenericCommunicationsDevice& device, ConsoleMessage& out) {
    out = ConsoleMessage();
    // Read into a local message, because a failed framed read leaves its partial bytes in the
    // message it was given and out has to stay empty then.
    ConsoleMessage reply;
    if (!ReadMessage(device, reply) || reply.Type() != ConsoleMessageType::GenericReply) return false;
    out = reply;
    return true;
}

bool ReadReplyOfType(CGenericCommunicationsDevice& device, std::uint8_t type, std::array<std::uint8_t, 9>& out) {
    ConsoleMessage reply;
    if (!ReadMessage(device, reply) || reply.Type() != type) return false;
    if (!HoldsReply(device, reply, out.size())) return false;
    std::copy_n(reply.storage().begin(), out.size(), out.begin());
    return true;
}

bool TimedReadMessage(CGenericCommunicationsDevice& device, ConsoleMessage& out, std::uint32_t timeoutMs) {
    platform::Clock& clock = platform::Clock::instance();
    const std::uint64_t deadline = clock.uptimeMs() + timeoutMs;
    // Looks at the device before the clock, so bytes already waiting are read even with a timeout
    // of 0. The limit covers only the wait for the first bytes, not the read that follows.
    while (device.BytesAvailable() == 0) {
        if (clock.uptimeMs() >= deadline) return false;
        clock.sleep(platform::Clock::Millis(1));
    }
    return ReadMessage(device, out);
}

void WaitForByte(std::uint8_t value, CGenericCommunicationsDevice& device) {
    for (;;) {
        // A closed device never delivers the byte: waiting on would spin for ever.
        if (!device.IsOpen()) device.ThrowError(Error::LinkNotOpened);
        // Bytes that do not match are thrown away.
        if (ReadByte(device) == value) return;
    }
}

void CLinkReader::ReadExact(void* buffer, std::uint32_t count) {
    // An empty message must not reach the device's Read, as there is nothing to wait for.
    if (count == 0) return;
    std::uint32_t got = 0;
    m_Device.Read(buffer, count, got);
    if (got != count) m_Device.ThrowError(Error::GenericLinkError);
}

}  // namespace korvane
