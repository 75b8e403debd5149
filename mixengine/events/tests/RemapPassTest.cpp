// A whole pass moved to the current path map: the events and the engine's per-path tables
// together, or one link table at a time, each target touching only its own table.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "mixengine/events/EventEngine.h"
#include "mixengine/events/PathMap.h"

namespace korvane {
namespace {

// The process stays 0, so these tests follow paths alone and leave process renumbering out.
AutoEvent Event(int path, int frame) {
    AutoEvent event{};
    event.path = static_cast<std::int16_t>(path);
    event.frame = frame;
    return event;
}

// Section 0 loses its offsets 24 to 31 against the recorded map, and section 1 starts 8 paths
// lower with 4 more paths. Old paths 32 to 47 therefore become 24 to 39, old 24 to 31 have no
// room, and 40 to 43 are new.
PathMap Current() {
    PathMap map;
    map.sections[0] = {0, 24};
    map.sections[1] = {24, 20};
    return map.Completed(2);
}

// Recorded under {0, 32}, {32, 16}; sections 2 to 13 hold junk that the valid count leaves out.
PathMap Recorded() {
    // The map is returned without Completed, so RemapPass has to be told that 2 sections are
    // valid. If the junk counted, {7, 400} would hold path 100, which the test expects to lie
    // outside every section.
    PathMap map;
    map.sections[0] = {0, 32};
    map.sections[1] = {32, 16};
    for (int n = 2; n < PathMap::kSections; ++n) map.sections[static_cast<std::size_t>(n)] = {7, 400};
    return map;
}

TEST(RemapPassTest, EventsAndEveryPerPathTableMoveTogether) {
    auto engine = std::make_unique<CEventEngine>();
    CEventEngine& e = *engine;
    // The standard word tables hold five words a path, one for each process, so path 40, process 2
    // is word 202. The extra tables hold one word a path.
    const auto row = [](int path, int process = 0) { return static_cast<std::size_t>(path * 5 + process); };
    e.Tables().Mode.standard[row(40, 2)] = 0x2AAAA;
    e.Tables().Armed.standard[row(40)] = 0x15;
    e.Tables().Meta.extra[40] = 3;
    e.Tables().AutomationBits.extra[40] = 0x28;  // an extra entry's bits from the PC client's mix
    e.Tables().automationBitDefaults = {0xA, 0xA, 0x2A, 0x2A, 0xAA};
    // Writes the standard rows from the five defaults, one for each process. It leaves extra entry
    // 40 as set above, since 0x28 is expected at entry 32 after the move.
    e.WriteDefaultAutomationBits(e.Tables().AutomationBits);
    e.Tables().Mode.standard[row(45)] = 0x3;  // old path 45 lands on 37
    e.Tables().Armed.standard[row(100)] = 1;  // outside every valid old section: dropped
    // The 45 values of a path are nine for each of five processes, so index 10 is value 1 of
    // process 1, the pair asked of ControlDefault(1, 1) below. An extra row has 4 values.
    e.Tables().IssValues.standard[static_cast<std::size_t>(40 * 45 + 10)] = 1234;
    e.Tables().IssValues.standard[static_cast<std::size_t>(41 * 45 + 10)] = 99;
    e.Tables().IssValues.extra[static_cast<std::size_t>(40 * 4 + 1)] = 55;

    std::vector<AutoEvent> events{Event(30, 1), Event(40, 2), Event(5, 3), Event(47, 4), Event(1, 5)};
    // The count goes in as the length of the pass and comes back as the number of events kept.
    // Event 30 is offset 30 of section 0, which now has 24 paths, so it is dropped and 3 remain.
    std::int32_t count = 4;  // the fifth is beyond the pass
    PassTables tables = e.RemapTables();
    // The result reports a broken link, not success, so false is expected for a pass that moves
    // well.
    EXPECT_FALSE(CPathMapper(Current()).RemapPass(Recorded(), 2, count, events, RemapTarget::Pass, 26, false, tables));

    ASSERT_EQ(count, 3);
    EXPECT_EQ(events[0].path, 32);  // 40: offset 8 in section 1
    EXPECT_EQ(events[1].path, 5);
    EXPECT_EQ(events[2].path, 39);  // 47: offset 15
    EXPECT_EQ(e.Tables().Mode.standard[row(32, 2)], 0x2AAAAu);
    EXPECT_EQ(e.Tables().Armed.standard[row(32)], 0x15u);
    EXPECT_EQ(e.Tables().Meta.extra[32], 3u);
    EXPECT_EQ(e.Tables().AutomationBits.extra[32], 0x28u);
    // New path 40 is offset 16 of section 1, one past the 16 recorded paths, so no old row feeds
    // it and the old value must not stay behind.
    EXPECT_EQ(e.Tables().AutomationBits.extra[40], 0u) << "old entry 40 has a new number";
    EXPECT_EQ(e.Tables().AutomationBits.standard[row(41, 4)], 0xAAu) << "a path new to the map has the console's pattern";
    EXPECT_EQ(e.Tables().Mode.standard[row(37)], 0x3u);
    EXPECT_EQ(e.Tables().Mode.standard[row(40)], 0x15555u) << "old path 40 has a new number: its own row is new";
    EXPECT_EQ(e.Tables().Armed.standard[row(100)], 0u);
    EXPECT_EQ(e.Tables().Mode.standard[row(100, 4)], 0x15555u) << "outside every section: every control follows";
    EXPECT_EQ(e.Tables().IssValues.standard[static_cast<std::size_t>(32 * 45 + 10)], 1234);
    EXPECT_EQ(e.Tables().IssValues.standard[static_cast<std::size_t>(33 * 45 + 10)], 99);
    EXPECT_EQ(e.Tables().IssValues.standard[static_cast<std::size_t>(41 * 45 + 10)], e.ControlDefault(1, 1))
        << "paths new in section 1 (40 to 43) start from the defaults";
    EXPECT_EQ(e.Tables().IssValues.extra[static_cast<std::size_t>(32 * 4 + 1)], 55);
    EXPECT_EQ((std::vector<std::int16_t>(e.Tables().IssValues.extra.begin() + 41 * 4,
                                         e.Tables().IssValues.extra.begin() + 42 * 4)),
              (std::vector<std::int16_t>{0, 0, 0, 1}));
}

TEST(RemapPassTest, EachLinkTargetMovesOnlyItsTable) {
    std::vector<std::uint32_t> control(500 * 5, 0), route(500, 0);
    std::vector<std::int16_t> pointers(500);
    for (int i = 0; i < 500; ++i) pointers[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
    control[40 * 5 + 4] = 7;
    route[40] = 8;
    // Old path 30 has no room in the current map, so the entry that moves from 40 to 32 loses its
    // target and must end up pointing at itself.
    pointers[40] = 30;  // 40 -> 30 while 30 stays alone: a chain that never closes
    LinkList list;
    list.start = 40;
    list.count = 2;
    list.paths[0] = 40;
    list.paths[1] = 33;
    // Just the four link tables are set; a link target has to work with the pass's own tables left
    // empty.
    PassTables tables;
    tables.linkControl = control;
    tables.linkRoute = route;
    tables.linkPointerMap = pointers;
    tables.linkList = &list;
    // This event would become path 32 if a link target moved events, so it must still read 40 at
    // the end.
    std::vector<AutoEvent> events{Event(40, 0)};
    std::int32_t count = 1;
    const CPathMapper mapper(Current());

    // Each target runs once, because a table is read as still being in the recorded numbering. A
    // second run would take the value now at 32 for old path 32 and move it on to 24.
    EXPECT_FALSE(mapper.RemapPass(Recorded(), 2, count, events, RemapTarget::LinkControl, 26, true, tables));
    EXPECT_EQ(control[32 * 5 + 4], 7u);
    EXPECT_EQ(route[40], 8u) << "the route table waits for its own target";
    EXPECT_FALSE(mapper.RemapPass(Recorded(), 2, count, events, RemapTarget::LinkRoute, 26, true, tables));
    EXPECT_EQ(route[32], 8u);
    EXPECT_EQ(route[40], 0u);
    EXPECT_TRUE(mapper.RemapPass(Recorded(), 2, count, events, RemapTarget::LinkPointerMap, 26, true, tables))
        << "a link that lost its partner is broken";
    EXPECT_EQ(pointers[32], 32);
    EXPECT_FALSE(mapper.RemapPass(Recorded(), 2, count, events, RemapTarget::LinkList, 26, true, tables));
    EXPECT_EQ(list.start, 32);
    EXPECT_EQ(list.count, 2);
    // Old path 33 is offset 1 of section 1, so it becomes 24 + 1 = 25; both members have room and
    // the count stays 2.
    EXPECT_EQ(list.paths[1], 25);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(events[0].path, 40) << "events move only with the pass";
}

}  // namespace
}  // namespace korvane
