#pragma once
// The frames that carry a simulated serial line over a Unix stream socket between a port
// (platform/serial/SimulatedSerialPort) and the simulator on the other end (testkit's peer).
// Each frame is one kind byte, a 16-bit little-endian payload length and the payload.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/serial/SerialSettings.h"

namespace korvane::platform {

enum class SerialFrameKind : std::uint8_t {
    // both ways
    Data = 0x01,
    // port to peer
    Settings = 0x02,          // rate u32 LE, data bits u8, parity u8, stop bits u8
    OutputLines = 0x03,       // bit 0 RTS, bit 1 DTR
    Flush = 0x04,             // bit 0 input, bit 1 output
    Break = 0x05,             // empty
    DirectionControl = 0x06,  // bit 0 on, bit 1 RTS level while sending
    // peer to port
    Hello = 0x81,       // version u8, capabilities u8 (bit 0 direction control, bit 1 handled
                        // notices), input lines u8
    InputLines = 0x82,  // bit 0 CTS, bit 1 DSR, bit 2 RI, bit 3 DCD
    Busy = 0x83,        // empty: another port holds the line; the peer closes this connection
    Handled = 0x84,     // u64 LE: the data bytes of this connection the simulator has taken (or
                        // would take at once, not waiting for them, or holds back as full)
};

struct SerialHello {
    std::uint8_t version = 1;
    bool directionControl = true;
    // The peer sends Handled frames: a port may start a read's time-out once the simulator has
    // taken all it was sent, as a real device's time-out runs once the bytes reached it.
    bool handledNotices = true;
    ModemLines lines;
};

struct SerialDirection {
    bool on = false;
    bool rtsWhileSending = true;

    bool operator==(const SerialDirection&) const = default;
};

class SerialFrame {
public:
    static constexpr std::size_t kHeaderSize = 3;
    static constexpr std::size_t kMaxPayload = 0xFFFF;

    // Appends one whole frame to `out`. The payload must fit kMaxPayload.
    static void append(std::vector<std::uint8_t>& out, SerialFrameKind kind,
                       std::span<const std::uint8_t> payload);
    static void header(std::uint8_t (&out)[kHeaderSize], SerialFrameKind kind, std::size_t length);

    // Payload builders and readers. A reader returns nullopt when the payload has the wrong size
    // or an impossible value: the link is then broken.
    static std::vector<std::uint8_t> settings(const SerialSettings& settings);
    static std::optional<SerialSettings> readSettings(std::span<const std::uint8_t> payload);

    static std::uint8_t outputLines(bool rts, bool dtr);
    static std::optional<std::pair<bool, bool>> readOutputLines(std::span<const std::uint8_t> payload);

    static std::uint8_t inputLines(const ModemLines& lines);
    static std::optional<ModemLines> readInputLines(std::span<const std::uint8_t> payload);

    static std::uint8_t flush(SerialQueue which);
    static std::optional<SerialQueue> readFlush(std::span<const std::uint8_t> payload);

    static std::uint8_t direction(const SerialDirection& direction);
    static std::optional<SerialDirection> readDirection(std::span<const std::uint8_t> payload);

    static std::vector<std::uint8_t> hello(const SerialHello& hello);
    static std::optional<SerialHello> readHello(std::span<const std::uint8_t> payload);

    static std::vector<std::uint8_t> handled(std::uint64_t bytes);
    static std::optional<std::uint64_t> readHandled(std::span<const std::uint8_t> payload);
};

}  // namespace korvane::platform
