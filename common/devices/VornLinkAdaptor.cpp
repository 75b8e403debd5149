/*
 * Runs the console link over a card driver reached through virtual Driver operations, whose
 * versions here report failure. Open obtains the handle that the other operations require, and
 * Close gives it back. Read serves bytes left over from earlier card reads, then polls the card
 * and refills the shared receive buffer until the requested length is reached. Most failures leave
 * through ThrowError, and callers further down rely on it not returning.
 */
#include "common/devices/VornLinkAdaptor.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>

#include "common/base/DebugPrint.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

using Error = CGenericCommunicationsDeviceError;

constexpr std::uint32_t kCardPollMs = 1;

// Lays the value out low byte first whatever the host's byte order: 3000, which is 0x0BB8, becomes
// B8 0B 00 00.
std::array<std::uint8_t, 4> le32(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

}  // namespace

CVornLinkAdaptor::CVornLinkAdaptor() : CGenericLinkAdaptor(kReceiveBufferSize) { m_bReadAvailable = false; }

// During destruction virtual calls stop at this class, so Close reaches the CloseDriver defined
// here and not one in a subclass.
CVornLinkAdaptor::~CVornLinkAdaptor() { CVornLinkAdaptor::Close(); }

std::optional<int> CVornLinkAdaptor::OpenDriver(int /*deviceNumber*/) { return std::nullopt; }
void CVornLinkAdaptor::CloseDriver(int /*handle*/) {}
bool CVornLinkAdaptor::DriverControl(std::uint32_t, std::span<const std::uint8_t>, std::span<std::uint8_t>) {
    return false;
}
std::optional<std::uint32_t> CVornLinkAdaptor::DriverRead(std::uint8_t*, std::uint32_t) { return std::nullopt; }
bool CVornLinkAdaptor::DriverWrite(const std::uint8_t*, std::uint32_t) { return false; }
void CVornLinkAdaptor::DriverCancel() {}

void CVornLinkAdaptor::Open(int cardIndex) {
    if (IsOpen()) return;
    const std::optional<int> handle = OpenDriver(cardIndex + 1);
    if (!handle) {
        DebugPrint("Cannot get a handle to the Vorn driver.");
        char text[128];
        std::snprintf(text, sizeof text,
                      "Cannot get a handle to the Vorn driver. PCI link card %d has no driver on this computer.",
                      cardIndex + 1);
        m_EventLog.LogError(text);
        // This must not return, because the handle is dereferenced right after the block.
        ThrowError(Error::GenericLinkError);
    }
    m_hDevice = *handle;
    const std::array<std::uint8_t, 4> value = le32(kStartLinkValue);
    // The outcome of the start request goes only to the debug output; the open state depends on
    // the handle alone.
    DebugPrint(DriverControl(kStartLinkCode, value, {}) ? "PCI Link Started" : "PCI Link NOT Started");
    m_bOpen = m_hDevice != -1;
}

void CVornLinkAdaptor::Close() {
    // The check makes a second Close harmless to the driver, which gets each handle back once.
    if (m_hDevice != -1) CloseDriver(m_hDevice);
    m_hDevice = -1;
    m_bOpen = false;
    m_nLinkNumber = -1;
}

void CVornLinkAdaptor::RequireHandle() {
    if (m_hDevice == -1) ThrowError(Error::GenericLinkError);
}

void CVornLinkAdaptor::Control(std::uint32_t code, std::span<const std::uint8_t> input) {
    RequireHandle();
    if (!DriverControl(code, input, {})) ThrowError(Error::GenericLinkError);
}

// Counts what the card holds, without bytes already read ahead into the receive buffer. A failed
// query gives 0, which WaitForCardData treats as nothing there yet.
int CVornLinkAdaptor::BytesAvailable() {
    RequireHandle();
    std::array<std::uint8_t, 4> count{};
    if (!DriverControl(kBytesWaitingCode, {}, count)) return 0;
    const std::uint32_t value = static_cast<std::uint32_t>(count[0]) | static_cast<std::uint32_t>(count[1]) << 8 |
                                static_cast<std::uint32_t>(count[2]) << 16 | static_cast<std::uint32_t>(count[3]) << 24;
    // Capped because a larger count would turn negative as an int.
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

void CVornLinkAdaptor::SetTimeout(int seconds) {
    // Negative means no limit and is kept as -1, while the card is sent 0. Otherwise 3 seconds
    // becomes 3000, and anything above 2147483 seconds is held at INT_MAX so the multiplication
    // cannot overflow.
    m_nReadTimeout = seconds < 0 ? -1 : (seconds > INT_MAX / 1000 ? INT_MAX : seconds * 1000);
    const std::array<std::uint8_t, 4> milliseconds = le32(m_nReadTimeout < 0 ? 0 : static_cast<std::uint32_t>(m_nReadTimeout));
    Control(kSetTimeoutCode, milliseconds);
}

void CVornLinkAdaptor::LinkControl0() {
    // The notice comes before the control code, so it is given even if Control then throws. A link
    // number of -1 appears as 255.
    NotifyTagDebugger(0, static_cast<std::uint8_t>(m_nLinkNumber & 0xFF), LinkControl0Done);
    const std::uint8_t zero = 0;
    Control(kLinkControl0Code, {&zero, 1});
}

void CVornLinkAdaptor::LinkControl1() {
    NotifyTagDebugger(0, static_cast<std::uint8_t>(m_nLinkNumber & 0xFF), LinkControl1Done);
    const std::uint8_t zero = 0;
    Control(kLinkControl1Code, {&zero, 1});
}

void CVornLinkAdaptor::LinkControl2() {
    const std::uint8_t zero = 0;
    Control(kLinkControl2Code, {&zero, 1});
}

std::uint32_t CVornLinkAdaptor::WaitForCardData() {
    const std::uint64_t start = platform::uptimeMs();
    for (;;) {
        // Data is looked for before the abort event and the time-out, so bytes that have arrived
        // win over both. With a time-out of 0 the card still gets one look.
        const int waiting = BytesAvailable();
        if (waiting > 0) return static_cast<std::uint32_t>(waiting);
        if (m_hEvents[AbortEvent].isSet()) ThrowError(Error::LinkReadAborted);
        if (m_nReadTimeout >= 0 && platform::uptimeMs() - start >= static_cast<std::uint64_t>(m_nReadTimeout)) {
            DriverCancel();
            DiscardInput();
            ThrowError(Error::ReadTimeout);
        }
        platform::sleepMs(kCardPollMs);
    }
}

// Each wait for the card has its own time-out, so a long read arriving in pieces may take longer
// in total. If an error is thrown, got tells how many bytes had already been copied out.
void CVornLinkAdaptor::Read(void* buffer, std::uint32_t length, std::uint32_t& got) {
    got = 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    RequireHandle();
    // Bytes read ahead before are served first: waiting for the card while they could answer
    // the read would lose them to the time-out.
    const std::uint32_t buffered = std::min(length, m_nBufferedCount);
    std::memcpy(out, m_ReceiveBuffer.data() + m_nBufferPosition, buffered);
    m_nBufferPosition += buffered;
    m_nBufferedCount -= buffered;
    got = buffered;
    if (m_nBufferedCount == 0) m_nBufferPosition = 0;

    while (got < length) {
        const std::uint32_t waiting = WaitForCardData();
        // With m_bReadAvailable set, the request covers all that is waiting, even beyond what the
        // caller needs; otherwise it is limited to the missing bytes and nothing is left over.
        const std::uint32_t request = m_bReadAvailable ? std::clamp<std::uint32_t>(waiting, 1, m_nBufferSize)
                                                       : std::min(length - got, m_nBufferSize);
        const std::optional<std::uint32_t> read = DriverRead(m_ReceiveBuffer.data(), request);
        // A count above the request is treated as a failed read, since the copy and the leftover
        // count below depend on it.
        if (!read || *read == 0 || *read > request) {
            DiscardInput();
            ThrowError(Error::ReadTimeout);
        }
        const std::uint32_t take = std::min(*read, length - got);
        std::memcpy(out + got, m_ReceiveBuffer.data(), take);
        got += take;
        // The surplus stays for the next Read: if 10 bytes are missing and 50 arrive, 40 remain
        // from position 10.
        m_nBufferPosition = take;
        m_nBufferedCount = *read - take;
        if (m_nBufferedCount == 0) m_nBufferPosition = 0;
    }
}

void CVornLinkAdaptor::Write(const void* data, int length) {
    RequireHandle();
    // A negative length would become a huge count in the unsigned cast below.
    if (length < 0) ThrowError(Error::GenericLinkError);
    for (int attempt = 1;; ++attempt) {
        if (DriverWrite(static_cast<const std::uint8_t*>(data), static_cast<std::uint32_t>(length))) return;
        // Tested before the pause, so 20 failed attempts sleep 19 times, about 1.9 seconds in all.
        if (attempt == kWriteAttempts) ThrowError(Error::WriteTimeout);
        platform::sleepMs(kWriteRetryPauseMs);
    }
}

// Makes a single attempt and reports failure by its result, where Write retries and throws.
bool CVornLinkAdaptor::WriteToDevice(const std::uint8_t* data, std::uint32_t length) {
    return m_hDevice != -1 && DriverWrite(data, length);
}

}  // namespace korvane
