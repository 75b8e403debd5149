/*
 * Damages link rings, gang rows, snapshot lengths and insert orders, runs the repair calls, and
 * checks both what was mended and what had to stay. A link ring is an index array in which an
 * entry names the next element, and an unlinked element names itself. A gang row is a list that
 * starts at the leader's own entry and ends at -1; gangIndex mirrors it from member to leader. The
 * table-driven tests plant known faults and compare exact results. The last test sends seeded
 * random damage through ConvertFromFile, CheckLoaded and Migrate, in that order, and ExpectUsable
 * then walks the tables without relying on the reported repairs.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "deskengine/base/MixSetupRecord.h"

namespace {

using korvane::MixSetupRecord;
using Ring = MixSetupRecord::LinkRing;

// Starts with each element alone in its own ring, so a test writes just the links it cares about
// and the remaining entries can't count as broken.
Ring IdentityRing() {
    Ring ring{};
    MixSetupRecord::ResetLinkRing(ring);
    return ring;
}

// Two ranges of 76 elements, 132 apart, name strips: 0 to 75 and 132 to 207. So 75 and 207 pass,
// while 76, 131 and 208 fail although they are still valid indexes into a link ring.
bool HasStrip(int element) {
    return (element >= 0 && element < 76) || (element >= 132 && element < 208);
}

// --- Link rings

TEST(MixSetupIntegrityTest, LinkRingsThatDoNotCloseAreDissolved) {
    struct Case {
        std::string what;
        std::vector<std::pair<int, int>> links;  // entry := next
        bool broken;
        std::vector<std::pair<int, int>> after;  // entries to check afterwards
    };
    // A ring is good when a walk from an element returns to that same element. With 2 to 3, 3 to 5
    // and 5 to 3, the walk from 2 circles between 3 and 5 and never sees 2 again, so all three go
    // back to naming themselves. The highest element is 263, which makes 264 the smallest link
    // that leaves the elements.
    const std::vector<Case> cases = {
        {"a closed ring stays", {{3, 5}, {5, 3}}, false, {{3, 5}, {5, 3}}},
        {"a ring that leaves the elements", {{3, 5}, {5, 300}}, true, {{3, 3}, {5, 5}}},
        {"a negative link", {{3, 5}, {5, -2}}, true, {{3, 3}, {5, 5}}},
        {"a chain into a self-loop", {{3, 5}, {5, 5}}, true, {{3, 3}, {5, 5}}},
        {"a tail into a good ring takes the ring with it", {{7, 3}, {3, 5}, {5, 3}}, true, {{7, 7}, {3, 3}, {5, 5}}},
        {"a tail met before its ring", {{2, 3}, {3, 5}, {5, 3}}, true, {{2, 2}, {3, 3}, {5, 5}}},
        {"a good ring beside a broken one", {{3, 5}, {5, 3}, {10, 11}, {11, 264}}, true,
         {{3, 5}, {5, 3}, {10, 10}, {11, 11}}},
        {"a three-element ring through both sections", {{0, 132}, {132, 263}, {263, 0}}, false,
         {{0, 132}, {132, 263}, {263, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ring ring = IdentityRing();
        for (auto [element, next] : c.links) ring[static_cast<std::size_t>(element)] = static_cast<std::int16_t>(next);
        // The return value is true when something had to be dissolved, not when the ring is valid.
        EXPECT_EQ(MixSetupRecord::ValidateLinkRing(ring), c.broken);
        for (auto [element, next] : c.after) EXPECT_EQ(ring[static_cast<std::size_t>(element)], next) << element;
    }
}

// The longest ring possible: element 263 links to (263 + 1) % 264 = 0, so a walk needs all 264
// steps to return. A step limit even one lower would dissolve a good ring here.
TEST(MixSetupIntegrityTest, OneRingThroughEveryElementIsGood) {
    Ring ring = IdentityRing();
    for (int e = 0; e < 264; ++e) ring[static_cast<std::size_t>(e)] = static_cast<std::int16_t>((e + 1) % 264);
    const Ring before = ring;
    EXPECT_FALSE(MixSetupRecord::ValidateLinkRing(ring));
    EXPECT_EQ(ring, before);
}

// The array has 500 entries but only 0 to 263 are elements. The -7 at 499 would be a broken link
// inside the elements; out here it must be neither reported nor rewritten.
TEST(MixSetupIntegrityTest, EntriesBeyondTheElementsAreNotTouched) {
    Ring ring = IdentityRing();
    ring[300] = 301;
    ring[499] = -7;
    EXPECT_FALSE(MixSetupRecord::ValidateLinkRing(ring));
    EXPECT_EQ(ring[300], 301);
    EXPECT_EQ(ring[499], -7);
}

// The loaded record's four tables are checked in the order A, B, D, C, and a ring through an
// element that names no strip is dissolved like a broken one.
TEST(MixSetupIntegrityTest, CheckLoadedReportsEachTableWithABadRing) {
    struct Case {
        std::string what;
        Ring MixSetupRecord::*table;
        // Position in brokenRings, which follows the checking order: D is reported at 2 and C at
        // 3.
        std::size_t reported;
        int element;  // linked with element 140 into a ring of two
        bool broken;
    };
    const Case cases[] = {
        {"A", &MixSetupRecord::linkRingsA, 0, 300, true},  {"B", &MixSetupRecord::linkRingsB, 1, 300, true},
        {"D", &MixSetupRecord::linkRingsD, 2, 300, true},  {"C", &MixSetupRecord::linkRingsC, 3, 300, true},
        {"A, element 100", &MixSetupRecord::linkRingsA, 0, 100, true},
        {"B, element 208", &MixSetupRecord::linkRingsB, 1, 208, true},
        {"C, element 207", &MixSetupRecord::linkRingsC, 3, 207, false},
        {"A, element 75", &MixSetupRecord::linkRingsA, 0, 75, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto record = MixSetupRecord::CreateNew();
        // A reference into the record through the member pointer, so the edits below land in the
        // table that CheckLoaded reads.
        Ring& ring = (*record).*c.table;
        ring[140] = static_cast<std::int16_t>(c.element);
        // Closing the ring leaves one possible reason for rejecting it: 300 is no element, while
        // 100 and 208 are elements without a strip.
        ring[static_cast<std::size_t>(c.element)] = 140;
        const auto repairs = record->CheckLoaded();
        // All four flags are compared, so a fault reported for the wrong table fails as surely as
        // one that is missed.
        for (std::size_t t = 0; t < 4; ++t) EXPECT_EQ(repairs.brokenRings[t], c.broken && t == c.reported) << t;
        EXPECT_EQ(ring[140], c.broken ? 140 : c.element);
    }
}

// --- Gang maps

struct Gang {
    // Also the number of the gang's row in gangMaps, and the entry of that row where its list
    // begins.
    int leader;
    std::vector<int> members;
};

// Writes a gang's row as the list leader, members...; a list that names an entry twice (a
// loop) or leaves the rows ends there, as a damaged file would.
void PutGang(MixSetupRecord& record, const Gang& gang) {
    auto& row = record.gangMaps[static_cast<std::size_t>(gang.leader)];
    // Entries of the row that already hold a link. They tell a list that simply ends from one that
    // has run back into itself.
    std::set<int> written;
    int previous = gang.leader;
    for (int member : gang.members) {
        // The entry of one member holds the next. Leader 3 with members 4, 5 and 140 gives row[3]
        // = 4, row[4] = 5, row[5] = 140 and, after the loop, row[140] = -1.
        row[static_cast<std::size_t>(previous)] = static_cast<std::int16_t>(member);
        written.insert(previous);
        // The bad link is already in the row, which is the damage wanted. Going on would use the
        // value as an index outside the row and gangIndex.
        if (member < 0 || member >= 500) return;
        // When two gangs name the same member, the gang written last wins here, so CheckLoaded has
        // to point the index back to the row it keeps.
        record.gangIndex[static_cast<std::size_t>(member)] = gang.leader;
        previous = member;
    }
    // Ending a loop with -1 would repair it. For leader 3 with 4, 5, 4 the last member is 4, whose
    // entry already holds 5, so the row keeps circling between 4 and 5.
    if (!written.contains(previous)) row[static_cast<std::size_t>(previous)] = -1;
}

// Reads a row back as its members in list order. The cap of 500 ends a looping row, but links are
// used as indexes unchecked, so call it only on rows whose links are -1 or 0 to 499.
std::vector<int> GangList(const MixSetupRecord& record, int leader) {
    std::vector<int> members;
    const auto& row = record.gangMaps[static_cast<std::size_t>(leader)];
    for (int m = row[static_cast<std::size_t>(leader)]; m != -1 && members.size() < 500; m = row[static_cast<std::size_t>(m)]) {
        members.push_back(m);
    }
    return members;
}

TEST(MixSetupIntegrityTest, GangRowsThatCannotBeWalkedAreEmptied) {
    struct Case {
        std::string what;
        std::vector<Gang> gangs;
        std::vector<int> keptLeaders;
        std::vector<int> clearedLeaders;
    };
    // Where two rows conflict, the lower row number stays: 3 keeps element 4 and row 6 is emptied.
    // Nesting is counted in leaders above an element. In the chain 1 to 5, element 5 has four
    // above it and passes; adding 6 under 5 would give it five, so row 5 goes.
    const std::vector<Case> cases = {
        {"good gangs stay", {{3, {4, 5, 140}}, {140, {141}}}, {3, 140}, {}},
        {"a member beyond the rows", {{3, {4, 600}}}, {}, {3}},
        {"a negative member", {{3, {4, -5}}}, {}, {3}},
        {"a member without a strip", {{3, {100}}}, {}, {3}},
        {"a member in the monitor gap", {{3, {210}}}, {}, {3}},
        {"a leader without a strip", {{100, {4}}, {300, {5}}}, {}, {100, 300}},
        {"the leader in its own row", {{3, {4, 3}}}, {}, {3}},
        {"a loop inside a row", {{3, {4, 5, 4}}}, {}, {3}},
        {"an element in two gangs: the later row goes", {{3, {4}}, {6, {4}}}, {3}, {6}},
        {"gangs nested four deep stay", {{1, {2}}, {2, {3}}, {3, {4}}, {4, {5}}}, {1, 2, 3, 4}, {}},
        {"a fifth level dissolves the deepest gang", {{1, {2}}, {2, {3}}, {3, {4}}, {4, {5}}, {5, {6}}},
         {1, 2, 3, 4}, {5}},
        {"two gangs that lead each other", {{3, {4}}, {4, {3}}}, {3}, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto record = MixSetupRecord::CreateNew();
        for (const Gang& gang : c.gangs) PutGang(*record, gang);
        const auto repairs = record->CheckLoaded();
        // An exact count, so emptying a good row besides the expected ones also fails.
        EXPECT_EQ(repairs.gangRowsCleared, static_cast<int>(c.clearedLeaders.size()));
        for (int leader : c.clearedLeaders) {
            const auto& row = record->gangMaps[static_cast<std::size_t>(leader)];
            // Emptying covers all 500 entries, not just the leader's: links left further along the
            // row would be stray entries.
            EXPECT_TRUE(std::all_of(row.begin(), row.end(), [](std::int16_t e) { return e == -1; })) << leader;
        }
        for (int leader : c.keptLeaders) {
            // A kept leader must also appear in the case's gangs, because the iterator is
            // dereferenced without a check for the end.
            const auto it = std::find_if(c.gangs.begin(), c.gangs.end(), [&](const Gang& g) { return g.leader == leader; });
            EXPECT_EQ(GangList(*record, leader), it->members) << leader;
            for (int member : it->members) EXPECT_EQ(record->gangIndex[static_cast<std::size_t>(member)], leader);
        }
    }
}

TEST(MixSetupIntegrityTest, StrayGangEntriesAndStaleIndexesAreCorrected) {
    auto record = MixSetupRecord::CreateNew();
    // The row reads 3 to 4 to 5 to -1 and is sound, so the faults planted below must be corrected
    // without emptying it.
    PutGang(*record, {3, {4, 5}});
    record->gangMaps[3][60] = 61;   // off the list
    record->gangIndex[9] = 3;       // not in the gang
    record->gangIndex[10] = 9999;   // no such row
    record->gangIndex[5] = -1;      // in the gang, index lost

    const auto repairs = record->CheckLoaded();
    EXPECT_EQ(repairs.gangRowsCleared, 0);
    EXPECT_EQ(repairs.gangEntriesCleared, 1);
    // Elements 9, 10 and 5. The rows decide and the index follows: 9 and 10 are in no list and get
    // -1, while 5 is in row 3's list and gets its leader back.
    EXPECT_EQ(repairs.gangIndexCorrected, 3);
    EXPECT_EQ(GangList(*record, 3), (std::vector<int>{4, 5}));
    EXPECT_EQ(record->gangMaps[3][60], -1);
    EXPECT_EQ(record->gangIndex[9], -1);
    EXPECT_EQ(record->gangIndex[10], -1);
    EXPECT_EQ(record->gangIndex[5], 3);
}

TEST(MixSetupIntegrityTest, SnapshotLengthsAndInsertOrdersOutOfRange) {
    auto record = MixSetupRecord::CreateNew();
    // A part is 58 bytes, with the length of its data in the last one. At most 57 data bytes fit
    // in front of it, so 57 stays and 58 and 255 are cleared to 0.
    record->snapshotParts[0][0][57] = 57;
    record->snapshotParts[0][1][57] = 58;
    record->snapshotParts[68][4][57] = 255;
    // Slot values run from 0 to 4 and may repeat, so this order is left as it is. A single value
    // above 4, as in the next two orders, resets all eight slots to 3, 4 and six zeros.
    record->insertOrder[0] = {4, 3, 2, 1, 0, 4, 4, 4};
    record->insertOrder[1] = {3, 4, 5, 0, 0, 0, 0, 0};
    record->insertOrder[63] = {0, 0, 0, 0, 0, 0, 0, 0xFF};

    const auto repairs = record->CheckLoaded();
    EXPECT_EQ(repairs.snapshotLengthsCleared, 2);
    EXPECT_EQ(record->snapshotParts[0][0][57], 57);
    EXPECT_EQ(record->snapshotParts[0][1][57], 0);
    EXPECT_EQ(record->snapshotParts[68][4][57], 0);
    EXPECT_EQ(repairs.insertOrdersReset, 2);
    EXPECT_EQ(record->insertOrder[0], (std::array<std::uint8_t, 8>{4, 3, 2, 1, 0, 4, 4, 4}));
    EXPECT_EQ(record->insertOrder[1], (std::array<std::uint8_t, 8>{3, 4, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(record->insertOrder[63], (std::array<std::uint8_t, 8>{3, 4, 0, 0, 0, 0, 0, 0}));
}

// Guards against repairs that are too eager. The ring joins elements from both strip ranges, and
// the gangs are nested, 0 leading 133 and 133 leading 2. The image is taken after these edits, so
// a single changed byte shows.
TEST(MixSetupIntegrityTest, SoundRecordNeedsNoRepair) {
    auto record = MixSetupRecord::CreateNew();
    record->linkRingsA[3] = 135;
    record->linkRingsA[135] = 3;
    PutGang(*record, {0, {1, 133}});
    PutGang(*record, {133, {2}});
    const auto before = record->toImage();
    EXPECT_FALSE(record->CheckLoaded().any());
    EXPECT_TRUE(record->toImage() == before);
}

// What every record must satisfy after the checks and migrations, whatever its file held.
void ExpectUsable(const MixSetupRecord& record) {
    for (const Ring* ring : {&record.linkRingsA, &record.linkRingsB, &record.linkRingsC, &record.linkRingsD}) {
        for (int e = 0; e < 264; ++e) {
            int steps = 0;
            int current = e;
            // The step comes before the test, so an unlinked element finishes after exactly one
            // step.
            do {
                current = (*ring)[static_cast<std::size_t>(current)];
                // These must be ASSERTs: the value is the next index, and the step limit is what
                // ends a walk that enters a ring not containing e.
                ASSERT_TRUE(current >= 0 && current < 264) << "element " << e;
                ASSERT_LE(++steps, 264) << "element " << e << " never comes back";
            } while (current != e);
            if (steps > 1) {
                EXPECT_TRUE(HasStrip(e)) << "element " << e << " is linked but names no strip";
            }
        }
    }
    // Leaders rebuilt from the rows alone, to be compared with gangIndex afterwards.
    std::vector<int> leaderOf(500, -1);
    for (int g = 0; g < 500; ++g) {
        const auto& row = record.gangMaps[static_cast<std::size_t>(g)];
        std::set<int> listed;
        for (int m = row[static_cast<std::size_t>(g)]; m != -1; m = row[static_cast<std::size_t>(m)]) {
            ASSERT_TRUE(HasStrip(g)) << "row " << g;
            // HasStrip also rejects negative and too large values, which makes it safe for the
            // loop to index the row with m. The next check stops a list that circles without
            // touching its leader.
            ASSERT_TRUE(HasStrip(m) && m != g) << "row " << g << " member " << m;
            ASSERT_TRUE(listed.insert(m).second) << "row " << g << " repeats " << m;
            ASSERT_EQ(leaderOf[static_cast<std::size_t>(m)], -1) << m << " is in two gangs";
            leaderOf[static_cast<std::size_t>(m)] = g;
        }
        for (int i = 0; i < 500; ++i) {
            if (i != g && !listed.contains(i)) {
                ASSERT_EQ(row[static_cast<std::size_t>(i)], -1) << "row " << g;
            }
        }
    }
    for (int e = 0; e < 500; ++e) {
        ASSERT_EQ(record.gangIndex[static_cast<std::size_t>(e)], leaderOf[static_cast<std::size_t>(e)]) << e;
        int depth = 0;
        // Climbs from leader to leader. The limit of 4 matches the nesting cases above and also
        // ends the climb if gangs lead each other in a circle.
        for (int up = leaderOf[static_cast<std::size_t>(e)]; up != -1; up = leaderOf[static_cast<std::size_t>(up)]) {
            ASSERT_LE(++depth, 4) << "element " << e;
        }
    }
    for (const auto& path : record.snapshotParts) {
        for (const auto& part : path) ASSERT_LE(part[57], 57);
    }
    for (const auto& order : record.insertOrder) {
        for (std::uint8_t slot : order) ASSERT_LE(slot, 4);
    }
    for (const auto& mix : record.eightTrackMix) {
        ASSERT_TRUE(mix.level >= -8192 && mix.level <= 8192);
        ASSERT_TRUE(mix.onSwitch == 0 || mix.onSwitch == 1);
    }
    for (int s = 64; s < 72; ++s) {
        // CreateNew gives strip 64 a value of -8192 here, so even an image whose mix values were
        // not damaged reaches 0 to 48 only through the load steps.
        const std::int16_t value = record.mixValues[static_cast<std::size_t>(s)][1][0];
        ASSERT_TRUE(value >= 0 && value <= 48);
    }
}

// Damaged files of today's size: noise everywhere, or a sound record with noise sprinkled over
// its link and gang tables. Whatever they hold, the load path leaves a record every index of
// which is safe to use.
TEST(MixSetupIntegrityTest, DamagedRecordsAlwaysComeOutUsable) {
    struct Damage {
        std::string what;
        std::function<void(std::vector<std::uint8_t>&, std::mt19937&)> apply;
    };
    // Overwrites up to count bytes in from to to - 1; the same place may be hit twice. The
    // distribution includes its upper bound, hence the - 1. The inner lambda copies its numbers
    // because it runs after this call has returned.
    const auto sprinkle = [](std::size_t from, std::size_t to, int count) {
        return [=](std::vector<std::uint8_t>& image, std::mt19937& random) {
            std::uniform_int_distribution<std::size_t> where(from, to - 1);
            for (int i = 0; i < count; ++i) image[where(random)] = static_cast<std::uint8_t>(random());
        };
    };
    // Small values make walkable but tangled lists and rings, which noise alone rarely does.
    const auto smallNumbers = [](std::size_t from, std::size_t to, int count) {
        return [=](std::vector<std::uint8_t>& image, std::mt19937& random) {
            // Picks whole 16-bit entries: the 1000 bytes of a ring table give entries 0 to 499.
            // Offsets are counted from the table's start because the tables begin at odd offsets
            // such as 29359.
            std::uniform_int_distribution<std::size_t> where(0, (to - from) / 2 - 1);
            std::uniform_int_distribution<int> value(-1, 263);
            for (int i = 0; i < count; ++i) {
                const std::size_t at = from + where(random) * 2;
                const int v = value(random);
                // Low byte first, as stored: 263 becomes 07 01 and -1 becomes FF FF.
                image[at] = static_cast<std::uint8_t>(v);
                image[at + 1] = static_cast<std::uint8_t>(v >> 8);
            }
        };
    };
    const std::vector<Damage> damages = {
        {"noise everywhere",
         [](std::vector<std::uint8_t>& image, std::mt19937& random) {
             for (auto& byte : image) byte = static_cast<std::uint8_t>(random());
         }},
        {"noise on the rings", sprinkle(29359, 30359, 200)},
        {"small numbers on ring A", smallNumbers(29359, 30359, 300)},
        {"small numbers on ring D", smallNumbers(552559, 553559, 300)},
        {"noise on the gang maps", sprinkle(42359, 542359, 2000)},
        {"small numbers on the first gang rows", smallNumbers(42359, 42359 + 208 * 1000, 3000)},
        {"noise on gangIndex", sprinkle(542359, 544359, 300)},
        {"noise on snapshots and orders", [=](std::vector<std::uint8_t>& image, std::mt19937& random) {
             // The first range is the 69 * 5 * 58 = 20010 bytes of snapshot parts, the second the
             // 64 * 8 = 512 bytes of insert orders.
             sprinkle(8209, 28219, 500)(image, random);
             sprinkle(550095, 550607, 100)(image, random);
         }},
    };
    for (const Damage& damage : damages) {
        // Fixed seeds let a failing case be run again with the same damage.
        for (std::uint32_t seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE(damage.what + ", seed " + std::to_string(seed));
            std::mt19937 random(seed);
            std::vector<std::uint8_t> image = MixSetupRecord::CreateNew()->toImage();
            damage.apply(image, random);
            // Puts version 8 back, the one a new record carries, since noise over the whole image
            // would otherwise leave a random version for Migrate.
            image[0] = 8;
            image[1] = image[2] = image[3] = 0;
            auto record = MixSetupRecord::CreateNew();
            ASSERT_EQ(MixSetupRecord::ConvertFromFile(image, *record), MixSetupRecord::kSize);
            record->CheckLoaded();
            record->Migrate(record->version, true);
            ExpectUsable(*record);
        }
    }
}

}  // namespace
