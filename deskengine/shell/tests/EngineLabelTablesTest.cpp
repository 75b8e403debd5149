/*
 * Holds the caption and name tables to their size, their end rows and the texts that must agree
 * with one another. A lookup goes one of two ways: find answers nullopt for a code outside the
 * table, while the index operator answers an empty text. The first test takes both ways through
 * seven tables; the others compare the two keypad tables key by key, and the snapshot part names
 * with their codes.
 */
#include "deskengine/shell/EngineLabelTables.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace korvane;

// Each table's two ends, and the first codes past them on either side.
TEST(EngineLabelTablesTest, TablesEndWhereTheirCodesEnd) {
    struct Edges {
        std::string_view table;
        std::size_t size;
        std::string_view first;
        std::string_view last;
        std::function<std::optional<std::string_view>(long long)> find;
        std::function<std::string_view(long long)> read;
    };
    // The lambdas keep a reference to the table itself, which outlives this call; a temporary
    // passed here would leave them dangling.
    const auto edges = [](std::string_view name, const auto& table, std::size_t size, std::string_view first,
                          std::string_view last) {
        return Edges{name, size, first, last, [&table](long long i) { return table.find(i); },
                     [&table](long long i) { return table[i]; }};
    };
    const std::vector<Edges> tables = {
        edges("SelectButtonCaptions", SelectButtonCaptions, 12, "1", "R"),
        edges("KeypadCaptions", KeypadCaptions, 25, "<", "Enter"),
        edges("KeypadTextCaptions", KeypadTextCaptions, 25, "<", "Enter"),
        edges("AutomationRateNames", AutomationRateNames, 5, "enNoAutomationRate", "enRecallRate"),
        edges("SnapshotPartNames", SnapshotPartNames, 8, "1 enSS_State", "8 enSS_Done"),
        edges("ProcessOrderSlotNames", ProcessOrderSlotNames, 5, "0", "INS2"),
        edges("ChannelDeviceNames", ChannelDeviceNames, 13, "Original", "PIC32MZ2048EFH100"),
    };
    for (const Edges& t : tables) {
        SCOPED_TRACE(std::string(t.table));
        const auto size = static_cast<long long>(t.size);
        EXPECT_EQ(t.find(0), t.first);
        EXPECT_EQ(t.find(size - 1), t.last);
        EXPECT_EQ(t.find(size), std::nullopt);
        EXPECT_EQ(t.find(-1), std::nullopt);
        EXPECT_EQ(t.read(size), "");
        // The longest table has 25 rows, so 255, the largest one-byte code, lies outside them all
        // and must still read as empty.
        EXPECT_EQ(t.read(255), "");
        EXPECT_EQ(t.read(-1), "");
        for (long long i = 0; i < size; ++i) EXPECT_FALSE(t.read(i).empty()) << "row " << i;
    }
}

TEST(EngineLabelTablesTest, TextIndicatorChangesOnlyTheKeysWithASecondCaption) {
    struct Case {
        int key;
        std::string_view normal;
        std::string_view text;
    };
    const Case changed[] = {{5, "Ctrl", "EXT"}, {7, "8", "abc"},   {8, "9", "def"},      {9, "*", "/"},
                            {10, "Alt", "TFT"}, {11, "4", "ghi"},  {12, "5", "jkl"},     {13, "6", "mno"},
                            {14, "=", "DEL"},   {15, "#", "DAW"},  {16, "1", "pqrs"},    {17, "2", "tuv"},
                            {18, "3", "wxyz"},  {22, "0", "Space"}};
    for (const Case& c : changed) {
        EXPECT_EQ(KeypadCaptions[c.key], c.normal) << c.key;
        EXPECT_EQ(KeypadTextCaptions[c.key], c.text) << c.key;
    }
    // These 11 keys and the 14 above make up the 25 rows, so a caption changed in only one of the
    // two tables shows up here.
    for (int key : {0, 1, 2, 3, 4, 6, 19, 20, 21, 23, 24}) {
        EXPECT_EQ(KeypadCaptions[key], KeypadTextCaptions[key]) << key;
    }
    EXPECT_EQ(KeypadCaptions[1], std::string_view("\\/")) << "a backslash and a slash";
    EXPECT_EQ(KeypadCaptions[1].size(), 2u);
}

TEST(EngineLabelTablesTest, SnapshotPartNamesStartWithTheCodePlusOne) {
    // Code 0 must start with "1 " and code 7 with "8 "; comparing two characters works only while
    // the number has one digit.
    for (int code = 0; code < 8; ++code) {
        EXPECT_EQ(SnapshotPartNames[code].substr(0, 2), std::to_string(code + 1) + " ") << code;
    }
}

}  // namespace
