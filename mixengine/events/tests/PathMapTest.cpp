// Path translation between two path maps: events, per-path tables, the link pointer map and its
// repair, link lists and successor tables.

#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <vector>

#include "mixengine/events/PathMap.h"

namespace korvane {
namespace {

PathMap Map(std::initializer_list<MapSection> sections, int valid = -1) {
    PathMap map;
    int n = 0;
    for (const MapSection& section : sections) map.sections[static_cast<std::size_t>(n++)] = section;
    return map.Completed(valid < 0 ? n : valid);
}

AutoEvent Event(int path, int process = 0, int frame = 0) {
    AutoEvent event{};
    event.path = static_cast<std::int16_t>(path);
    event.process = static_cast<std::uint8_t>(process);
    event.frame = frame;
    return event;
}

std::vector<std::pair<int, int>> PathsAndProcesses(std::span<const AutoEvent> events) {
    std::vector<std::pair<int, int>> out;
    for (const AutoEvent& event : events) out.emplace_back(event.path, event.process);
    return out;
}

TEST(PathMapTest, FindSectionTakesTheSectionThatHoldsThePath) {
    const PathMap map = Map({{0, 32}, {32, 0}, {32, 16}, {60, 4}});
    struct Case { int path, section, offset; };
    for (const Case& c : {Case{0, 0, 0}, Case{31, 0, 31}, Case{32, 2, 0}, Case{47, 2, 15}, Case{48, -1, -1},
                          Case{59, -1, -1}, Case{63, 3, 3}, Case{-1, -1, -1}, Case{64, -1, -1}}) {
        const PathMap::Place place = map.FindSection(c.path);
        EXPECT_EQ(place.section, c.section) << c.path;
        EXPECT_EQ(place.offset, c.offset) << c.path;
    }
}

TEST(PathMapTest, MissingSectionsContinueFromTheLastValidOne) {
    const PathMap map = Map({{0, 32}, {32, 16}}, 2);
    EXPECT_EQ(map.sections[2].start, 48);
    EXPECT_EQ(map.sections[13].start, 48);
    EXPECT_EQ(map.sections[13].count, 0);
    EXPECT_EQ(PathMap::FromBytes(map.ToBytes()), map);
    EXPECT_EQ(map.ToBytes().size(), static_cast<std::size_t>(PathMap::kBytes));
}

TEST(PathMapTest, EventsMoveSectionBySectionAndThoseWithoutRoomAreDropped) {
    const PathMap oldMap = Map({{0, 32}, {32, 16}});
    const CPathMapper mapper(Map({{0, 24}, {24, 16}}));
    // 30 has no room in the shorter section 0; 40 is offset 8 in section 1; 60 lies in no old
    // section and is taken in the section of the event before it (1: offset 28, no room); 33
    // after 5 is offset 1 in section 1; -1 (skipped by replay) stays as it is.
    std::vector<AutoEvent> events{Event(30), Event(40, 0, 1), Event(60), Event(5, 0, 2), Event(-1), Event(33, 1, 3)};
    const std::int32_t count = mapper.RemapEvents(oldMap, events, true, 30);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(PathsAndProcesses(std::span(events).first(4)),
              (std::vector<std::pair<int, int>>{{32, 0}, {5, 0}, {-1, 0}, {25, 1}}));
    EXPECT_EQ(events[0].frame, 1);
    EXPECT_EQ(events[3].frame, 3);
}

TEST(PathMapTest, APathOutsideEveryOldSectionUsesThePreviousEventsSection) {
    const PathMap oldMap = Map({{0, 8}, {100, 8}});
    const CPathMapper mapper(Map({{0, 8}, {200, 16}}));
    // 110 follows an event of section 1: offset 10 fits the new section's 16 paths.
    std::vector<AutoEvent> events{Event(101), Event(110), Event(3), Event(9)};
    ASSERT_EQ(mapper.RemapEvents(oldMap, events, true, 30), 3);
    EXPECT_EQ(PathsAndProcesses(std::span(events).first(3)),
              (std::vector<std::pair<int, int>>{{201, 0}, {210, 0}, {3, 0}}));
}

TEST(PathMapTest, ExtraProcessesFollowTheirBase) {
    // Section 1 starts at 32, section 4 at 40 with 3 extra processes.
    const PathMap oldMap = Map({{0, 32}, {32, 4}, {36, 2}, {38, 2}, {40, 3}});
    EXPECT_EQ(oldMap.ExtraBase(false), 40);  // old passes: 40 - 32 + 32
    EXPECT_EQ(oldMap.ExtraBase(true), 14);
    // The current map moves section 4 by 2 paths: extra base 16.
    const CPathMapper mapper(Map({{0, 32}, {32, 4}, {36, 2}, {38, 4}, {42, 3}}));
    struct Case { bool newStyle; int version, process, expected; };
    for (const Case& c : {Case{false, 25, 40, 16}, Case{false, 25, 42, 18}, Case{false, 25, 43, 43},
                          Case{false, 26, 14, 16}, Case{true, 20, 16, 18}, Case{true, 20, 4, 4},
                          Case{true, 20, 17, 17}}) {
        std::vector<AutoEvent> events{Event(3, c.process)};
        ASSERT_EQ(mapper.RemapEvents(oldMap, events, c.newStyle, c.version), 1);
        EXPECT_EQ(events[0].process, c.expected) << c.process << " version " << c.version;
    }
}

TEST(PathMapTest, AnExtraProcessThatWouldLeaveTheByteRangeIsDropped) {
    const PathMap oldMap = Map({{0, 8}, {8, 0}, {8, 0}, {8, 0}, {8, 2}});  // extra base 6
    const CPathMapper mapper(Map({{0, 8}, {8, 0}, {8, 0}, {8, 0}, {300, 2}}));  // extra base 298
    std::vector<AutoEvent> events{Event(1, 6), Event(2, 3)};
    ASSERT_EQ(mapper.RemapEvents(oldMap, events, true, 30), 1);
    EXPECT_EQ(events[0].path, 2);
}

TEST(PathMapTest, WordRowsMoveAndRowsWithoutAnOldPathHoldTheFill) {
    const PathMap oldMap = Map({{0, 4}, {4, 4}});
    const CPathMapper mapper(Map({{0, 2}, {2, 6}}));
    std::vector<std::uint32_t> table(500 * 2, 0);
    for (std::uint32_t path = 0; path < 8; ++path) table[path * 2] = table[path * 2 + 1] = 100 + path;
    table[499 * 2] = 7;  // outside every section
    mapper.RemapWordTable(oldMap, table, 2, 0x15555);
    const std::vector<std::uint32_t> expected{100, 101, 104, 105, 106, 107, 0x15555, 0x15555, 0x15555};
    for (std::size_t path = 0; path < expected.size(); ++path) {
        EXPECT_EQ(table[path * 2], expected[path]) << path;
        EXPECT_EQ(table[path * 2 + 1], expected[path]) << path;
    }
    EXPECT_EQ(table[499 * 2], 0x15555u);
}

TEST(PathMapTest, ValueRowsNewInASectionTakeTheDefaults) {
    const PathMap oldMap = Map({{0, 2}, {2, 1}});
    const CPathMapper mapper(Map({{0, 2}, {2, 3}}));
    std::vector<std::int16_t> table(500 * 4, 9);
    for (std::int16_t path = 0; path < 3; ++path)
        for (int v = 0; v < 4; ++v) table[static_cast<std::size_t>(path * 4 + v)] = static_cast<std::int16_t>(path * 10 + v);
    const std::vector<std::int16_t> defaults{0, 0, 0, 1};
    mapper.RemapValueRows(oldMap, table, defaults, 1, 4);
    EXPECT_EQ(std::vector<std::int16_t>(table.begin(), table.begin() + 24),
              (std::vector<std::int16_t>{0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0}));
}

TEST(PathMapTest, RowsOfAMapThatPointsOutsideTheTablesAreNeverWritten) {
    const PathMap oldMap = Map({{490, 20}, {-20, 10}});
    const CPathMapper mapper(Map({{495, 20}, {-5, 10}}));
    std::vector<std::uint32_t> words(500, 1);
    std::vector<std::int16_t> values(500 * 2, 1);
    const std::vector<std::int16_t> defaults{5, 5};
    for (std::size_t row = 0; row < 500; ++row) words[row] = static_cast<std::uint32_t>(row);
    mapper.RemapWordTable(oldMap, words, 1, 0xFFFF);
    mapper.RemapValueRows(oldMap, values, defaults, 1, 2);
    // Section 0 moves 490..494 to 495..499 and no further; section 1 would read rows below 0.
    EXPECT_EQ(words[495], 490u);
    EXPECT_EQ(words[499], 494u);
    EXPECT_EQ(words[0], 0xFFFFu);
    EXPECT_EQ(values[0], 0);
    std::vector<AutoEvent> events{Event(490), Event(499), Event(495)};
    ASSERT_EQ(mapper.RemapEvents(oldMap, events, true, 30), 1);
    EXPECT_EQ(events[0].path, 495);
}

TEST(PathMapTest, SectionsSpanningTheWholeNumberRangeWalkOnlyTheTablesRows) {
    // A map from outside may hold any 32-bit start and count: the tables are moved in the time
    // their 500 rows take, not in the time of 2^31 offsets a section.
    PathMap wide;
    for (MapSection& section : wide.sections) section = {-1000, INT32_MAX};
    const CPathMapper mapper(wide);
    std::vector<std::uint32_t> words(500, 1);
    std::vector<std::int16_t> values(500 * 2, 1);
    const std::vector<std::int16_t> defaults{5, 6};
    mapper.RemapWordTable(Map({{0, 500}}), words, 1, 0xFFFF);
    mapper.RemapValueRows(Map({{0, 500}}), values, defaults, 1, 2);
    EXPECT_EQ(words[0], 0xFFFFu);  // row 0 of the old map lands below the table
    EXPECT_EQ(values[0], 5);       // every row of the table is new in section 0: its defaults
    EXPECT_EQ(values[999], 6);
    std::array<std::int16_t, 500> links;
    std::iota(links.begin(), links.end(), std::int16_t{0});
    EXPECT_FALSE(CPathMapper(wide).RemapLinkPointerMap(wide, links));
}

TEST(PathMapTest, RepairPermutationBreaksOnlyChainsThatDoNotClose) {
    struct Case { std::vector<std::int16_t> entries; int n; std::vector<std::int16_t> repaired; bool broken; };
    const std::vector<Case> cases{
        {{1, 2, 0, 3}, 4, {1, 2, 0, 3}, false},
        {{1, 5, 2}, 3, {0, 1, 2}, true},
        {{1, 2, 2, 4, 3}, 5, {0, 1, 2, 4, 3}, true},       // fixed point inside the chain
        {{1, 0, 0, 3}, 4, {0, 1, 2, 3}, true},             // 2 runs into the cycle 0-1
        {{-1, 1}, 2, {0, 1}, true},
        {{1, 0, 7}, 2, {1, 0, 7}, false},                  // only the first n entries are looked at
    };
    for (const Case& c : cases) {
        std::vector<std::int16_t> entries = c.entries;
        EXPECT_EQ(CPathMapper::RepairPermutation(entries, c.n), c.broken);
        EXPECT_EQ(entries, c.repaired);
    }
}

TEST(PathMapTest, ACycleThroughAllTwoThousandEntriesIsTooLong) {
    auto cycle = [](int length) {
        std::vector<std::int16_t> entries(2000);
        std::iota(entries.begin(), entries.end(), std::int16_t{0});
        for (int i = 0; i < length; ++i) entries[static_cast<std::size_t>(i)] = static_cast<std::int16_t>((i + 1) % length);
        return entries;
    };
    std::vector<std::int16_t> full = cycle(2000);
    EXPECT_TRUE(CPathMapper::RepairPermutation(full, 2000));
    EXPECT_EQ(full[0], 0);
    EXPECT_EQ(full[1999], 1999);
    std::vector<std::int16_t> shorter = cycle(1999);
    EXPECT_FALSE(CPathMapper::RepairPermutation(shorter, 5000));
    EXPECT_EQ(shorter, cycle(1999));
}

TEST(PathMapTest, LinkPointerMapMovesItsEntriesAndRepairsTheFaders) {
    const PathMap oldMap = Map({{0, 4}, {4, 4}});
    const CPathMapper mapper(Map({{0, 4}, {10, 2}}));
    std::array<std::int16_t, 500> map;
    std::iota(map.begin(), map.end(), std::int16_t{0});
    map[0] = 4, map[4] = 0;  // a pair across the sections: 4 becomes 10
    map[1] = 7, map[7] = 1;  // 7 has no room in the new section 1
    map[300] = 301;          // beyond the faders and beyond every section: becomes itself
    EXPECT_TRUE(mapper.RemapLinkPointerMap(oldMap, map));
    EXPECT_EQ(map[0], 10);
    EXPECT_EQ(map[10], 0);
    EXPECT_EQ(map[1], 1);  // its partner is gone, so the link is broken
    EXPECT_EQ(map[300], 300);
    EXPECT_EQ(map[2], 2);
}

TEST(PathMapTest, LinkListsMoveAndLoseMembersWithoutRoom) {
    const PathMap oldMap = Map({{0, 4}, {4, 4}});
    const CPathMapper mapper(Map({{0, 4}, {10, 2}}));
    LinkList list;
    list.start = 4;
    list.count = 4;
    list.paths = {};
    list.paths[0] = 4, list.paths[1] = 2, list.paths[2] = 7, list.paths[3] = 5;
    mapper.RemapLinkList(oldMap, list);
    EXPECT_EQ(list.start, 10);
    ASSERT_EQ(list.count, 3);
    EXPECT_EQ(list.paths[0], 10);
    EXPECT_EQ(list.paths[1], 2);
    EXPECT_EQ(list.paths[2], 11);

    list.start = 7;  // no room for the start: the list is emptied
    mapper.RemapLinkList(oldMap, list);
    EXPECT_EQ(list.count, 0);
}

TEST(PathMapTest, ListsAndSuccessorTablesGoBothWays) {
    LinkList list;
    list.count = 3;
    list.paths[0] = 5, list.paths[1] = 9, list.paths[2] = 2;
    std::array<std::int16_t, 500> next;
    std::vector<std::int16_t> values(500, 0);
    BuildNextTable(next, values, 77, list);
    EXPECT_EQ(next[5], 9);
    EXPECT_EQ(next[9], 2);
    EXPECT_EQ(next[2], -1);
    EXPECT_EQ(values[5], 0);
    EXPECT_EQ(values[9], 77);
    EXPECT_EQ(values[2], 77);

    LinkList rebuilt;
    EXPECT_TRUE(BuildLinkList(5, rebuilt, next));
    ASSERT_EQ(rebuilt.count, 3);
    EXPECT_EQ(rebuilt.paths[2], 2);
    EXPECT_FALSE(BuildLinkList(2, rebuilt, next));
    EXPECT_EQ(rebuilt.count, 0);

    next[2] = 5;  // a loop in the table ends at the list's size, not never
    EXPECT_TRUE(BuildLinkList(5, rebuilt, next));
    EXPECT_EQ(rebuilt.count, LinkList::kMaxPaths);
}

}  // namespace
}  // namespace korvane
