#pragma once
// A BridgePacket: one message between a DAW bridge (HuiLink, LogicLink, NuendoLink) and the desk
// programs (DeskEngine on port 5500, DeskScreen on port 5502, where DeskScreen calls it a
// DawRecord). The console's events go to the bridge as 4 bytes [routing][code][value][extra]; the
// bridge answers in three forms whose byte 0 is its port: key [port][code][value][0xFF], pair
// [port][code][A][B], and text [port][code][n 16-bit characters][0x0000].

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/wire/ByteArray.h"
#include "common/wire/WireResult.h"

namespace korvane {

class BridgePacket {
public:
    enum class Direction : std::uint8_t { ToBridge, FromBridge };

    static constexpr std::uint8_t kPorts = 6;
    static constexpr std::uint8_t kEveryPort = 253;  // routing: every port, 0 to 5 in order
    static constexpr std::uint8_t kPortZero = 254;   // routing: port 0, for keys no port holds
    static constexpr std::size_t kMaxTextCharacters = 99;
    static constexpr std::size_t kShortLength = 4;

    // Console to bridge. The extra byte is the level's high byte for codes 68-75 and ignored by
    // the other codes (DeskEngine sends 0xFF there).
    static ByteArray consoleEvent(std::uint8_t routing, std::uint8_t code, std::uint8_t value, std::uint8_t extra = 0xFF);
    // A fader level in 1/80 dB as value (low byte) and extra (high byte).
    static ByteArray consoleLevel(std::uint8_t routing, std::uint8_t code, std::int16_t level);

    // Bridge to console.
    static ByteArray key(std::uint8_t port, std::uint8_t code, std::uint8_t value);
    static ByteArray pair(std::uint8_t port, std::uint8_t code, std::uint8_t a, std::uint8_t b);
    static ByteArray level(std::uint8_t port, std::uint8_t code, std::int16_t level);
    // Each byte of text widened to 16 bits, then the terminator. More than 99 characters, or a
    // zero inside the text, throws std::invalid_argument.
    static ByteArray text(std::uint8_t port, std::uint8_t code, std::string_view text);

    // Codes whose packets from a bridge carry a text: strip names 76-83, parameter texts 116-118,
    // display lines, timecode and insert names 121-130.
    static bool isTextCode(std::uint8_t code);

    // Exactly 4 bytes with routing 0-5, 253 or 254; anything else is refused.
    static WireResult<BridgePacket> decodeToBridge(std::span<const std::uint8_t> bytes);
    // Port 0-5. A text code needs an even length of 4 to 202 bytes ending in the terminator;
    // every other code exactly 4 bytes.
    static WireResult<BridgePacket> decodeFromBridge(std::span<const std::uint8_t> bytes);

    Direction direction() const { return m_direction; }
    // The routing byte of a packet to a bridge, the sending port of one from a bridge.
    std::uint8_t port() const { return m_bytes[0]; }
    std::uint8_t code() const { return m_bytes[1]; }
    std::uint8_t value() const { return m_bytes[2]; }
    std::uint8_t extra() const { return m_bytes[3]; }
    std::int16_t level() const { return static_cast<std::int16_t>(m_bytes[2] | (m_bytes[3] << 8)); }
    bool isText() const { return m_direction == Direction::FromBridge && isTextCode(code()); }
    // The characters up to the first zero (empty for a packet without a text).
    std::u16string text() const;
    const ByteArray& bytes() const { return m_bytes; }

    std::string describe() const;
    bool operator==(const BridgePacket&) const = default;

private:
    BridgePacket(Direction direction, ByteArray bytes) : m_direction(direction), m_bytes(std::move(bytes)) {}

    Direction m_direction;
    ByteArray m_bytes;
};

}  // namespace korvane
