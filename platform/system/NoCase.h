#pragma once
// Names compared without case the way the suite's programs compare window classes, program
// names, file names and device names: the ASCII letters only, every other byte as it is, so
// the answer never depends on the process's locale.

#include <algorithm>
#include <string>
#include <string_view>

namespace korvane::platform {

constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// text with its ASCII letters in lower case and every other byte as it is: the key under which
// a name is kept where names are looked up without case.
inline std::string lowerAscii(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), asciiLower);
    return out;
}

// a and b are the same text but for the case of ASCII letters.
constexpr bool equalsNoCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

// a sorts before b when the case of ASCII letters is left out (bytes compared unsigned).
constexpr bool lessNoCase(std::string_view a, std::string_view b) {
    return std::ranges::lexicographical_compare(a, b, [](char x, char y) {
        return static_cast<unsigned char>(asciiLower(x)) < static_cast<unsigned char>(asciiLower(y));
    });
}

}  // namespace korvane::platform
