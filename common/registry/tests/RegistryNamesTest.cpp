/*
 * Checks the helpers that build registry value names from a port, zone or card number, and those
 * that turn a stored setting into a choice. Most tests are plain tables of input and expected
 * result. Two also pass a value through the registry under a ScopedSuite, to show that what a read
 * delivers suits the helper.
 */
#include "common/names/RegistryNames.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "common/names/ProcessNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;

// Port 1 has the bare name and ports 2 to 6 add their number. Ports outside 1 to 6 throw, so a
// wrong port can't produce a name that looks valid.
TEST(RegistryNamesTest, OnlyDawBridgePortsTwoToSixCarryANumber) {
    const struct {
        int port;
        const char* channel;
        const char* bank;
    } ports[] = {
        {1, "HuiMidiChan", "HuiMidiBucket"},   {2, "HuiMidiChan2", "HuiMidiBucket2"},
        {3, "HuiMidiChan3", "HuiMidiBucket3"}, {6, "HuiMidiChan6", "HuiMidiBucket6"},
    };
    for (const auto& p : ports) {
        EXPECT_EQ(HuiMidiChanValueNameFor(p.port), p.channel);
        EXPECT_EQ(HuiMidiBucketValueNameFor(p.port), p.bank);
    }
    for (const int port : {0, 7, -1}) {
        EXPECT_THROW(HuiMidiChanValueNameFor(port), std::out_of_range) << port;
        EXPECT_THROW(HuiMidiBucketValueNameFor(port), std::out_of_range) << port;
    }
}

TEST(RegistryNamesTest, DawTypeChoosesTheBridgeAndAnythingElseIsHuiLink) {
    const struct {
        int dawType;
        SuiteProcess bridge;
    } cases[] = {
        {0, SuiteProcess::HuiLink}, {1, SuiteProcess::LogicLink}, {2, SuiteProcess::NuendoLink},
        {3, SuiteProcess::HuiLink}, {-1, SuiteProcess::HuiLink},
    };
    for (const auto& c : cases) EXPECT_EQ(DawBridgeProcess(c.dawType), c.bridge) << c.dawType;

    korvane::testkit::ScopedSuite suite;
    int dawType = 7;
    EXPECT_FALSE(CLocalMachineRegistryObject().ReadInt(SuiteRegistryKey, DawTypeValueName, dawType, DawTypeDefault));
    EXPECT_EQ(DawBridgeProcess(dawType), SuiteProcess::HuiLink);
}

// Of the stored values tried, only 1 switches off. A stored 2 therefore goes to 1 first and
// reaches 0 on the click after that.
TEST(RegistryNamesTest, AutoTalkbackClicksToggleAndAStoredTwoBecomesOne) {
    const struct {
        int stored;
        int next;
    } cases[] = {{0, 1}, {1, 0}, {2, 1}, {255, 1}};
    for (const auto& c : cases) EXPECT_EQ(NextAutoTalkbackSetting(c.stored), c.next) << c.stored;

    korvane::testkit::ScopedSuite suite;
    CCurrentUserRegistryObject reg;
    ASSERT_TRUE(reg.WriteByte(SuiteRegistryKey, AutoTalkbackValueName, 2));
    std::uint8_t stored = 0;
    ASSERT_TRUE(reg.ReadByte(SuiteRegistryKey, AutoTalkbackValueName, stored, 0));
    EXPECT_EQ(NextAutoTalkbackSetting(stored), 1);
}

// Within 1 to 56 the result is the typed number rounded down to a block start: 16 gives (16 - 1) /
// 8 * 8 + 1 = 9, and 48 gives 41. Numbers outside that range, such as 57, 0 or -3, give 9.
TEST(RegistryNamesTest, TheFirstDawFaderIsTheFirstOfItsBlockOfEight) {
    const struct {
        int typed;
        int first;
    } cases[] = {{1, 1}, {8, 1}, {9, 9}, {16, 9}, {17, 17}, {48, 41}, {49, 49}, {56, 49}, {57, 9}, {0, 9}, {-3, 9}};
    for (const auto& c : cases) EXPECT_EQ(FirstDawFaderOfBlock(c.typed), c.first) << c.typed;
}

// The index counts from 0 and the name from 1, so index 2 is named 3 and index 3 is already out of
// range.
TEST(RegistryNamesTest, PreDubZoneWidthsAreNamedOneToThree) {
    EXPECT_EQ(PreDubZoneWidthValueNameFor(0), "PreDub Zone Width 1");
    EXPECT_EQ(PreDubZoneWidthValueNameFor(2), "PreDub Zone Width 3");
    EXPECT_THROW(PreDubZoneWidthValueNameFor(3), std::out_of_range);
    EXPECT_THROW(PreDubZoneWidthValueNameFor(-1), std::out_of_range);
}

// The card number goes into the name unshifted, unlike the zone index, and is padded to two
// digits: card 3 becomes 03.
TEST(RegistryNamesTest, ConverterCardStartChannelsAreNamedByTwoDigitCard) {
    const struct {
        int card;
        const char* master;
        const char* slave;
    } cards[] = {
        {0, "Start Channel for CardId 00", "Start Channel for Slave CardId 00"},
        {3, "Start Channel for CardId 03", "Start Channel for Slave CardId 03"},
    };
    for (const auto& c : cards) {
        EXPECT_EQ(CardStartChannelValueName(c.card), c.master);
        EXPECT_EQ(SlaveCardStartChannelValueName(c.card), c.slave);
    }
}
