/*
 * Takes console messages off the from-console device, drops the ones the engine does not take and
 * passes the rest to the handlers. DecodeMessages picks one of two read paths: whole blocks when
 * the device is the queue, else frame by frame. Both end in Decode, which counts the message,
 * checks for the ending Rev/Aux ID, renumbers the panel, checks the length and then switches on
 * the type. That order matters, since later steps rely on the earlier ones. Some types are only
 * logged or traced and reach no handler.
 */
#include "deskengine/engine/ConsoleMessageDecoder.h"

#include <algorithm>
#include <array>
#include <string>

#include <fmt/printf.h>

#include "common/devices/GenericCommunicationsDevice.h"
#include "deskengine/engine/ConsoleMessageHandlers.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "deskengine/panellink/ConsoleMessageIo.h"
#include "deskengine/panellink/FromConsoleQueue.h"
#include "deskengine/panellink/SerialLinkTable.h"
#include "deskengine/base/EngineLog.h"
#include "deskengine/base/FormatBits.h"

namespace korvane {

namespace {

namespace T = ConsoleMessageType;

// The largest length each type may have, and the trace of an over-long one (none: dropped
// without a word). Types without an entry are not taken.
struct Limit {
    // The length counts the whole message from byte 0, so a limit of 6 admits bytes 0 to 5.
    std::uint8_t type;
    std::size_t maxLength;
    const char* overLong;
};
constexpr std::array<Limit, 16> kLimits{{
    {T::ReadIdReply, 8, "mainass: CC_READ_IDError"},
    {T::Button, 6, "mainass: CC_BUTTON Error"},
    {T::Fader, 22, "mainass: CC_FADER Error"},
    {T::DawKnob, 6, "mainass: CC_DAW_NOB Error"},
    {T::FirmwareStartReply, 64, nullptr},
    {T::FirmwareDataReply, 64, nullptr},
    {T::FirmwareEndReply, 64, nullptr},
    {T::FirmwareError, 64, nullptr},
    {T::Error, 6, "mainass: CC_ERROR Error"},
    {T::DebugText, 64, "mainass: CC_DEBUG_TEXT Error"},
    {T::Commands, 64, nullptr},
    {T::GenericReply, 64, nullptr},
    {T::LinkStatistics, 64, nullptr},
    {T::SnapshotData, 64, nullptr},
    {T::SingleRecall, 64, nullptr},
    {T::InitStates, 12, nullptr},
}};
// Eleven bytes are what fits the 12-byte status record behind its leading code.
constexpr Limit kFireWireLimit{T::FirewireAudio, 11, nullptr};

// The result points into constant tables and stays valid; null means the type is not taken.
const Limit* FindLimit(std::uint8_t type) {
    if (type == T::FirewireAudio) return &kFireWireLimit;
    const auto found = std::find_if(kLimits.begin(), kLimits.end(), [type](const Limit& l) { return l.type == type; });
    return found == kLimits.end() ? nullptr : &*found;
}

// Indexed by the error code in byte 4 of the message. Codes 18 to 22 have an empty name, so their
// trace shows empty brackets.
constexpr std::array<const char*, 23> kErrorNames{
    "enIncompleteTag",
    "enBufferOverRun",
    "enCurruptChPan",
    "enMissedPoll",
    "enControlCharMissed",
    "enFramingError",
    "enError_FadelPanel_Unknown",
    "enError_ChanPanel_Unknown",
    "enError_EQDynPanel_Unknown",
    "enError_MeterPanel_Unknown",
    "enError_MonitorPanel_Unknown",
    "enError_MonitorPanel_UnknownMSG_MB",
    "enError_MonitorPanel_UnknownMSG_MB1",
    "enError_MonitorPanel_UnknownMSG_MB2",
    "enError_MonitorPanel_UnknownMSG_MB3",
    "enError_MonitorPanel_UnknownMSG_MB4",
    "enError_MasterFaderPanel_Unknown",
    "enError_RevAuxPanel_Unknown",
    "", "", "", "", "",
};

// Codes from 23 up have no name: the trace shows "unknown".
const char* ErrorName(int code) {
    return code >= 0 && code < static_cast<int>(kErrorNames.size()) ? kErrorNames[static_cast<std::size_t>(code)]
                                                                     : "unknown";
}

// The debug text from byte 4: up to the first line feed among its first 60 positions, else
// (or when it starts with one) its first 59 characters; it ends at a zero byte in any case.
std::string DebugText(const ConsoleMessage& message) {
    const auto bytes = message.bytes();
    // A subspan starting past the end would be undefined, so a message of four bytes or fewer
    // gives an empty text.
    const std::span<const std::uint8_t> text = bytes.size() > 4 ? bytes.subspan(4) : std::span<const std::uint8_t>();
    std::size_t end = std::min<std::size_t>(text.size(), 59);
    const std::size_t scan = std::min<std::size_t>(text.size(), 60);
    // The scan starts at 1, so a line feed in first place does not cut the text to nothing.
    for (std::size_t i = 1; i < scan; ++i) {
        if (text[i] == 0x0A) {
            end = i;
            break;
        }
    }
    std::string out;
    for (std::size_t i = 0; i < end && text[i] != 0; ++i) {
        // 8-bit characters as the code page has them (Windows-1252 in its Latin-1 part).
        const std::uint8_t c = text[i];
        // Characters from 0x80 up become two UTF-8 bytes: 0xE9 gives 0xC3 (0xC0 with the top two
        // bits, 3) and 0xA9 (0x80 with the low six bits, 0x29).
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | c >> 6));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

void LogLinkStatistics(const ConsoleMessage& message) {
    const int link = message.ByteAt(2);
    // A link index beyond the 15 links is shown by its number.
    const std::string name = SerialLinkName(link);
    std::string text = fmt::sprintf("%s Link Errors:\n", name.c_str());
    bool any = false;
    for (int type = 0; type <= enLastPanelType; ++type) {
        // Each panel type has a 16-bit counter, low byte first, from byte 5 on: type 2 is read
        // from bytes 9 and 10. Zero counters are left out of the text.
        const std::size_t at = 5 + 2 * static_cast<std::size_t>(type);
        const int count = message.ByteAt(at) | message.ByteAt(at + 1) << 8;
        if (count == 0) continue;
        any = true;
        text += fmt::sprintf("P:%s - E:%d\n", PanelTypeName(type).c_str(), count);
    }
    text += "\n";
    LogMessage(any ? text : fmt::sprintf("%s No failures!\n", name.c_str()));
}

}  // namespace

// The cast gives null for a null device and for one that is not the queue; DecodeMessages chooses
// its read path by that.
CConsoleMessageDecoder::CConsoleMessageDecoder(CGenericCommunicationsDevice* fromConsole,
                                               ConsoleMessageHandlers* handlers)
    : m_pFromConsole(fromConsole), m_pQueue(dynamic_cast<CFromConsoleQueue*>(fromConsole)), m_pHandlers(handlers) {}

// IDs 0 to 8 are let through for the Rev/Aux type. Static and free of state, so that the queue can
// apply the same test while it hands out a block.
bool CConsoleMessageDecoder::EndsCall(std::span<const std::uint8_t> message) {
    return message.size() >= ConsoleMessage::kHeaderLength && message[3] == enRevAux && message[2] > 8;
}

// The queue fills the block with records of one length byte and then the message. Larger requests
// are served in rounds of at most kMaxMessagesPerPass, which is what the block has room for.
bool CConsoleMessageDecoder::DecodeQueued(int maxMessages) {
    std::array<std::uint8_t, kMaxMessagesPerPass * CFromConsoleQueue::kSlotSize> block;
    int read = 0;
    while (read < maxMessages) {
        const int most = std::min(maxMessages - read, kMaxMessagesPerPass);
        // The queue is given the ending test because Decode's false makes this function return at
        // once: messages already taken into the block behind the ending one would be lost.
        const std::size_t size = m_pQueue->TakeWaiting(block, most, &EndsCall);
        if (size == 0) break;
        // The step is the message's length plus its length byte: after a 6-byte message at 0 the
        // next record starts at 7.
        for (std::size_t at = 0; at < size; at += std::size_t{block[at]} + 1) {
            ConsoleMessage message = ConsoleMessage::FromBytes({block.data() + at + 1, block[at]});
            ++read;
            if (!Decode(message)) return true;
        }
    }
    return read > 0;
}

bool CConsoleMessageDecoder::DecodeMessages(int maxMessages) {
    if (m_pFromConsole == nullptr || !m_pFromConsole->IsOpen()) return false;
    if (m_pQueue != nullptr) return DecodeQueued(maxMessages);
    int read = 0;
    while (read < maxMessages && m_pFromConsole->BytesAvailable() > 0) {
        ConsoleMessage message;
        const bool got = ReadMessage(*m_pFromConsole, message);
        // Counted before the result is looked at, so frames that yield no message use up the pass
        // too and a noisy link cannot hold the loop beyond maxMessages.
        ++read;
        if (!got) continue;  // a frame that yields no message
        if (!Decode(message)) break;
    }
    return read > 0;
}

bool CConsoleMessageDecoder::Decode(ConsoleMessage& message) {
    // Counted ahead of the checks, so the total includes messages that are dropped below.
    m_nMessages.fetch_add(1);
    if (message.size() < ConsoleMessage::kHeaderLength) return true;
    // This must come before the renumbering: the new IDs 64 to 71 are themselves above 8 and would
    // end the call. For the same reason a message must not be decoded twice.
    if (EndsCall(message.bytes())) return false;
    // Rev/Aux ID 3 becomes path 67. ID 8 passes the ending test but keeps its number.
    if (message[3] == enRevAux && message[2] <= 7) message[2] = static_cast<std::uint8_t>(64 + message[2]);
    const std::uint8_t type = message[1];
    const Limit* limit = FindLimit(type);
    if (limit == nullptr) return true;
    // Dropping a message returns true, so the pass goes on with the next one.
    if (message.size() > limit->maxLength) {
        if (limit->overLong != nullptr && IsConsoleTraceOn()) TraceLine(limit->overLong);
        return true;
    }
    ConsoleMessageHandlers* handlers = m_pHandlers;
    const bool tracing = IsConsoleTraceOn();
    switch (type) {
    case T::ReadIdReply:
        if (tracing)
            TraceLine(fmt::sprintf("Ch:%d Pan:%d Master:%d Present:%s MasterBM:%d SlaveBMBits:%s\n", message.ByteAt(2),
                             message.ByteAt(3), message.ByteAt(4), FormatBits(message.ByteAt(5), false).c_str(),
                             message.ByteAt(6), FormatBits(message.ByteAt(7), false).c_str()));
        break;
    case T::Button:
        if (tracing)
            TraceLine(fmt::sprintf("CC_BUTTON: Ch:%d P:%d  B:%d  P:%d\n", message.ByteAt(2), message.ByteAt(3),
                             message.ByteAt(4), message.ByteAt(5)));
        if (handlers != nullptr) handlers->OnConsoleButton(message);
        break;
    case T::Fader:
        if (handlers != nullptr) handlers->OnFaderMessage(message);
        break;
    case T::DawKnob:
        if (handlers != nullptr) handlers->OnDawKnob(message);
        break;
    // Firmware replies arriving here are logged whether or not the trace is on, and go to no
    // handler.
    case T::FirmwareStartReply:
        LogMessage("Unexpected DOWNLOAD TAG:cc_fw_download_start");
        break;
    case T::FirmwareDataReply:
        LogMessage("Unexpected DOWNLOAD TAG:cc_fw_download");
        break;
    case T::FirmwareEndReply:
        LogMessage("Unexpected DOWNLOAD TAG:cc_fw_download_end");
        break;
    case T::FirmwareError:
        LogMessage("Unexpected DOWNLOAD TAG:cc_fw_download_error");
        break;
    case T::Error:
        if (tracing)
            TraceLine(fmt::sprintf("ERROR: Ch:%d P:%d  Error:%d (%s)  Val:%d\n", message.ByteAt(2), message.ByteAt(3),
                             message.ByteAt(4), ErrorName(message.ByteAt(4)), message.ByteAt(5)));
        break;
    case T::DebugText:
        TraceLine(DebugText(message));
        break;
    case T::Commands:
        if (handlers != nullptr) handlers->OnCommandsMessage(message);
        break;
    case T::GenericReply:
        if (handlers != nullptr) handlers->OnGenericCommandReply(message);
        break;
    case T::LinkStatistics:
        // Statistics with another value in byte 4 are dropped without a log line.
        if (message.ByteAt(4) == 7) LogLinkStatistics(message);
        break;
    case T::SnapshotData:
        if (handlers != nullptr) handlers->OnSnapshotData(message);
        break;
    case T::SingleRecall:
        if (handlers != nullptr) handlers->OnSingleRecall(message);
        break;
    case T::InitStates: {
        // The monitor panel's states are handed on as Rev/Aux path 72, the number after the
        // renumbered 64 to 71. Done here, behind the ending test, which would refuse that ID.
        if (message.size() > 3 && message[3] == enMonitor) {
            message[2] = 72;
            message[3] = enRevAux;
        }
        // The levels are signed, low byte first: 0xFF 0xFF reads as -1.
        const auto fader = [&](std::size_t at) {
            return static_cast<std::int16_t>(message.ByteAt(at) | message.ByteAt(at + 1) << 8);
        };
        LogMessage(fmt::sprintf("Got cc_init_states: P:%d Ch:%d b0:%s b1:%s ChFader:%d MonFader:%d", message.ByteAt(3),
                          message.ByteAt(2), FormatBits(message.ByteAt(8), false).c_str(),
                          FormatBits(message.ByteAt(9), false).c_str(), fader(4), fader(6)));
        if (handlers != nullptr) handlers->OnInitStates(message);
        break;
    }
    case T::FirewireAudio: {
        if (handlers != nullptr && handlers->IsFireWireDebug())
            LogMessage(fmt::sprintf("Got cc_firewire_audio: ID:%d - cSR:%d, cSC:%d, Locked:%d, FWConn:%d, SlavePr:%d, "
                              "MADIPr:%d, MADIConn:%d",
                              message.ByteAt(2), message.ByteAt(4), message.ByteAt(5), message.ByteAt(6),
                              message.ByteAt(7), message.ByteAt(8), message.ByteAt(9), message.ByteAt(10)));
        // The record is the code 28 followed by the message's bytes 0 to 10. It is sent whether or
        // not the status is logged.
        std::array<std::uint8_t, 12> record{};
        record[0] = 28;
        for (std::size_t i = 0; i < 11; ++i) record[1 + i] = message.ByteAt(i);
        if (handlers != nullptr) handlers->SendFireWireStatus(record);
        break;
    }
    default:
        break;
    }
    return true;
}

}  // namespace korvane
