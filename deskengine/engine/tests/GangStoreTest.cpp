// The gang store: the index rebuilt from the gang maps, members joining and leaving with their
// offsets, clears, the reports to MixEngine and the gang maps it sends, and the path-link tables'
// rings and link gesture.

#include <gtest/gtest.h>

#include <algorithm>

#include "deskengine/engine/GangStore.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/engine/PathLinkTable.h"
#include "deskengine/engine/tests/RecordingAutomationHost.h"

namespace korvane {
namespace {

using automationtest::RecordingAutomationHost;
using automationtest::SentTag;

// The store works directly on the record, so a test can set values and maps behind its back and
// read the results there. Member order matters: record and host are built before the store, which
// is given both of them.
class GangStoreTest : public ::testing::Test {
protected:
    GangStoreTest() : record(MixSetupRecord::CreateNew()), store(*record, host, host) {
        // Every value 0, so that each test states what it relies on.
        for (auto& strip : record->mixValues)
            for (auto& section : strip) section.fill(0);
    }

    // In these tests a fader's position is the sum of parameters 0, 1 and 3: 0 is the level, 3 the
    // offset a member gets from its leader. Parameter 6 holds a leader's held offset. The
    // reference lets a test write a value without the store noticing.
    std::int16_t& V(int element, int parameter) {
        return record->mixValues[static_cast<std::size_t>(CGangStore::StripOf(element))]
                                [static_cast<std::size_t>(CGangStore::SectionOf(element))]
                                [static_cast<std::size_t>(parameter)];
    }
    // -1 means that the element is a member of no gang; a gang's top leader reads -1 too.
    int Leader(int element) const { return record->gangIndex[static_cast<std::size_t>(element)]; }
    // Gang g with the members in order, made through the store as the gang key would.
    void Gang(int g, std::initializer_list<int> members) {
        // The call toggles, so naming an element twice in the list would take it out again.
        for (int m : members) store.ToggleMember(m, g);
    }

    std::unique_ptr<MixSetupRecord> record;
    RecordingAutomationHost host;
    CGangStore store;
};

TEST_F(GangStoreTest, TheIndexFollowsEachRowsChainAndTheLeadersStateIsPassedOn) {
    // A row is a chain indexed by element: the entry at the leader's own column names the first
    // member, the entry at each member's column names the next, and -1 ends it.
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
    // A stale index entry, a stale offset and a leader whose fader stands at 250 above its held offset.
    record->gangIndex.fill(7);
    V(4, 3) = 120;
    // Position 200 + 100 + 0 = 300, less the held offset 50, gives the 250 expected in parameter 3
    // of both members. For element 4 it has to replace the stale 120 rather than add to it.
    V(3, 0) = 200;
    V(3, 1) = 100;
    V(3, 6) = 50;

    store.RebuildIndex();

    // Elements 6 and 499 are in no row, so they read -1 only if the rebuild first drops the 7s
    // filled in above. Elements 3 and 10 lead gangs but belong to none, and the looped row still
    // gives 21 and 22 their leader.
    struct Case {
        int element, leader;
    } cases[] = {{4, 3}, {5, 3}, {140, 10}, {21, 20}, {22, 20}, {31, 30}, {3, -1}, {10, -1}, {6, -1}, {499, -1}};
    for (const Case& c : cases) EXPECT_EQ(Leader(c.element), c.leader) << c.element;
    EXPECT_EQ(V(4, 3), 250) << "a member's offset is the leader's position less its held offset";
    EXPECT_EQ(V(5, 3), 250);
    EXPECT_EQ(V(140, 3), 0) << "a leader at rest gives its members no offset";
    EXPECT_TRUE(host.Marked(3, 4));
    EXPECT_TRUE(host.Marked(4, 8)) << "a small-fader member's fader is marked in change set 4";
}

TEST_F(GangStoreTest, JoiningKeepsTheMembersFaderWhereItIsAndLeavingFoldsTheOffsetBack) {
    V(2, 0) = 700;
    V(2, 1) = 200;
    V(2, 3) = 100;  // leader sum 1000: its held offset is capped at +8 dB
    V(5, 0) = -1000;

    // The leader stands at 1000 but can hold only 800, so the remaining 200 becomes the member's
    // offset at once. The member's level drops by the same 200, from -1000 to -1200, which leaves
    // its sum unchanged.
    store.ToggleMember(5, 2);

    EXPECT_EQ(V(2, 6), 800);
    EXPECT_EQ(Leader(5), 2);
    EXPECT_EQ(V(5, 3), 200) << "v = 700 + 200 + 100 - 800";
    EXPECT_EQ(V(5, 0), -1200);
    EXPECT_EQ(V(5, 0) + V(5, 1) + V(5, 3), -1000) << "the member's fader does not move";
    // The leader's held offset goes out before the member's new level, as strip, section,
    // parameter and value. Exactly two events are allowed, so the member's new offset in parameter
    // 3 is not sent under this tag.
    const std::vector<SentTag> events = host.Tags(13);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].fields, (std::vector<std::int64_t>{2, 0, 6, 800, 0}));
    EXPECT_EQ(events[1].fields, (std::vector<std::int64_t>{5, 0, 0, -1200, 0}));
    // The fields give the leader and the number of values; the values are the whole list with the
    // leader first.
    const std::vector<SentTag> maps = host.Tags(124);
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(maps[0].fields, (std::vector<std::int64_t>{2, 2}));
    EXPECT_EQ(maps[0].Int16s(), (std::vector<std::int16_t>{2, 5}));

    // The offset is still 200, so folding it back gives 32900, which does not fit in 16 bits and
    // must stop at 32767 instead of wrapping to a negative level.
    V(5, 0) = 32700;
    store.ToggleMember(5, 2);
    EXPECT_EQ(Leader(5), -1);
    EXPECT_EQ(V(5, 0), 32767) << "a member leaving folds its offset into its level, limited to +-32767";
    EXPECT_EQ(V(5, 3), 0);
    EXPECT_EQ(host.Tags(124).back().Int16s(), (std::vector<std::int16_t>{2, -1})) << "an empty gang is reported as leader, -1";
}

TEST_F(GangStoreTest, ClearingAGangGivesEveryMemberItsLevelBack) {
    Gang(1, {10, 11, 12, 13, 14});
    // 8000 + 500 = 8500 passes the limit of a clear but not the 32767 of a single member leaving,
    // so the result shows which limit was used.
    V(12, 0) = 8000;
    V(12, 3) = 500;
    store.SendGangMaps(0);  // the new gang's map sent: no row is left to send

    store.ClearGang(1);

    EXPECT_EQ(V(12, 0), 8192) << "a clear folds with the limit +-8192";
    for (int m : {10, 11, 12, 13, 14}) {
        EXPECT_EQ(Leader(m), -1) << m;
        EXPECT_EQ(V(m, 3), 0) << m;
    }
    EXPECT_TRUE(std::ranges::all_of(record->gangMaps[1], [](std::int16_t e) { return e == -1; }));
    host.Clear();
    store.SendGangMaps(0);
    const std::vector<SentTag> maps = host.Tags(121);
    ASSERT_EQ(maps.size(), 2u) << "the cleared row is sent again, then the end of the list";
    // Here an emptied row is sent as the single value -1, with the leader only in the fields. Tag
    // 124 reports the same state as the leader followed by -1.
    EXPECT_EQ(maps[0].fields, (std::vector<std::int64_t>{1, 1}));
    EXPECT_EQ(maps[0].Int16s(), (std::vector<std::int16_t>{-1}));
}

TEST_F(GangStoreTest, RefusedJoinsChangeNothing) {
    // The gangs nest as 1 > 2 > 3 > 4 > 5, with 1 at depth 0, while 20 > 21 stands apart.
    Gang(1, {2});
    Gang(2, {3});
    Gang(3, {4});
    Gang(4, {5});  // 5 is at depth 4
    Gang(20, {21});
    // Building the gangs sent reports of its own; they must go, or the check for no tags below
    // would fail.
    host.Clear();
    const auto before = record->gangMaps;

    // Depth 4 is the deepest allowed. Element 30 under 5 would be at depth 5; element 20 under 4
    // would itself fit at depth 4, but its member 21 would land at 5. Making 1 a member of 2 would
    // close a loop.
    struct Case {
        const char* what;
        int element, leader;
    } refused[] = {
        {"the leader's leader as a member", 1, 2},
        {"a member of another gang", 21, 3},
        {"a leader at depth 4", 30, 5},
        {"a gang that would nest too deep under a leader at depth 3", 20, 4},
        {"an element without a strip", 120, 1},
        {"the leader itself", 1, 1},
    };
    // All cases run on the same store, so each one relies on those before it having changed
    // nothing.
    for (const Case& c : refused) {
        store.ToggleMember(c.element, c.leader);
        EXPECT_EQ(record->gangMaps, before) << c.what;
        EXPECT_TRUE(host.tags.empty()) << c.what;
    }
    store.ToggleMember(31, 4);
    EXPECT_EQ(Leader(31), 4) << "a leader at depth 3 takes an element that leads nothing";
}

TEST_F(GangStoreTest, AChainThatLoopsEndsEveryWalk) {
    // An index that loops (as a corrupt record or a bad map could leave it).
    record->gangIndex[40] = 41;
    record->gangIndex[41] = 40;
    int top = 0;
    int depth = 0;
    // Going from leader to leader never meets -1 here, so the walk needs a limit of its own. The
    // top is not checked, because a loop has none.
    store.FindTop(40, top, depth);
    EXPECT_LE(depth, CGangStore::kRows);
    EXPECT_FALSE(store.IsInChainOf(42, 40));
    // Both outputs still hold the results of the looped walk, so the call has to write them even
    // when there is no element to start from.
    store.FindTop(-1, top, depth);
    EXPECT_EQ(top, -1);
    EXPECT_EQ(depth, 0);
}

TEST_F(GangStoreTest, GangMapReportsAndClears) {
    store.SendGangMaps(0);
    ASSERT_EQ(host.tags.size(), 1u) << "nothing dirty: only the end of the list";
    // The end of the list uses the same tag as the rows, with leader -1 and a single value 0.
    // Counts of tag 121 are therefore one more than the rows sent.
    EXPECT_EQ(host.tags[0].fields, (std::vector<std::int64_t>{-1, 1}));
    EXPECT_EQ(host.tags[0].Int16s(), (std::vector<std::int16_t>{0}));

    Gang(7, {8, 9});
    Gang(15, {16});
    // The row stays marked for sending although its gang is empty again, so that the other side
    // hears of it.
    store.ToggleMember(16, 15);  // a gang that emptied
    host.Clear();
    store.SendGangMaps(0);
    const std::vector<SentTag> maps = host.Tags(121);
    ASSERT_EQ(maps.size(), 3u);
    EXPECT_EQ(maps[0].fields, (std::vector<std::int64_t>{7, 3}));
    EXPECT_EQ(maps[0].Int16s(), (std::vector<std::int16_t>{7, 8, 9}));
    EXPECT_EQ(maps[1].fields, (std::vector<std::int64_t>{15, 1}));
    EXPECT_EQ(maps[1].Int16s(), (std::vector<std::int16_t>{-1}));
    host.Clear();
    store.SendGangMaps(0);
    EXPECT_EQ(host.Tags(121).size(), 1u) << "the rows sent are clean: only the end of the list";

    host.Clear();
    // This empties the gangs in the record as well: 8 loses its leader and 7 its members. One tag
    // 124 goes out for the whole call, not one for each row.
    store.ResendAllGangs();
    const std::vector<SentTag> cleared = host.Tags(124);
    ASSERT_EQ(cleared.size(), 1u);
    EXPECT_EQ(cleared[0].Int16s(), (std::vector<std::int16_t>{2, -1}));
    EXPECT_EQ(Leader(8), -1);
    EXPECT_FALSE(store.HasMembers(7));

    Gang(7, {8});
    host.Clear();
    store.Coalesce(7, false, false, true);
    ASSERT_EQ(host.Tags(123).size(), 1u);
    EXPECT_EQ(host.Tags(123)[0].Int16s(), (std::vector<std::int16_t>{7, -1}));
    EXPECT_FALSE(store.HasMembers(7));
}

TEST_F(GangStoreTest, GangMapsFromMixEngineAreCheckedBeforeUse) {
    Gang(50, {51, 52});
    Gang(60, {61});
    Gang(61, {62});
    const auto before = record->gangMaps;
    const auto indexBefore = record->gangIndex;
    // The loop case reaches over two levels: 60 leads 61 and 61 leads 62, so 62 cannot lead 60. An
    // empty list is refused too, and does not clear the gang.
    struct Case {
        const char* what;
        int leader;
        std::vector<std::int16_t> list;
    } refused[] = {
        {"a leader outside the rows", 500, {500, 1}},
        {"a negative leader", -1, {-1, 1}},
        {"a member outside the rows", 50, {50, 51, 500}},
        {"a negative member", 50, {50, -2}},
        {"a list that does not start with the leader", 50, {51, 52}},
        {"the leader as its own member", 50, {50, 50}},
        {"a member named twice", 50, {50, 51, 51}},
        {"the leader's leader as a member", 62, {62, 60}},
        {"an empty list", 50, {}},
        {"a list longer than the rows", 50, std::vector<std::int16_t>(501, 1)},
    };
    for (const Case& c : refused) {
        EXPECT_FALSE(store.SetGangMapFromPc(c.leader, c.list)) << c.what;
        EXPECT_EQ(record->gangMaps, before) << c.what;
        EXPECT_EQ(record->gangIndex, indexBefore) << c.what;
    }

    // The list replaces the row: 51 drops out, 52 stays and 61 moves over from gang 60. Element 61
    // keeps its own member 62, now one level below it in gang 50.
    const std::vector<std::int16_t> list{50, 52, 61};
    ASSERT_TRUE(store.SetGangMapFromPc(50, list));
    EXPECT_EQ(store.Members(50), (std::vector<int>{52, 61}));
    EXPECT_EQ(Leader(51), -1) << "a member the new list leaves out is in no gang";
    EXPECT_EQ(Leader(61), 50);
    EXPECT_FALSE(store.HasMembers(60)) << "a member taken from another gang leaves its row";
    EXPECT_EQ(Leader(62), 61);
}

// --- path-link tables -------------------------------------------------------------------------

class PathLinkTableTest : public ::testing::Test {
protected:
    // Each entry names the next element of its ring, and an element that is alone names itself.
    // The table works on this very array, so the tests can also write broken rings into it.
    PathLinkTableTest() : table(&ring, &host) { MixSetupRecord::ResetLinkRing(ring); }
    int Next(int e) const { return ring[static_cast<std::size_t>(e)]; }
    // Link keys act when they are let go. The element is the path for section 0 and the path + 132
    // for section 1.
    void Release(int path, int section = 0) { table.OnLinkKey(path, section, false); }

    MixSetupRecord::LinkRing ring{};
    CPathLinkTable table;
    RecordingAutomationHost host;
};

TEST_F(PathLinkTableTest, TheLinkGestureJoinsUnlinksAndEnds) {
    constexpr int A = 1, B = 2, C = 3;
    table.OnLinkKey(A, 0, true);
    EXPECT_EQ(table.m_nPending, -1) << "presses do nothing";
    Release(A);
    EXPECT_EQ(table.m_nPending, A);
    Release(B);
    EXPECT_EQ(Next(A), B);
    EXPECT_EQ(Next(B), A);
    // The ring was 1 > 2 > 1 and becomes 1 > 3 > 2 > 1.
    Release(C);
    EXPECT_EQ(Next(A), C) << "C goes in right after the pending element";
    EXPECT_EQ(Next(C), B);
    EXPECT_EQ(Next(B), A);
    // B is already in the pending element's ring, so the key that joined it now takes it out, and
    // its neighbours close up to 1 > 3 > 1.
    Release(B);
    EXPECT_EQ(Next(B), B) << "B leaves the ring";
    EXPECT_EQ(Next(A), C);
    EXPECT_EQ(Next(C), A);
    Release(A);
    EXPECT_EQ(table.m_nPending, -1) << "the pending element's release ends the gesture";
    EXPECT_NE(std::ranges::find(host.calls, "CopyPathModes 1/0 -> 2/0"), host.calls.end())
        << "a new member takes MixEngine's modes of the pending element";
}

// A section's link keys note the element let go last, which the links mode's select keys show
// with its ring; the fader link keys leave that to the faders' touches.
TEST_F(PathLinkTableTest, ASectionLinkKeyNotesItsElementAndAFaderLinkKeyDoesNot) {
    table.OnSectionLinkKey(4, 1, true, 4);
    EXPECT_EQ(table.LastTouched(), -1) << "presses do nothing";
    table.OnSectionLinkKey(4, 1, false, 4);
    EXPECT_EQ(table.LastTouched(), 4 + 132);
    table.OnSectionLinkKey(6, 1, false, 4);
    EXPECT_EQ(table.LastTouched(), 6 + 132);
    EXPECT_TRUE(table.IsInRing(6 + 132, 4 + 132)) << "and joins it to the pending strip";
    table.OnSectionLinkKey(70, 1, false, 4);
    EXPECT_EQ(table.LastTouched(), 6 + 132) << "a key the gesture refuses notes nothing";
    Release(9);
    EXPECT_EQ(table.LastTouched(), 6 + 132);
    table.ForgetLastTouched();
    EXPECT_EQ(table.LastTouched(), -1);
}

TEST_F(PathLinkTableTest, JoinAndLinkStates) {
    table.Join(1, 2);
    table.Join(3, 4);
    const auto before = ring;
    // Joining them would have to merge the rings 1-2 and 3-4, and the table does not do that.
    table.Join(1, 3);
    EXPECT_EQ(ring, before) << "two elements that are both in rings stay as they are";
    table.Join(-1, 5);
    EXPECT_EQ(ring, before);

    table.Join(10 + 132, 11 + 132);
    struct Case {
        // A linked element reads 4 in section 0 and 1 in section 1, and an element that is alone
        // reads 0.
        int path, section, state;
    } cases[] = {{1, 0, 4}, {10, 1, 1}, {20, 0, 0}, {20, 1, 0}};
    for (const Case& c : cases) EXPECT_EQ(table.GetLinkState(c.path, c.section), c.state) << c.path << "/" << c.section;
}

TEST_F(PathLinkTableTest, ARingThatDoesNotCloseEndsEveryWalk) {
    // 5 -> 6 -> 7 -> 6: 5 never comes back.
    ring[5] = 6;
    ring[6] = 7;
    ring[7] = 6;
    ring[8] = 900;  // outside the table: 8 is alone
    // A walk that stops only on meeting its start again would circle between 6 and 7 for ever, yet
    // 7 must still be found on the way.
    EXPECT_FALSE(table.IsInRing(5, 9));
    EXPECT_TRUE(table.IsInRing(5, 7));
    EXPECT_FALSE(table.IsLinked(8));
    // No entry points at 5, so there is no predecessor to mend; 5 must simply end up alone.
    table.Unlink(5);
    EXPECT_EQ(Next(5), 5);
    int visited = 0;
    // With 5 gone, 6 and 7 form a proper ring of two, and the element the walk starts from is
    // counted.
    table.ForEachMember(6, [&](int) { ++visited; });
    EXPECT_EQ(visited, 2);
    table.RefreshRing(5);  // must end
}

TEST_F(PathLinkTableTest, LinkKeysOfStripsWithoutAChannelPanelAreIgnored) {
    Release(65, 1);  // section 1 of an 8T strip
    Release(73);     // a reverb strip beyond the channel strips and not 64-72
    // A key that was accepted would have become the pending element, so -1 shows that both were
    // refused.
    EXPECT_EQ(table.m_nPending, -1);
    Release(66);
    EXPECT_EQ(table.m_nPending, 66);
}

}  // namespace
}  // namespace korvane
