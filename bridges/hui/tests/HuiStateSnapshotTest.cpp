/*
 * Feeds raw HUI messages to a CHuiStateSnapshot and checks both the member they change and the
 * kind returned. In these cases kind 1 goes with strip, selection, plug-in and name messages, 2
 * with transport, status and timecode, and 0 with messages that are not taken or bring nothing
 * new. A lamp takes two messages, the first choosing a zone that the image remembers and the
 * second switching a port in it, so order matters. The last test covers CopyAndClear, which hands
 * one image's state to another and moves the one-shot flags with it.
 */
#include "bridges/hui/HuiStateSnapshot.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace korvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Three bytes mean a channel message and any other length goes to the system-exclusive decoder, so
// a three-byte message cannot be used to test that decoder through this helper.
int Decode(CHuiStateSnapshot& image, const Bytes& message) {
    if (message.size() == 3) return image.DecodeChannelMessage(message[0], message[1], message[2]);
    return image.DecodeSysEx(message);
}

// Returns the kind of the last message alone, so a row expects the kind of its port message and
// not that of the zone selection before it. An empty list gives 0.
int DecodeAll(CHuiStateSnapshot& image, const std::vector<Bytes>& messages) {
    int kind = 0;
    for (const auto& m : messages) kind = Decode(image, m);
    return kind;
}

// For example, B0 0C 03 selects zone 3 and B0 2C 42 lights port 2 in it, 0x40 being the on bit, so
// StripMute[3] becomes 0x40. The value 02, without that bit, puts the lamp out and stores 0.
TEST(HuiStateSnapshot, LampMessagesLightTheLampOfTheSelectedZoneAndPort) {
    struct Case {
        const char* what;
        std::vector<Bytes> messages;
        int kind;
        // Reads the image after decoding. Where two members matter, a row packs them into one
        // number, as 21 for send 2 with image mode 1.
        std::function<int(const CHuiStateSnapshot&)> member;
        int value;
    };
    // Data bytes can carry an index or two values at once: controller 0x27 is the low fader byte
    // of strip index 7, and meter value 0x1A is the right side at level 10. The ignored meter rows
    // still return 1, so kind 1 does not prove that a value was stored.
    const Case cases[] = {
        {"strip 4 mute on", {{0xB0, 0x0C, 0x03}, {0xB0, 0x2C, 0x42}}, 1, [](auto& i) { return i.StripMute[3]; }, 0x40},
        {"strip 4 mute off", {{0xB0, 0x0C, 0x03}, {0xB0, 0x2C, 0x42}, {0xB0, 0x2C, 0x02}}, 1,
         [](auto& i) { return i.StripMute[3]; }, 0},
        {"strip 1 solo", {{0xB0, 0x0C, 0x00}, {0xB0, 0x2C, 0x43}}, 1, [](auto& i) { return i.StripSolo[0]; }, 0x40},
        {"strip 8 record-ready", {{0xB0, 0x0C, 0x07}, {0xB0, 0x2C, 0x47}}, 1, [](auto& i) { return i.StripRecReady[7]; }, 0x40},
        {"strip 6 insert selects it", {{0xB0, 0x0C, 0x05}, {0xB0, 0x2C, 0x46}}, 1, [](auto& i) { return i.SelectedInsert; }, 5},
        {"send C", {{0xB0, 0x0C, 0x0B}, {0xB0, 0x2C, 0x45}}, 1, [](auto& i) { return i.SelectedSend * 10 + i.ImageMode; }, 21},
        {"send off changes nothing", {{0xB0, 0x0C, 0x0B}, {0xB0, 0x2C, 0x05}}, 0, [](auto& i) { return i.SelectionChanged; }, 0},
        {"send-mute lamp", {{0xB0, 0x0C, 0x0C}, {0xB0, 0x2C, 0x44}}, 1, [](auto& i) { return i.SendMuteLamp; }, 1},
        {"play lamp", {{0xB0, 0x0C, 0x0E}, {0xB0, 0x2C, 0x44}}, 2, [](auto& i) { return i.TransportLamps; }, 0x08},
        {"shuttle lamp", {{0xB0, 0x0C, 0x0D}, {0xB0, 0x2C, 0x46}}, 2, [](auto& i) { return i.ScrubShuttleLamps; }, 0x02},
        {"status zone 0x10 port 4", {{0xB0, 0x0C, 0x10}, {0xB0, 0x2C, 0x44}}, 2, [](auto& i) { return i.StatusLamps; }, 0x10},
        {"zone 0x0F port 2", {{0xB0, 0x0C, 0x0F}, {0xB0, 0x2C, 0x42}}, 2, [](auto& i) { return i.StatusLamps; }, 0x20},
        {"plug-in zone port 7", {{0xB0, 0x0C, 0x1C}, {0xB0, 0x2C, 0x47}}, 1, [](auto& i) { return i.DawStatusByte[1]; }, 0x40},
        {"unknown zone", {{0xB0, 0x0C, 0x30}, {0xB0, 0x2C, 0x42}}, 0, [](auto& i) { return i.StripMute[0]; }, 0},
        {"fader high", {{0xB0, 0x02, 0x60}}, 1, [](auto& i) { return i.FaderHigh[2]; }, 0x60},
        {"fader low", {{0xB0, 0x27, 0x20}}, 1, [](auto& i) { return i.FaderLow[7]; }, 0x20},
        {"V-pot ring", {{0xB0, 0x13, 0x37}}, 1, [](auto& i) { return i.VselLamp[3]; }, 7},
        {"right meter strip 3", {{0xA0, 0x02, 0x1A}}, 1, [](auto& i) { return i.MeterRight[2]; }, 10},
        {"meter level 11 ignored", {{0xA0, 0x02, 0x0B}}, 1, [](auto& i) { return i.MeterLeft[2]; }, 0},
        {"meter of strip 9 ignored", {{0xA0, 0x08, 0x05}}, 1, [](auto& i) { return i.MeterLeft[0]; }, 0},
        {"note message", {{0x90, 0x00, 0x7F}}, 0, [](auto& i) { return i.LampZone; }, 0},
    };
    for (const auto& c : cases) {
        // A fresh image for each row keeps the selected zone and the lamps of one row out of the
        // next.
        CHuiStateSnapshot image;
        EXPECT_EQ(DecodeAll(image, c.messages), c.kind) << c.what;
        EXPECT_EQ(c.member(image), c.value) << c.what;
    }
}

TEST(HuiStateSnapshot, SystemExclusiveTextsGoToNamesTextsAndTheAssignment) {
    CHuiStateSnapshot image;
    // Six header bytes are followed by command 0x10, the zone, four characters and F7.
    EXPECT_EQ(image.DecodeSysEx(Bytes{0xF0, 0, 0, 0x66, 5, 0, 0x10, 0x01, 'K', 'i', 'c', 'k', 0xF7}), 1);
    EXPECT_EQ(image.StripNames[1], "Kick");
    EXPECT_EQ(image.StripNameDirty[1], 1);

    // In image mode 1 the same command fills the alternate texts and leaves the strip name empty.
    // The trailing blank is kept.
    image.ImageMode = 1;
    EXPECT_EQ(image.DecodeSysEx(Bytes{0xF0, 0, 0, 0x66, 5, 0, 0x10, 0x02, 'R', 'v', 'b', ' ', 0xF7}), 1);
    EXPECT_EQ(image.AlternateTexts[2], "Rvb ");
    EXPECT_EQ(image.StripNames[2], "");

    // Zone 8 is the assignment text, not a ninth strip. "PanR" selects 6 and "panx" selects 5:
    // capital and small letters are both taken, and the last letter makes the difference.
    EXPECT_EQ(image.DecodeSysEx(Bytes{0xF0, 0, 0, 0x66, 5, 0, 0x10, 0x08, 'P', 'a', 'n', 'R', 0xF7}), 1);
    EXPECT_EQ(image.SelectedSend, 6);
    EXPECT_EQ(image.SelectionChanged, 1);
    image.SelectionChanged = 0;
    EXPECT_EQ(image.DecodeSysEx(Bytes{0xF0, 0, 0, 0x66, 5, 0, 0x10, 0x08, 'p', 'a', 'n', 'x', 0xF7}), 1);
    EXPECT_EQ(image.SelectedSend, 5);

    image.ImageMode = 3;
    // Command 0x12 carries a longer text here, and its two leading blanks are dropped before it is
    // stored.
    EXPECT_EQ(image.DecodeSysEx(Bytes{0xF0, 0, 0, 0x66, 5, 0, 0x12, 0x03, ' ', ' ', 'E', 'Q', ' ', '3', 0xF7}), 1);
    EXPECT_EQ(image.AlternateTexts[3], "EQ 3");
    EXPECT_EQ(image.AlternateTextChanged[3], 1);
    // A large-display zone above 7, another dialect's header or a cut message change nothing.
    const CHuiStateSnapshot before = image;
    EXPECT_EQ(image.DecodeSysEx(Bytes{0xF0, 0, 0, 0x66, 5, 0, 0x12, 0x09, 'X', 0xF7}), 0);
    EXPECT_EQ(image.DecodeSysEx(Bytes{0xF0, 0, 0, 0x66, 0x14, 0, 0x10, 0x01, 'A', 'B', 'C', 'D', 0xF7}), 0);
    EXPECT_EQ(image.DecodeSysEx(Bytes{0xF0, 0, 0, 0x66, 5, 0, 0x10, 0x01, 'A', 0xF7}), 0);
    EXPECT_EQ(image.DecodeSysEx(Bytes{0xF0, 0, 0, 0x66}), 0);
    // The earlier copy has its own strings, so equality shows that the refused messages left both
    // lists alone.
    EXPECT_EQ(image.StripNames, before.StripNames);
    EXPECT_EQ(image.AlternateTexts, before.AlternateTexts);
}

TEST(HuiStateSnapshot, TimecodeDigitsBuildTheDisplayedText) {
    struct Case {
        Bytes digits;  // digit 0 first
        std::string text;
    };
    // Bytes run from the rightmost digit to the left, and the 0x10 bit puts a dot after its digit.
    // Read backwards, the first row gives 0 1. 0 2. 0 3. 0 4, with a blank in front. A bare 0x10
    // adds no character, so the second row shows seven digits and the third a single 0.
    const Case cases[] = {
        {{0x04, 0x00, 0x13, 0x00, 0x12, 0x00, 0x11, 0x00}, " 01.02.03.04"},
        {{0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x10}, "1234567"},
        {{0x00, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10}, "0"},
    };
    for (const auto& c : cases) {
        CHuiStateSnapshot image;
        Bytes message{0xF0, 0, 0, 0x66, 5, 0, 0x11};
        message.insert(message.end(), c.digits.begin(), c.digits.end());
        message.push_back(0xF7);
        EXPECT_EQ(image.DecodeSysEx(message), 2);
        EXPECT_EQ(image.TimecodeText, c.text);
        EXPECT_EQ(image.TimecodeChanged, 1);
        image.TimecodeChanged = 0;
        // The result depends on the text and not on the flag, which was cleared just before.
        EXPECT_EQ(image.DecodeSysEx(message), 0) << "the same text again is no change";
    }
    CHuiStateSnapshot image;
    EXPECT_EQ(image.DecodeSysEx(Bytes{0xF0, 0, 0, 0x66, 5, 0, 0x11, 0x01, 0x02}), 0) << "no F7: the text stays";
    EXPECT_EQ(image.TimecodeText, "");
}

TEST(HuiStateSnapshot, CopyAndClearMovesOneShotsAndKeepsWhatDidNotChange) {
    CHuiStateSnapshot source;
    CHuiStateSnapshot copy;
    source.StripNames[0] = "Kick";
    source.StripNameDirty[0] = 1;
    source.MeterLeft[1] = 7;
    source.VpotDelta[2] = -1;
    source.PluginCompareRequest = 1;
    source.InsertSelectRequest = 0;
    // Flags and deltas go to the copy and are zeroed in the source, so one request is handed over
    // once, however often copies are taken.
    copy.CopyAndClear(source);
    EXPECT_EQ(copy.StripNames[0], "Kick");
    EXPECT_EQ(copy.StripNameDirty[0], 1);
    EXPECT_EQ(copy.VpotDelta[2], -1);
    EXPECT_EQ(copy.PluginCompareRequest, 1);
    EXPECT_EQ(source.StripNameDirty[0], 0);
    EXPECT_EQ(source.VpotDelta[2], 0);
    EXPECT_EQ(source.PluginCompareRequest, 0);

    // A name that did not change stays as copied before; a meter above 10 keeps the old level.
    source.StripNames[0] = "Snre";
    source.MeterLeft[1] = 12;
    copy.CopyAndClear(source);
    EXPECT_EQ(copy.StripNames[0], "Kick");
    EXPECT_EQ(copy.MeterLeft[1], 7);
    // Requests in the copy are overwritten and not added up: the source had nothing new, so the
    // earlier -1 and 1 fall back to 0.
    EXPECT_EQ(copy.VpotDelta[2], 0);
    EXPECT_EQ(copy.PluginCompareRequest, 0);

    // A mode change asks for every name again.
    source.ModeChanged = 1;
    copy.CopyAndClear(source);
    // "Snre" was stored without its dirty flag and arrives now, because a mode change overrides
    // the flags of the single strips.
    EXPECT_EQ(copy.StripNames[0], "Snre");
    EXPECT_EQ(source.ModeChanged, 0);
}

}  // namespace
}  // namespace korvane
