#pragma once
// The LTC reader box's answer to the poll byte 0xE9: seven bytes, the frames, seconds, minutes
// and hours as two BCD digits each, a status byte (non-zero is taken as drop frame), and the
// 11-bit sum of those five bytes (low 8 bits, then the high 3 bits in the low bits of the last
// byte).

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace korvane {

struct SerialTimecodeReply {
    static constexpr std::uint8_t kPollByte = 0xE9;
    static constexpr std::size_t kSize = 7;

    std::array<std::uint8_t, kSize> bytes{};

    // The reply's sum check: ((byte 6 & 7) << 8 | byte 5) equals the sum of bytes 0-4.
    static bool IsGood(std::span<const std::uint8_t> reply);
    // A reply of the right size that passes its sum check; nullopt otherwise.
    static std::optional<SerialTimecodeReply> Decode(std::span<const std::uint8_t> reply);
    // A good reply for a position (each field 0-99) and status; the reader box's side.
    static SerialTimecodeReply Make(int hours, int minutes, int seconds, int frames, std::uint8_t status);

    // Two BCD digits: high nibble x 10 + low nibble.
    static int FromBcd(std::uint8_t value) { return (value >> 4) * 10 + (value & 0x0F); }
    static std::uint8_t ToBcd(int value) {
        return static_cast<std::uint8_t>(((value / 10) % 10) << 4 | (value % 10));
    }

    int Frames() const { return FromBcd(bytes[0]); }
    int Seconds() const { return FromBcd(bytes[1]); }
    int Minutes() const { return FromBcd(bytes[2]); }
    int Hours() const { return FromBcd(bytes[3]); }
    std::uint8_t Status() const { return bytes[4]; }

    bool operator==(const SerialTimecodeReply&) const = default;
};

}  // namespace korvane
