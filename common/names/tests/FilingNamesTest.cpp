/*
 * Runs IsSpecialFilingEntry over sample texts to pin an exact match, with case and trailing blanks
 * counting: "STORES" is special, while "stores" and "STORES " are not.
 */
#include "common/names/FilingNames.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

TEST(FilingNames, SpecialListEntriesNeverNameAFile) {
    const struct {
        std::string_view text;
        bool special;
    } cases[] = {
        {"STORES", true},   {"MIXES", true},    {"#NEW#", true},      {"stores", false}, {"Mixes", false},
        {"STORES ", false}, {"#NEW", false},    {"", false},          {"General Mixes", false},
        {"Snapshots", false},
    };
    for (const auto& c : cases) EXPECT_EQ(korvane::IsSpecialFilingEntry(c.text), c.special) << c.text;
}

}  // namespace
