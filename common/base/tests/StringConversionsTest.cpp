/*
 * Checks the conversions between UTF-8 and UTF-16 and between UTF-8 and the single-byte code page,
 * mostly through tables of input and expected output. Malformed input must be marked and not
 * dropped: with U+FFFD on the way to or from UTF-16, with a question mark on the way to the code
 * page. The UTF-16 pair ends at the first zero, while the code page pair carries zeros through,
 * and the round trips depend on that difference.
 */
#include "common/base/StringConversions.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <string_view>
#include <vector>

using korvane::AnsiCodePageToUtf8;
using korvane::AnsiToWide;
using korvane::Utf8ToAnsiCodePage;
using korvane::WideToAnsi;
using namespace std::string_view_literals;

namespace {

struct WideCase {
    std::string_view name;
    std::string_view text;
    std::u16string expected;
};

TEST(StringConversions, AnsiToWideConvertsProgramTextAndMarksMalformedBytes) {
    // A sequence that starts validly and is cut off gives one mark for all its bytes, so F0 9F 98
    // before z gives one. Where the second byte is already impossible after the first, each byte
    // gets its own: E0 80 80 gives three. The sv suffix keeps the bytes after a zero, which a
    // plain literal would lose.
    const std::vector<WideCase> cases = {
        {"empty", "", u""},
        {"ascii", "Link12 spare", u"Link12 spare"},
        {"latin letter", "caf\xC3\xA9", u"caf\u00E9"},
        {"euro sign", "\xE2\x82\xAC 5", u"\u20AC 5"},
        {"infinity", "\xE2\x88\x9E", u"\u221E"},
        {"outside the basic plane", "\xF0\x9F\x8E\x9A", u"\U0001F39A"},
        {"ends at the first zero", "ab\0cd"sv, u"ab"},
        {"zero first", "\0abc"sv, u""},
        {"cut-off sequence at the end", "ab\xC3", u"ab\uFFFD"},
        {"cut-off sequence before ascii", "\xC3(x", u"\uFFFD(x"},
        {"cut-off four-byte sequence", "\xF0\x9F\x98z", u"\uFFFDz"},
        {"overlong form", "\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"overlong two-byte form", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"beyond the last character", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"stray continuation byte", "a\x80z", u"a\uFFFDz"},
        {"byte never used", "\xFF", u"\uFFFD"},
    };
    for (const WideCase& c : cases) EXPECT_EQ(AnsiToWide(c.text), c.expected) << c.name;
}

TEST(StringConversions, EmptyTextGivesEmptyWideText) {
    const std::u16string wide = AnsiToWide("");
    EXPECT_TRUE(wide.empty());
    EXPECT_EQ(wide.c_str()[0], u'\0');
}

TEST(StringConversions, WideToAnsiConvertsAndMarksUnpairedSurrogates) {
    const struct {
        std::string_view name;
        std::u16string wide;
        std::string_view expected;
    } cases[] = {
        {"empty", u"", ""},
        {"ascii", u"FROM a - b", "FROM a - b"},
        {"latin letter", u"caf\u00E9", "caf\xC3\xA9"},
        {"pair", u"\U0001F39A!", "\xF0\x9F\x8E\x9A!"},
        {"lone high surrogate", std::u16string{0xD83C, u'a'}, "\xEF\xBF\xBD" "a"},
        {"lone high surrogate at the end", std::u16string{u'a', 0xD83C}, "a\xEF\xBF\xBD"},
        {"lone low surrogate", std::u16string{0xDF9A, u'a'}, "\xEF\xBF\xBD" "a"},
        {"reversed pair", std::u16string{0xDF9A, 0xD83C}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"ends at the first zero", std::u16string{u'a', 0, u'b'}, "a"},
    };
    for (const auto& c : cases) EXPECT_EQ(WideToAnsi(c.wide), c.expected) << c.name;
}

TEST(StringConversions, WideRoundTripKeepsEveryWellFormedText) {
    // The texts include edges of the encoding: U+0080 is the first character to need two bytes,
    // U+FFFF the last to fit one UTF-16 unit, and U+10FFFF the last of all.
    const std::vector<std::string> texts = {"", "Korvane Build Notes.txt", "\xC3\xA9\xC3\xA8 \xE2\x82\xAC",
                                            "\xE2\x88\x9E", "\xF0\x9F\x8E\x9A mix", "\xF4\x8F\xBF\xBF",
                                            "\xEF\xBF\xBF", "\xC2\x80"};
    for (const std::string& text : texts) {
        EXPECT_EQ(WideToAnsi(AnsiToWide(text)), text);
    }
}

TEST(StringConversions, CodePageRoundTripKeepsEveryByte) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    const std::string utf8 = AnsiCodePageToUtf8(all);
    EXPECT_EQ(Utf8ToAnsiCodePage(utf8), all);
    // The zero is the first of the 256 bytes and stays one byte in UTF-8, so substr(1) removes
    // exactly that; left in, it would end the wide text at once.
    EXPECT_EQ(WideToAnsi(AnsiToWide(utf8.substr(1))), utf8.substr(1));  // past the zero byte
}

TEST(StringConversions, CodePageCharacters) {
    const struct {
        std::string_view codePage;
        std::string_view utf8;
    } cases[] = {
        {"\x80", "\xE2\x82\xAC"},  // euro sign
        {"\x9F", "\xC5\xB8"},      // Y with diaeresis
        {"\x8A", "\xC5\xA0"},      // S with caron
        {"\x81", "\xC2\x81"},      // undefined in the code page: kept as the control of that value
        {"\xA0", "\xC2\xA0"},
        {"\xE9", "\xC3\xA9"},
        {"\xFF", "\xC3\xBF"},
        {"Mix 1\0"sv, "Mix 1\0"sv},
    };
    // Each pair is checked in both directions, so no two code page bytes here may share a
    // character.
    for (const auto& c : cases) {
        EXPECT_EQ(AnsiCodePageToUtf8(c.codePage), c.utf8);
        EXPECT_EQ(Utf8ToAnsiCodePage(c.utf8), c.codePage);
    }
}

TEST(StringConversions, CharactersTheCodePageLacksBecomeQuestionMarks) {
    const struct {
        std::string_view utf8;
        std::string_view codePage;
    } cases[] = {
        {"\xC4\x80", "?"},               // U+0100
        {"\xC2\x80", "?"},               // U+0080: 0x80 is the euro sign, not this control
        {"\xE2\x88\x9E", "?"},           // infinity
        {"a\xF0\x9F\x8E\x9A" "b", "a?b"},  // one character, one mark
        {"a\xC3", "a?"},                 // malformed
    };
    // Marks are counted per character, not per byte: the four bytes between a and b become a
    // single question mark.
    for (const auto& c : cases) EXPECT_EQ(Utf8ToAnsiCodePage(c.utf8), c.codePage) << c.utf8;
}

}  // namespace
