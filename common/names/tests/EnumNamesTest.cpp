/*
 * Checks the rows of five name tables for form and uniqueness, and pins the LED table's numbering
 * at chosen indices. tableOf copies each table's views into a common Table, so one loop can check
 * tables of different types.
 */
#include "common/names/EnumNames.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>
#include <vector>

namespace {

struct Table {
    std::string_view name;
    std::vector<std::string_view> rows;
};

template <typename T>
Table tableOf(std::string_view name, const T& table) {
    return {name, {table.begin(), table.end()}};
}

// A name is its enumerator's identifier, and a trace that names two values alike would mislead.
TEST(EnumNames, EveryNameIsADistinctEnumeratorIdentifier) {
    const Table tables[] = {
        tableOf("LedStateNames", korvane::LedStateNames),
        tableOf("ChannelControlNames", korvane::ChannelControlNames),
        tableOf("CueMixControlNames", korvane::CueMixControlNames),
        tableOf("ReverbControlNames", korvane::ReverbControlNames),
        tableOf("SnapshotStateNames", korvane::SnapshotStateNames),
    };
    for (const Table& t : tables) {
        // A fresh set per table: a name may recur in another table, but not within its own.
        std::set<std::string_view> seen;
        for (const std::string_view row : t.rows) {
            EXPECT_TRUE(row.starts_with("en")) << t.name << ": " << row;
            // npos means that no character outside the identifier set was found.
            EXPECT_EQ(row.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"),
                      std::string_view::npos)
                << t.name << ": " << row;
            EXPECT_TRUE(seen.insert(row).second) << t.name << ": " << row;
        }
    }
}

TEST(EnumNames, LedStatesNumberOnFromTheLightsToTheAudioStates) {
    // Rows 12 and 13 straddle the boundary, so a light state added or removed before it shifts
    // both and fails here.
    EXPECT_EQ(korvane::LedStateNames[12], "enLedYellowFlashFast");
    EXPECT_EQ(korvane::LedStateNames[13], "enAudioOff");
    EXPECT_EQ(korvane::LedStateNames[255], "");
}

}  // namespace
