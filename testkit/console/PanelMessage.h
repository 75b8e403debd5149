#pragma once
// One console message as the simulated panels see it: byte 0 the length, byte 1 the type, bytes
// 2 and 3 the panel ID and panel type, then the type's data; at most 64 bytes. Builders for
// what the panels answer and for what a test sends in the engine's place; describe() gives the
// one-line trace of a message.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace korvane::testkit {

// The message types the simulator writes or reads by name.
namespace PanelMessageType {
inline constexpr std::uint8_t Poll = 0x00;
inline constexpr std::uint8_t ReadId = 0x01;
inline constexpr std::uint8_t GenericCommand = 0x0D;
inline constexpr std::uint8_t PollAnswer = 0x64;
inline constexpr std::uint8_t EndOfStream = 0x65;
inline constexpr std::uint8_t ReadIdReply = 0x66;
inline constexpr std::uint8_t Button = 0x67;
inline constexpr std::uint8_t Fader = 0x68;
inline constexpr std::uint8_t Knob = 0x69;
inline constexpr std::uint8_t GenericReply = 0x74;
}  // namespace PanelMessageType

// The generic command with which the engine asks the monitor panel whether it has just been
// powered up.
inline constexpr std::uint8_t kFirstBootCommand = 16;

// The position a fader-positions message (type 0x02) to the Faders panel with ID 0 gives the
// strip, when it carries one for it.
std::optional<int> FaderPosition(std::span<const std::uint8_t> message, int strip);

// A panel's identity: the pair (panel ID, panel type), bytes 2 and 3 of its messages.
struct PanelAddress {
    static constexpr std::uint8_t kAll = 255;  // a wildcard in either byte

    std::uint8_t id = 0;
    std::uint8_t type = 0;

    bool operator==(const PanelAddress&) const = default;
    bool isWildcard() const { return id == kAll || type == kAll; }
    // "Monitor/Monitor", "1-8/EQ 4 Band"; numbers for codes without a name.
    std::string toString() const;
};

class PanelMessage {
public:
    static constexpr std::size_t kMaxSize = 64;
    static constexpr std::size_t kHeaderSize = 4;

    PanelMessage() = default;
    // The bytes as they stand, byte 0 included. Throws std::length_error above kMaxSize.
    explicit PanelMessage(std::vector<std::uint8_t> bytes);
    // A message of the type to the panel, with byte 0 set to the whole length.
    static PanelMessage make(std::uint8_t type, PanelAddress panel, std::span<const std::uint8_t> data = {});

    // What the engine sends.
    static PanelMessage poll(PanelAddress panel);
    static PanelMessage readId(PanelAddress panel);
    static PanelMessage genericCommand(PanelAddress panel, std::uint8_t command,
                                       std::span<const std::uint8_t> data = {});

    // What the panels send.
    static PanelMessage readIdReply(PanelAddress panel, std::uint8_t mode, std::uint8_t presentBits,
                                    std::uint8_t masterBitmap, std::uint8_t slaveBits);
    static PanelMessage endOfStream(PanelAddress panel);
    // A master's answer that its slave of the mode has something to say.
    static PanelMessage pollAnswer(PanelAddress panel, std::uint8_t slaveMode);
    static PanelMessage genericReply(PanelAddress panel, std::uint8_t command, std::span<const std::uint8_t> data);
    // A switch: byte 2 is the strip (path) on the strip panels, the panel ID on the others.
    static PanelMessage button(std::uint8_t path, std::uint8_t panelType, std::uint8_t button, bool pressed);
    // Faders that moved: one 16-bit position (0 bottom, 4095 top) per set bit of the mask, in
    // bit order, in a message of 22 bytes. Throws std::invalid_argument when the count of
    // positions is not the count of set bits.
    static PanelMessage fader(PanelAddress panel, std::uint8_t mask, std::span<const std::uint16_t> positions);

    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }
    std::vector<std::uint8_t>& bytes() { return m_bytes; }
    std::size_t size() const { return m_bytes.size(); }
    bool empty() const { return m_bytes.empty(); }
    // Byte i, or 0 past the end.
    std::uint8_t at(std::size_t i) const { return i < m_bytes.size() ? m_bytes[i] : 0; }
    std::uint8_t type() const { return at(1); }
    PanelAddress panel() const { return {at(2), at(3)}; }

    bool operator==(const PanelMessage&) const = default;

    // "READ_ID Monitor/Monitor [04 01 09 07]".
    std::string describe() const;

private:
    std::vector<std::uint8_t> m_bytes;
};

}  // namespace korvane::testkit
