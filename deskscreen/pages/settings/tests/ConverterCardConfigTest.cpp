// A converter card's record: its stored text both ways, what a bad text does, the words as sent
// per card, the rate table; and the FireWire-wide settings object over a suite's own registry.

#include <gtest/gtest.h>

#include "deskscreen/pages/settings/ConverterCardConfig.h"

namespace {

using namespace korvane;

// EXPECT_TRUE is used because gtest's ASSERT macros cannot sit in a function that returns a value.
// A text that fails to parse marks the test failed, but the test still runs on with the record as
// it is.
ConverterCardConfig Parsed(std::string_view text) {
    ConverterCardConfig r;
    EXPECT_TRUE(r.ReadText(text)) << text;
    return r;
}

// The text is 14 lowercase hex digits, six for W1 bits 0-23 and then eight for W0, so
// 01bffc03ffc020 splits into 01bffc and 03ffc020. These inputs already have the bits dropped on
// writing clear, so they come back unchanged.
TEST(ConverterCardConfigTest, TheStoredTextReadsAndWritesBothWays) {
    const struct {
        const char* text;
        std::uint32_t w0, w1;
    } cases[] = {
        {"01bffc03ffc020", 0x03ffc020, 0x01bffc},  // a channel card's default
        {"00000000003e00", 0x00003e00, 0},         // the monitor in production test
        {"00003c0003c020", 0x0003c020, 0x3c},
        {"fffffff3ffff23", 0xf3ffff23, 0xffffff},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const ConverterCardConfig r = Parsed(c.text);
        EXPECT_EQ(r.W0, c.w0);
        EXPECT_EQ(r.W1, c.w1);
        EXPECT_EQ(r.ToText(false), c.text);
    }
}

TEST(ConverterCardConfigTest, WritingDropsTheSendTimeBitsAndTheMonitorsFirstWord) {
    ConverterCardConfig r;
    // Starting from all ones makes each masked bit visible: W0's low byte ff comes out as 23 and
    // its top byte as f3, while W1 loses its top byte.
    r.W0 = 0xFFFFFFFF;
    r.W1 = 0xFFFFFFFF;
    // Bits 26-27 never reach the registry; of the low byte only bits 0, 1 and 5 stay.
    EXPECT_EQ(r.ToText(false), "fffffff3ffff23");
    // Six of the zeros stand for W1 and two for W0 bits 24-31, so a monitor record keeps nothing
    // above bit 23 of W0.
    EXPECT_EQ(r.ToText(true), "00000000ffff23") << "a monitor record starts with eight zeros";
}

TEST(ConverterCardConfigTest, ReadingKeepsTheTopOfTheSecondWordAndRefusesBadTexts) {
    ConverterCardConfig r;
    // Fills the byte that the 14 digits have no room for, so that keeping it can be told from
    // clearing it.
    r.W1 = 0xAB000000;
    ASSERT_TRUE(r.ReadText("01bffc03ffc020"));
    EXPECT_EQ(r.W1, 0xAB01bffcu) << "W1 bits 24-31 are not touched";
    const ConverterCardConfig before = r;
    // In turn: capitals, 13 digits, 15 digits, a letter that is not hex, nothing, and a space
    // within 14 characters.
    for (const char* bad : {"01BFFC03FFC020", "01bffc03ffc02", "01bffc03ffc0200", "01bffc03ffc0g0", "", "01bffc 3ffc020"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ConverterCardConfig::IsValidText(bad));
        EXPECT_FALSE(r.ReadText(bad));
        EXPECT_EQ(r, before) << "a refused text changes nothing";
    }
}

TEST(ConverterCardConfigTest, TheWordsAsSentFillInEachCardsSendTimeBits) {
    const ConverterCardConfig channel = Parsed("01bffc03ffc020");
    const ConverterCardConfig monitor = Parsed("00000000000000");
    const struct {
        const char* name;
        const ConverterCardConfig& stored;
        int card;
        ConverterSendOptions options;
        std::uint32_t w0, w1;
    } cases[] = {
        // Detected sync master at 48 kHz on AES Sync: bits 1, 2-4, 5, 6-7, 8 and their copies in
        // 26-28; the converter bits (W0 18-25, W1 6-13) go out inverted; W1 15 and 16 set.
        {"channel master", channel, 0, {true, 1, true, 2, true, false}, 0x1803c1a6, 0x01803c},
        {"channel plain", channel, 3, {false, 0, false, 2, true, false}, 0x0003c000, 0x01803c},
        {"slave sync in test", channel, 1, {true, 1, true, 2, true, true}, 0x0003c006, 0x01803c},
        {"monitor, phase on", monitor, 4, {true, 3, false, 0, true, false}, 0x0003800e, 0},
        {"monitor, phase off", monitor, 4, {true, 3, false, 0, false, false}, 0x0000800e, 0},
    };
    // In the channel master case the stored converter bits are all ones and go out as zeros. That
    // leaves 0x3c000 in W0, joined by 0x1a6 and 0x18000000, and 0x3c in W1, which bits 15-16 make
    // 0x1803c. Stored bit 5 is not simply passed on: channel plain has it set and sends it clear.
    // The monitor gets neither the inversion nor W1 bits 15-16; its empty record sends W0 bit 15,
    // and phase on adds bits 16-17.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ConverterCardConfig sent = ConverterWordsAsSent(c.stored, c.card, c.options);
        EXPECT_EQ(sent.W0, c.w0) << std::hex << sent.W0;
        EXPECT_EQ(sent.W1, c.w1) << std::hex << sent.W1;
    }
}

TEST(ConverterCardConfigTest, TheToDawCodeAndItsSourcesMatch) {
    using B = ConverterBoardRouting;
    const struct {
        int code;
        B::Sources sources;
    } cases[] = {{0, {}}, {1, {true, false, true}}, {2, {false, true, true}}, {3, {true, true, false}},
                 {4, {true, false, false}}, {5, {false, true, false}}, {7, {false, false, true}}};
    for (const auto& c : cases) {
        EXPECT_EQ(B::ToDawSources(c.code), c.sources) << c.code;
        EXPECT_EQ(B::ToDawCode(c.sources), c.code) << c.code;
    }
    EXPECT_EQ(B::ToDawSources(6), B::Sources{});
    // With the table this covers all eight combinations, so code 6 is never produced. All three
    // sources share code 0 with none and cannot be read back.
    EXPECT_EQ(B::ToDawCode({true, true, true}), 0) << "all three is none";
}

TEST(ConverterCardConfigTest, TheBoardsFieldsLieWhereEachBoardKeepsThem) {
    ConverterCardConfig r;
    // The two boards differ in every field and are both written before either is read, so a
    // swapped or overwritten field shows.
    ConverterBoardRouting master{3, 2, 1, 0, 0xF, 0x5};
    ConverterBoardRouting slave{7, 1, 0, 1, 0x3, 0xA};
    master.Write(r, false);
    slave.Write(r, true);
    // Raw positions are checked too, since Read and Write could agree on a wrong place.
    EXPECT_EQ(ConverterCardConfig::Field(r.W0, 9, 3), 3u);
    EXPECT_EQ(ConverterCardConfig::Field(r.W0, 29, 3), 7u);
    EXPECT_EQ(ConverterCardConfig::Field(r.W1, 10, 4), 0xAu);
    const auto m = ConverterBoardRouting::Read(r, false);
    const auto s = ConverterBoardRouting::Read(r, true);
    EXPECT_EQ(std::tie(m.toDaw, m.aesTx, m.dlineIn, m.dmonIn, m.dlineSrc, m.dmonSrc), std::tie(master.toDaw, master.aesTx, master.dlineIn, master.dmonIn, master.dlineSrc, master.dmonSrc));
    EXPECT_EQ(std::tie(s.toDaw, s.aesTx, s.dlineIn, s.dmonIn, s.dlineSrc, s.dmonSrc), std::tie(slave.toDaw, slave.aesTx, slave.dlineIn, slave.dmonIn, slave.dlineSrc, slave.dmonSrc));
}

// Index 0 is 44100 Hz, so 44000 Hz and index 9 both land there, and a caller cannot tell this
// fallback from a real 44100.
TEST(ConverterCardConfigTest, RatesOutsideTheTableReadAsTheFirst) {
    EXPECT_EQ(ConverterRateIndexFromHz(96000), 3);
    EXPECT_EQ(ConverterRateIndexFromHz(192000), 5);
    EXPECT_EQ(ConverterRateIndexFromHz(44000), 0);
    EXPECT_EQ(ConverterRateHz(4), 176400u);
    EXPECT_EQ(ConverterRateHz(9), 44100u);
    EXPECT_EQ(ConverterRateFamily(1), 0);
    EXPECT_EQ(ConverterRateFamily(3), 1);
    EXPECT_EQ(ConverterRateFamily(4), 2);
}

}  // namespace
