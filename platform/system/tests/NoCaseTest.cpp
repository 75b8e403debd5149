#include "platform/system/NoCase.h"

#include <gtest/gtest.h>

#include <string_view>

using korvane::platform::equalsNoCase;
using korvane::platform::lessNoCase;
using korvane::platform::lowerAscii;

namespace {

struct Pair {
    std::string_view a;
    std::string_view b;
    bool equal;   // equalsNoCase(a, b)
    bool less;    // lessNoCase(a, b)
};

// Only the ASCII letters lose their case: the neighbours of the letters that differ from them by
// 0x20 ('@' and '`', '[' and '{', '^' and '~') stay apart, the Latin-1 letters of UTF-8 keep
// their bytes, and the order is that of lower-case letters with bytes read unsigned.
constexpr Pair kPairs[] = {
    {"Button", "BUTTON", true, false},
    {"com1", "COM1", true, false},
    {"", "", true, false},
    {"abc", "abcd", false, true},
    {"ABCD", "abc", false, false},
    {"@", "`", false, true},
    {"[", "{", false, true},
    {"^", "~", false, true},
    {"\xC3\xA9", "\xC3\x89", false, false},
    {"apple", "Banana", false, true},
    {"Banana", "apple", false, false},
    {"_", "Z", false, true},
    {"z", "\xC3\xA9", false, true},
};

}  // namespace

TEST(NoCaseTest, OnlyAsciiLettersLoseTheirCase) {
    for (const Pair& pair : kPairs) {
        SCOPED_TRACE(testing::Message() << '"' << pair.a << "\" and \"" << pair.b << '"');
        EXPECT_EQ(equalsNoCase(pair.a, pair.b), pair.equal);
        EXPECT_EQ(equalsNoCase(pair.b, pair.a), pair.equal);
        EXPECT_EQ(lessNoCase(pair.a, pair.b), pair.less);
        // Equal names sort neither way; different ones exactly one way.
        EXPECT_EQ(lessNoCase(pair.b, pair.a), !pair.equal && !pair.less);
    }
}

TEST(NoCaseTest, LowerAsciiFoldsOnlyAsciiLetters) {
    struct Case {
        std::string_view text;
        std::string_view lowered;
    };
    // The bytes next to the letters ('@', '[', '`', '{') and the bytes of UTF-8 letters above
    // 0x7F keep their values; embedded zero bytes keep the length.
    constexpr Case kCases[] = {
        {"", ""},
        {"DeskScreen.EXE", "deskscreen.exe"},
        {"@AZ[`az{", "@az[`az{"},
        {"Caf\xC3\x89", "caf\xC3\x89"},
        {std::string_view("A\0B", 3), std::string_view("a\0b", 3)},
        {"\xFF\x80Q", "\xFF\x80q"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
        EXPECT_EQ(lowerAscii(c.text), c.lowered);
        EXPECT_TRUE(equalsNoCase(lowerAscii(c.text), c.text));
    }
}
