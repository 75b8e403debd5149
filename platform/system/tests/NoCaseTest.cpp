#include "platform/system/NoCase.h"

#include <gtest/gtest.h>

#include <string_view>

using korvane::platform::equalsNoCase;
using korvane::platform::lessNoCase;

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
