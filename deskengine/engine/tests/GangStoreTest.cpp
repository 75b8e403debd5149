// The gang index as the gang store rebuilds it from the gang maps.

#include <gtest/gtest.h>

#include "deskengine/engine/GangStore.h"
#include "deskengine/engine/MixSetupRecord.h"

namespace korvane {
namespace {

TEST(GangStoreTest, TheIndexFollowsEachRowsChainAndNothingElse) {
    std::unique_ptr<MixSetupRecord> record = MixSetupRecord::CreateNew();
    auto& maps = record->gangMaps;
    // Row 3 leads 4 then 5; row 10 leads 140 (a section 1 element).
    maps[3][3] = 4;
    maps[3][4] = 5;
    maps[3][5] = -1;
    maps[10][10] = 140;
    maps[10][140] = -1;
    // Row 20's chain loops (21 -> 22 -> 21): walked once around, never for ever.
    maps[20][20] = 21;
    maps[20][21] = 22;
    maps[20][22] = 21;
    // Row 30 names an element beyond the rows: the walk ends there.
    maps[30][30] = 31;
    maps[30][31] = 700;
    // A stale index entry and a gang offset that must survive.
    record->gangIndex.fill(7);
    record->mixValues[4][0][3] = 120;

    CGangStore(record.get()).RebuildIndex();

    struct Case {
        int element, leader;
    } cases[] = {{4, 3}, {5, 3}, {140, 10}, {21, 20}, {22, 20}, {31, 30}, {3, -1}, {10, -1}, {6, -1}, {499, -1}};
    for (const Case& c : cases) EXPECT_EQ(record->gangIndex[static_cast<std::size_t>(c.element)], c.leader) << c.element;
    EXPECT_EQ(record->mixValues[4][0][3], 120) << "a member keeps its offset until the gangs are passed on";
}

}  // namespace
}  // namespace korvane
