/*
 * Looks up a scan code's character in a table built at compile time; blank entries and codes past
 * its end give 0.
 */
#include "deskscreen/core/KeypadOutput.h"

#include <array>

namespace korvane {

char CKeypadOutput::ScanCodeCharacter(std::uint8_t scan) {
    static constexpr std::array<char, 0x3A> kCharacters = [] {
        std::array<char, 0x3A> t{};
        const char* rows[] = {"1234567890-", "qwertyuiop", "asdfghjkl;'", "zxcvbnm,./"};
        const int starts[] = {0x02, 0x10, 0x1E, 0x2C};
        // Codes run on along a row: 'e' lands at 0x10 + 2 = 0x12.
        for (int r = 0; r < 4; ++r)
            for (int i = 0; rows[r][i] != 0; ++i) t[static_cast<std::size_t>(starts[r] + i)] = rows[r][i];
        t[0x39] = ' ';
        return t;
    }();
    return scan < kCharacters.size() ? kCharacters[scan] : 0;
}

}  // namespace korvane
