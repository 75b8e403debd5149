/*
 * Checks how a LinkDriverSettings record and the driver's service key in the local machine hive
 * are turned into each other. One test writes a record and looks at the raw values, one stores raw
 * values and reads them into the record, and the last does a read followed by a write with an
 * oversized count.
 */
#include "common/registry/LinkDriverSettings.h"

#include <gtest/gtest.h>

#include "common/registry/LocalMachineRegistryObject.h"
#include "platform/registry/RegistryStore.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;
using platform::RegistryValue;

namespace {

constexpr const char* kKey = "SYSTEM\\CurrentControlSet\\Services\\ZetLinkDrv";

class LinkDriverSettingsTest : public ::testing::Test {
protected:
    korvane::testkit::ScopedSuite suite;
    CLocalMachineRegistryObject reg;
    LinkDriverSettings settings{0, {}, "Irq%d", "Board %d Port"};

    // A missing key and a missing value both come back as nullopt, so a test can't tell them apart
    // here.
    std::optional<RegistryValue> Stored(std::string_view name) {
        const auto key = platform::RegistryStore::instance().openKey(platform::Hive::LocalMachine, kKey);
        return key ? key->value(name) : std::nullopt;
    }
};

}  // namespace

TEST_F(LinkDriverSettingsTest, TwoBoardsAreWrittenAsTenEntriesTheLastEightEmpty) {
    settings.NumberBoards = 2;
    settings.Boards = {{5, 768}, {9, 1024}, {11, 11}};  // a third entry past the count is not written
    WriteLinkDriverSettings(settings);
    const struct {
        const char* name;
        std::uint32_t number;
    } expected[] = {
        {"NumberBoards", 2}, {"ErrorControl", 1}, {"Start", 1},        {"Type", 1},
        {"Irq0", 5},         {"Board 0 Port", 768}, {"Irq1", 9},         {"Board 1 Port", 1024},
        {"Irq2", 0xFFFFFFFF}, {"Board 2 Port", 0xFFFFFFFF}, {"Irq9", 0xFFFFFFFF}, {"Board 9 Port", 0xFFFFFFFF},
    };
    for (const auto& e : expected) EXPECT_EQ(Stored(e.name), RegistryValue::dword(e.number)) << e.name;
    std::vector<std::string> names;
    reg.EnumValues(kKey, names);
    // Four general values, then an Irq and a Port value for each of ten boards: 4 + 10 * 2 = 24.
    EXPECT_EQ(names.size(), 4u + 20u);
    EXPECT_FALSE(Stored("Irq10"));
}

TEST_F(LinkDriverSettingsTest, ReadingSizesTheBoardsToTheCountWithDefaultsForMissingNumbers) {
    settings.Boards = {{1, 2}};
    ReadLinkDriverSettings(settings);  // nothing stored: one board
    EXPECT_EQ(settings.NumberBoards, 1u);
    EXPECT_EQ(settings.Boards, (std::vector<LinkDriverBoard>{{7, 512}}));

    ASSERT_TRUE(reg.WriteDword(kKey, "NumberBoards", 3));
    ASSERT_TRUE(reg.WriteDword(kKey, "Irq1", 4));
    ASSERT_TRUE(reg.WriteDword(kKey, "Board 2 Port", 640));
    ReadLinkDriverSettings(settings);
    // Each gap is filled on its own: board 1 has a stored Irq of 4 but takes port 512, and board 2
    // takes Irq 7 but has port 640.
    EXPECT_EQ(settings.Boards, (std::vector<LinkDriverBoard>{{7, 512}, {4, 512}, {7, 640}}));

    ASSERT_TRUE(reg.WriteDword(kKey, "NumberBoards", 0));
    EXPECT_TRUE(ReadLinkDriverSettings(settings).Boards.empty());
}

TEST_F(LinkDriverSettingsTest, AHugeStoredCountSizesNoMoreThanTheBoardsTheSettingsHold) {
    ASSERT_TRUE(reg.WriteDword(kKey, "NumberBoards", 0xFFFFFFF0u));
    ReadLinkDriverSettings(settings);
    // The count stays as stored while the board list is capped, so the two can disagree, and code
    // that walks the boards must not rely on the count alone.
    EXPECT_EQ(settings.NumberBoards, 0xFFFFFFF0u);
    EXPECT_EQ(settings.Boards.size(), LinkDriverSettings::MaxBoards);
    WriteLinkDriverSettings(settings);
    // The huge count covers board 9, so it holds the default Irq 7 and not the 0xFFFFFFFF of an
    // unused entry.
    EXPECT_EQ(Stored("Irq9"), RegistryValue::dword(7));
    EXPECT_FALSE(Stored("Irq10"));
}
