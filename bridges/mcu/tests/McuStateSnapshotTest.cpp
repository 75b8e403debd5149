/*
 * Feeds raw LCD SysEx and channel messages to CMcuStateSnapshot and checks the state decoded from
 * them: text lines, strip names, timecode, lamps, meters and faders. For some inputs the Logic and
 * Nuendo variants must give different results from the same bytes. Decoding stores a value and
 * often raises a change mark beside it, and the tests use these marks to tell a write from an
 * ignored message. The last test covers CopyAndClear, which hands pending marks from one image to
 * another.
 */
#include "bridges/mcu/McuStateSnapshot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Wraps text in an LCD write. The offset is a character position: 0 starts the top line and 0x38
// (56) the bottom one, so strip n's name starts at 7 * n.
Bytes Lcd(std::uint8_t offset, const std::string& text) {
    Bytes bytes{0xF0, 0x00, 0x00, 0x66, 0x14, 0x12, offset};
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0xF7);
    return bytes;
}

// Compares only the 14 characters of the time itself. The array is longer: a digit at position 13
// has a following character at index 14, which the timecode test reads.
std::string Timecode(const CMcuStateSnapshot& image) { return std::string(image.TimecodeChars.begin(), image.TimecodeChars.begin() + 14); }

TEST(McuStateSnapshot, DisplayCharactersFollowTheMackieTable) {
    // The rows below 32 are the code plus 64, so 26 gives 90, 'Z', except 30, which gives '~' and
    // not '^'. From 32 on they are plain ASCII, except that 39 becomes a backquote, and that 127
    // and 200 become spaces.
    const std::pair<int, char> cases[] = {{0, '@'}, {1, 'A'}, {26, 'Z'}, {27, '['}, {28, '\\'}, {29, ']'}, {30, '~'},
                                          {31, '_'}, {32, ' '}, {33, '!'}, {38, '&'}, {39, '`'}, {40, '('}, {0x41, 'A'},
                                          {126, '~'}, {127, ' '}, {200, ' '}};
    for (const auto& [code, character] : cases)
        EXPECT_EQ(CMcuStateSnapshot::McuDisplayChar(static_cast<std::uint8_t>(code)), character) << code;
}

TEST(McuStateSnapshot, LcdTextSetsTheLinesAndTheStripNames) {
    CMcuStateSnapshot image;
    image.ParseLcdSysEx(Lcd(0, "AB"));
    // Two characters are written, but the line keeps its full 55, with blanks in the rest. The
    // strip name likewise stays padded to six.
    EXPECT_EQ(image.DisplayLines[0].size(), 55u);
    EXPECT_EQ(image.DisplayLines[0].substr(0, 3), "AB ");
    EXPECT_EQ(image.LineChanged[0], 1);
    EXPECT_EQ(image.LineChanged[1], 0);  // 10 bytes at offset 0 do not reach the bottom line
    EXPECT_EQ(image.StripNames[0], "AB    ");
    EXPECT_EQ(image.StripNameChanged[0], 1);

    // The marks of the first message are cleared by hand, so that the checks below see only what
    // the second one raises.
    image.LineChanged = {};
    image.StripNameChanged = {};
    image.ParseLcdSysEx(Lcd(0x38, "Bottom"));
    EXPECT_EQ(image.LineChanged[0], 0);
    EXPECT_EQ(image.LineChanged[1], 1);
    EXPECT_EQ(image.DisplayLines[1].substr(0, 6), "Bottom");
    EXPECT_EQ(image.StripNames[0], "AB    ");

    // Strip 7's name is characters 49-54.
    image.ParseLcdSysEx(Lcd(49, "Strip8"));
    // Strips count from 0 here, so index 7 is the eighth. Its name starts at 7 * 7 = 49, and the
    // write must leave the other cells unmarked.
    EXPECT_EQ(image.StripNames[7], "Strip8");
    EXPECT_EQ(image.StripNameChanged[7], 1);
    EXPECT_EQ(image.StripNameChanged[1], 0);
}

TEST(McuStateSnapshot, LcdWritesBeyondPosition111ChangeNothing) {
    CMcuStateSnapshot image;
    // A to D land on positions 108 to 111 and E to H are dropped. The buffer has eight more
    // characters, 112 to 119, which must stay blank.
    image.ParseLcdSysEx(Lcd(108, "ABCDEFGH"));
    EXPECT_EQ(std::string(image.LcdBuffer.begin() + 108, image.LcdBuffer.begin() + 112), "ABCD");
    EXPECT_EQ(std::string(image.LcdBuffer.begin() + 112, image.LcdBuffer.end()), std::string(8, ' '));

    CMcuStateSnapshot untouched;
    const auto before = untouched.DisplayLines;
    // 112 is the first offset refused, and 0x7F (127) would lie beyond the end of the
    // 120-character buffer. Neither may raise a line mark.
    untouched.ParseLcdSysEx(Lcd(112, "X"));
    untouched.ParseLcdSysEx(Lcd(0x7F, "X"));
    EXPECT_EQ(untouched.DisplayLines, before);
    EXPECT_EQ(untouched.LineChanged, (std::array<int, 3>{}));
    // Other SysEx and a short one are no LCD text.
    untouched.ParseLcdSysEx(Bytes{0xF0, 0x00, 0x00, 0x66, 0x14, 0x13, 0x00, 'A', 0xF7});
    untouched.ParseLcdSysEx(Bytes{0xF0, 0x00, 0x00, 0x66, 0x14, 0x12, 0xF7});
    EXPECT_EQ(untouched.DisplayLines, before);
}

TEST(McuStateSnapshot, TimecodeDigitsByModeAndVariant) {
    struct Case {
        const char* name;
        bool nuendo;
        bool smpte;
        Bytes message;
        int position;  // where the digit lands, -1 for nowhere
        char digit;
        char after;  // the character at position + 1
    };
    // Adding 0x40 to a digit puts a separator after it: 0x72 is '2' (0x32) plus 0x40, so ':'
    // follows in SMPTE mode and '.' in beats mode, while 0x35 is a bare '5'. Logic listens on
    // channel 1 (0xB0) and Nuendo, in SMPTE mode, on channel 16 (0xBF).
    const Case cases[] = {
        {"Logic SMPTE", false, true, {0xB0, 0x44, 0x72}, 12, '2', ':'},
        {"Logic beats", false, false, {0xB0, 0x44, 0x72}, 8, '2', '.'},
        {"Logic SMPTE plain digit", false, true, {0xB0, 0x43, 0x35}, 13, '5', ' '},
        {"Logic SMPTE ignores 0x40", false, true, {0xB0, 0x40, 0x35}, -1, 0, 0},
        {"Logic ignores channel 16", false, true, {0xBF, 0x45, 0x33}, -1, 0, 0},
        {"Nuendo channel 16", true, true, {0xBF, 0x45, 0x33}, 7, '3', ' '},
        {"Nuendo SMPTE colon", true, true, {0xBF, 0x45, 0x73}, 7, '3', ':'},
        {"Nuendo ignores channel 1", true, true, {0xB0, 0x45, 0x33}, -1, 0, 0},
        {"Nuendo 0x49 at position 1", true, true, {0xBF, 0x49, 0x31}, 1, '1', ' '},
        {"Nuendo beats as Logic", true, false, {0xBF, 0x44, 0x72}, 8, '2', '.'},
    };
    for (const Case& c : cases) {
        const CMcuVariant& variant = c.nuendo ? CMcuVariant::Nuendo() : CMcuVariant::Logic();
        CMcuStateSnapshot image;
        // The mode has to be set first, because it decides where a digit lands: control 0x44 goes
        // to position 12 in SMPTE mode and to 8 in beats mode.
        image.DecodeChannelMessage(variant, 0x90, c.smpte ? 0x71 : 0x72, 0x7F);
        if (c.smpte) image.DecodeChannelMessage(variant, 0x90, 0x71, 0x7F);
        // Wipes the text that the mode lamp has written. Without this, its ':' at position 8 would
        // be taken for a separator sent with the digit at position 7.
        image.TimecodeChars.fill(' ');
        image.DecodeChannelMessage(variant, c.message[0], c.message[1], c.message[2]);
        // An ignored message shows as a mark still at 0, which also requires that the mode lamp
        // messages above have not raised it.
        if (c.position < 0) {
            EXPECT_EQ(image.TimecodeChanged, 0) << c.name;
            continue;
        }
        const std::string text = Timecode(image);
        EXPECT_EQ(image.TimecodeChars[static_cast<std::size_t>(c.position)], c.digit) << c.name;
        EXPECT_EQ(image.TimecodeChars[static_cast<std::size_t>(c.position) + 1], c.after) << c.name;
        EXPECT_EQ(image.TimecodeText, text) << c.name;
        EXPECT_EQ(image.TimecodeChanged, 1) << c.name;
    }
}

TEST(McuStateSnapshot, TheModeLampsResetTheDisplayPerVariant) {
    // Each mode lamp writes a whole 14-character text with its separators in place, at 5, 8 and 11
    // for SMPTE and at 6, 8 and 10 for beats. Logic's text counts from one, Nuendo's from zero.
    for (const bool nuendo : {false, true}) {
        const CMcuVariant& variant = nuendo ? CMcuVariant::Nuendo() : CMcuVariant::Logic();
        CMcuStateSnapshot image;
        image.DecodeChannelMessage(variant, 0x90, 0x71, 0x7F);
        EXPECT_EQ(Timecode(image), nuendo ? "   00:00:00:00" : "   01:00:00:00");
        EXPECT_EQ(image.SmpteMode, 1);
        image.DecodeChannelMessage(variant, 0x90, 0x72, 0x00);  // another velocity changes nothing
        EXPECT_EQ(image.SmpteMode, 1);
        image.DecodeChannelMessage(variant, 0x90, 0x72, 0x7F);
        EXPECT_EQ(Timecode(image), nuendo ? "    00.0.0.000" : "    01.1.1.001");
        EXPECT_EQ(image.SmpteMode, 0);
    }
}

TEST(McuStateSnapshot, AssignmentDigitsAreRewrittenOnlyByLogic) {
    struct Case {
        bool nuendo;
        std::uint8_t left, right;
        const char* text;
    };
    // Both values are display codes: 0x10 is 'P', 0x0E is 'N', and 0x40 adds a dot. Logic turns
    // "PN" into "Pn", gives "PL" a dot though 0x0C carries none, and shows 0x7A, which is ':'
    // (0x3A) with a dot, as "10.". Nuendo keeps the capitals and drops the dot.
    const Case cases[] = {
        {false, 0x10, 0x0E, "Pn"}, {false, 0x10, 0x4E, "Pn."}, {false, 0x13, 0x45, "SE."}, {false, 0x13, 0x05, "SE"},
        {false, 0x10, 0x0C, "PL."}, {false, 0x10, 0x73, "P3."}, {false, 0x10, 0x7A, "P10."},
        {true, 0x10, 0x4E, "PN"},  {true, 0x10, 0x0C, "PL"},
    };
    for (const Case& c : cases) {
        const CMcuVariant& variant = c.nuendo ? CMcuVariant::Nuendo() : CMcuVariant::Logic();
        CMcuStateSnapshot image;
        image.DecodeChannelMessage(variant, 0xB0, 0x4B, c.left);
        image.DecodeChannelMessage(variant, 0xB0, 0x4A, c.right);
        EXPECT_EQ(image.DisplayLines[2], c.text) << int(c.left) << " " << int(c.right);
        EXPECT_EQ(image.LineChanged[2], 1);
    }
}

TEST(McuStateSnapshot, LampsMetersAndFadersPerVariant) {
    struct Case {
        const char* name;
        bool nuendo;
        Bytes message;
        int automation, utility, meter3;
    };
    // Level 15 is ignored, not cut to 14. 0xBE without its top bit would be 0x3E, strip 3 at level
    // 14, so the zero expected there shows that the byte is refused, not masked.
    const Case cases[] = {
        {"Logic touch lamp", false, {0x90, 0x4D, 0x7F}, 4, 0, 0},
        {"Nuendo ignores touch", true, {0x90, 0x4D, 0x7F}, 0, 0, 0},
        {"Logic trim changes nothing", false, {0x90, 0x4C, 0x7F}, 0, 0, 0},
        {"Logic replace lamp", false, {0x90, 0x58, 0x7F}, 0, 0x10, 0},
        {"Nuendo ignores 0x58", true, {0x90, 0x58, 0x7F}, 0, 0, 0},
        {"Nuendo 0x55", true, {0x90, 0x55, 0x01}, 0, 2, 0},
        {"meter level 14", false, {0xD0, 0x3E}, 0, 0, 14},
        {"meter level 15 ignored", false, {0xD0, 0x3F}, 0, 0, 0},
        {"meter strip 8 ignored", false, {0xD0, 0x85}, 0, 0, 0},
        {"data byte above 127 ignored", false, {0xD0, 0xBE}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const CMcuVariant& variant = c.nuendo ? CMcuVariant::Nuendo() : CMcuVariant::Logic();
        CMcuStateSnapshot image;
        // Meter messages have only two bytes, so 0 is passed for the third.
        image.DecodeChannelMessage(variant, c.message[0], c.message[1], c.message.size() > 2 ? c.message[2] : 0);
        EXPECT_EQ(image.StripLamps[0][CMcuStateSnapshot::kAutomationLamps], c.automation) << c.name;
        EXPECT_EQ(image.UtilityLamps, c.utility) << c.name;
        EXPECT_EQ(image.MeterLevel[3], c.meter3) << c.name;
    }
    CMcuStateSnapshot image;
    // 0xE8 is channel index 8, one past the last of the eight faders, so no strip may take the
    // value.
    image.DecodeChannelMessage(CMcuVariant::Logic(), 0xE8, 25, 97);
    EXPECT_EQ(image.FaderMsb, (std::array<int, 8>{}));
    // 0xFF is no valid data byte; the message must be dropped whole, leaving the fader at 0.
    image.DecodeChannelMessage(CMcuVariant::Logic(), 0xE2, 0xFF, 0xFF);
    EXPECT_EQ(image.FaderLsb[2], 0);
    image.DecodeChannelMessage(CMcuVariant::Logic(), 0xE2, 25, 97);
    EXPECT_EQ(image.FaderLsb[2], 25);
    EXPECT_EQ(image.FaderMsb[2], 97);
    // Strip select lamps start at note 0x18, so 0x1B is strip 3.
    image.DecodeChannelMessage(CMcuVariant::Logic(), 0x90, 0x1B, 0x7F);
    EXPECT_EQ(image.SelectedStrip, 3);
    EXPECT_EQ(image.SelectSent, 3);
    image.DecodeChannelMessage(CMcuVariant::Logic(), 0x90, 0x5E, 0x7F);
    EXPECT_EQ(image.TransportLamps, CMcuStateSnapshot::kPlayBit);
    EXPECT_EQ(image.TransportLampsChanged, 1);
}

TEST(McuStateSnapshot, CopyAndClearHandsEachOneShotToOnePass) {
    CMcuStateSnapshot source;
    source.ModeChanged = 1;
    source.BankScrollRequest = -1;
    source.VpotDelta[2] = 1;
    source.SelectedStrip = 4;
    source.SelectSent = -1;
    source.StripNames[1] = "Kick  ";
    source.StripNameChanged[1] = 1;
    // Its change mark is left at 0 on purpose, to show that the mark, not the text, decides
    // whether a name is copied.
    source.StripNames[2] = "Snare ";
    CMcuStateSnapshot copy;
    copy.CopyAndClear(source);
    EXPECT_EQ(copy.ModeChanged, 1);
    EXPECT_EQ(copy.BankScrollRequest, -1);
    EXPECT_EQ(copy.VpotDelta[2], 1);
    EXPECT_EQ(copy.SelectSent, -1);
    EXPECT_EQ(copy.StripNames[1], "Kick  ");
    EXPECT_EQ(copy.StripNames[2], "");  // unchanged names are not copied
    EXPECT_EQ(source.ModeChanged, 0);
    EXPECT_EQ(source.BankScrollRequest, 0);
    EXPECT_EQ(source.VpotDelta[2], 0);
    // This field is not zeroed but brought level with SelectedStrip. The first copy still receives
    // the old -1, and the second receives 4, so the selection no longer looks new.
    EXPECT_EQ(source.SelectSent, 4);
    EXPECT_EQ(source.StripNameChanged[1], 0);
    // A fresh image, so that nothing left over from the first copy can pass for a value handed
    // over twice.
    CMcuStateSnapshot second;
    second.CopyAndClear(source);
    EXPECT_EQ(second.ModeChanged, 0);
    EXPECT_EQ(second.SelectSent, 4);
}

}  // namespace
}  // namespace korvane
