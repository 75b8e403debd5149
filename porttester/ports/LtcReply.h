#pragma once
// One reply of the LTC reader box to its query byte 0xE9: seven bytes, the frames, seconds,
// minutes and hours as two BCD digits each, the status bits, and the 11-bit sum of those five
// bytes (the low 8 bits, then the high 3 bits in the low bits of the last byte). The tester shows
// the bytes as they came: nothing of a reply is used before its sum is checked, and a digit
// above 9 is printed as the number it is.

#include <array>
#include <cstdint>
#include <string>

namespace korvane {

struct LtcReply {
    static constexpr std::uint8_t kQuery = 0xE9;
    std::array<std::uint8_t, 7> bytes{};

    // The sum of bytes 0 to 4 equals the 11 bits of bytes 5 and 6 (the high bits of byte 6 do not count).
    bool IsGood() const;
    // "hh:mm:ss:ff + status:bbbbbbbb", each BCD digit as its number, the status bits from bit 7
    // down ('|' set, '0' clear).
    std::string Text() const;
};

}  // namespace korvane
