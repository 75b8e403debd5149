/*
 * Draws a byte as eight characters: 0x05 gives "|-|-----" with the low bit first and "00000|0|"
 * otherwise.
 */
#include "deskengine/base/FormatBits.h"

namespace korvane {

std::string FormatBits(std::uint8_t byte, bool lowBitFirst) {
    std::string text(8, ' ');
    for (int i = 0; i < 8; ++i) {
        const int bit = lowBitFirst ? i : 7 - i;
        const bool set = (byte >> bit & 1) != 0;
        text[static_cast<std::size_t>(i)] = set ? '|' : (lowBitFirst ? '-' : '0');
    }
    return text;
}

}  // namespace korvane
