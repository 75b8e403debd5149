// The firmware window's selection model: what each panel row and ID entry selects, the ID lists
// on consoles of several sizes, and the converter slots by their start channels.

#include <gtest/gtest.h>

#include "common/names/RegistryNames.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "deskengine/dialogs/FirmwarePanelSelect.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using S = CFirmwarePanelSelect;
using Starts = std::array<std::optional<std::uint32_t>, S::kCardSlots>;

FirmwareSelection At(int row, int entry, int channels, const Starts& starts = {}) {
    const auto entries = S::IdEntries(row, channels, starts);
    const auto s = S::Select(row, entry, entries);
    EXPECT_TRUE(s.has_value()) << row << "/" << entry;
    return s.value_or(FirmwareSelection{-1, -1, -1, -1});
}

TEST(FirmwarePanelSelect, EachRowSelectsItsPanelBoardAndMask) {
    struct Case {
        int row, entry;
        FirmwareSelection want;
    } cases[] = {
        {0, 2, {1, 2, 9, 0}},          // Channel BackPlane of card 3
        {1, 1, {1, 1, 2, 0xFF}},       // a whole channel card
        {2, 3, {2, 3, 13, 0x08}},      // EQ
        {5, 0, {7, 9, 1, 0}},          // Monitor Panel, a fixed panel
        {6, 2, {7, 9, 7, 0}},          // Monitor Board 3
        {8, 1, {6, 8, 3, 0x02}},       // Reverb 2
        {9, 6, {0, 8, 10, 0}},         // Faders "Master" on 48 channels
        {9, 2, {0, 2, 16, 0x04}},
        {11, 13, {1, 1, 2, 0x20}},     // Single Channel 14
        {12, 6, {4, 8, 4, 0}},         // Meter "Master"
        {18, 0, {4, 0, 29, 0x01}},     // Meter FPGA
        {19, 0, {14, 8, 30, 0}},
        {10, 0, {8, 10, 12, 0}},
        {22, 47, {1, 5, 32, 0x80}},    // the last mezzanine of 48 channels
    };
    for (const Case& c : cases) EXPECT_EQ(At(c.row, c.entry, 48), c.want) << c.row << "/" << c.entry;
}

TEST(FirmwarePanelSelect, IdListsFollowTheChannelCount) {
    const auto faders = S::IdEntries(9, 48, {});
    ASSERT_EQ(faders.size(), 7u);
    EXPECT_EQ(faders.front().text, "1 - 8");
    EXPECT_EQ(faders[5].text, "41 - 48");
    EXPECT_EQ(faders[6], (FirmwareIdEntry{"Master", 8}));
    EXPECT_EQ(S::IdEntries(11, 64, {}).size(), 64u);
    EXPECT_EQ(S::IdEntries(8, 64, {}).size(), 4u);
    EXPECT_TRUE(S::IdEntries(5, 64, {}).empty()) << "a fixed panel has no list";
    // No channel cards: the card rows list nothing, and nothing is selected from them.
    EXPECT_TRUE(S::IdEntries(0, 0, {}).empty());
    EXPECT_FALSE(S::Select(0, 0, S::IdEntries(0, 0, {})).has_value());
}

TEST(FirmwarePanelSelect, EveryIndexIsChecked) {
    const auto entries = S::IdEntries(1, 16, {});
    EXPECT_FALSE(S::Select(1, 2, entries).has_value());
    EXPECT_FALSE(S::Select(1, -1, entries).has_value());
    EXPECT_FALSE(S::Select(-1, 0, entries).has_value());
    EXPECT_FALSE(S::Select(S::kRows, 0, entries).has_value());
    EXPECT_TRUE(S::IdEntries(S::kRows, 16, {}).empty());
}

TEST(FirmwarePanelSelect, ConverterSlotsByTheirStartChannels) {
    const auto all = S::IdEntries(14, 32, Starts{1u, 9u, 0u, 17u});
    std::vector<std::string> texts;
    for (const auto& e : all) texts.push_back(e.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"1 - 8 (1)", "9 - 16 (2)", "(Card:3)", "17 - 24 (4)", "Monitor"}));
    EXPECT_EQ(At(14, 4, 32, Starts{1u, 9u, 0u, 17u}), (FirmwareSelection{11, 4, 24, 0}));
    // A slot without its setting is left out, and the slots after it keep their own panel IDs.
    const Starts gap{1u, std::nullopt, 0u, 17u};
    const auto some = S::IdEntries(16, 32, gap);
    ASSERT_EQ(some.size(), 4u);
    EXPECT_EQ(At(16, 1, 32, gap), (FirmwareSelection{11, 2, 27, 0}));
    EXPECT_EQ(At(16, 3, 32, gap), (FirmwareSelection{11, 4, 27, 0})) << "Monitor";
}

TEST(FirmwarePanelSelect, StartChannelsAreReadFromTheMachineSettings) {
    testkit::ScopedSuite suite;
    CLocalMachineRegistryObject machine;
    machine.WriteDword(SuiteRegistryKey, "Start Channel for CardId 00", 1);
    machine.WriteDword(SuiteRegistryKey, "Start Channel for CardId 02", 0);
    const Starts starts = S::ReadCardStarts();
    EXPECT_EQ(starts[0], std::optional<std::uint32_t>(1));
    EXPECT_FALSE(starts[1].has_value());
    EXPECT_EQ(starts[2], std::optional<std::uint32_t>(0));
    EXPECT_FALSE(starts[3].has_value());
}

}  // namespace
}  // namespace korvane
