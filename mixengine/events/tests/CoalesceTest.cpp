// Folding a trim into its level (with and without ramps around the trim window) and a gang
// master into its members, over the whole replay pass.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mixengine/events/EventEngine.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

// A cut-down event for comparing passes: previous value, kind and the remaining fields of
// AutoEvent are left out, so a test that compares Ev lists says nothing about those.
struct Ev {
    std::int32_t frame;
    int path;
    int process;
    int control;
    int value;
    bool operator==(const Ev&) const = default;
};

// Lets gtest print a differing list as readable events instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Ev& e) {
    return out << "{f" << e.frame << " path" << e.path << " p" << e.process << " c" << e.control << " = " << e.value
               << "}";
}

// Pass lays events into the replay buffer, the test calls CoalesceTrim or CoalesceGang, and
// Replayed reads the rewritten pass back for comparison. Notices collect in posting order, and
// masks, indexed by path with one bit per process, select what a trim fold touches.
class CoalesceTest : public ::testing::Test {
protected:
    CoalesceTest() {
        m_Engine.InitEngineState();
        m_Engine.Paths().pathCount = 500;
        m_Engine.SetNoticePoster([this](std::string_view message, int value) {
            notices.push_back(std::string(message) + "=" + std::to_string(value));
        });
    }

    // Writes straight into the buffer without any sorting, so the events must be given in frame
    // order. Previous is set to 0 throughout; the folds under test get their levels from the
    // values themselves.
    void Pass(const std::vector<Ev>& events) {
        CEventStore& store = m_Engine.Store();
        for (std::size_t i = 0; i < events.size(); ++i) {
            const Ev& e = events[i];
            store.ReplayBuffer()[i] = {static_cast<std::uint8_t>(e.process), static_cast<std::uint8_t>(e.control),
                                       static_cast<std::int16_t>(e.value), static_cast<std::int16_t>(e.path), 0,
                                       e.frame, 1, 0, 0};
        }
        store.replayLength = static_cast<std::int32_t>(events.size());
        // The positions and the current frame start away from zero on purpose: ExpectPassRewritten
        // checks for zeros, which would prove nothing if they had been zero before the fold.
        store.replayPosition = 2;
        store.recordPosition = store.recordLength = 3;
        m_Engine.Run().currentFrame = 50;
    }

    // Reads only up to replayLength, so events that a shorter rewritten pass leaves behind in the
    // buffer do not show up.
    std::vector<Ev> Replayed() {
        const CEventStore& store = m_Engine.Store();
        std::vector<Ev> out;
        for (std::int32_t i = 0; i < store.replayLength; ++i) {
            const AutoEvent& e = store.ReplayBuffer()[i];
            out.push_back({e.frame, e.path, e.process, e.control, e.value});
        }
        return out;
    }

    // Equal frames are allowed, since several controls may move in one frame; only a step
    // backwards fails.
    void ExpectOrdered(const std::vector<Ev>& events) {
        for (std::size_t i = 1; i < events.size(); ++i)
            EXPECT_LE(events[i - 1].frame, events[i].frame) << "event " << i << " comes before its predecessor";
    }

    // A finished fold must rewind both positions, empty the record side and announce both record
    // flags, in exactly this order. A fold that posts anything more fails here too.
    void ExpectPassRewritten() {
        const CEventStore& store = m_Engine.Store();
        EXPECT_EQ(store.replayPosition, 0);
        EXPECT_EQ(store.recordPosition, 0);
        EXPECT_EQ(store.recordLength, 0);
        EXPECT_EQ(m_Engine.Run().currentFrame, 0);
        EXPECT_EQ(notices, (std::vector<std::string>{"SetRecordActive=1", "SetRecordActiveAfterKeep=1"}));
    }

    // Dereferences the pointer from Value unchecked, so the address must lie inside the tables.
    std::int16_t& Console(int path, int process, int control) {
        return *m_Engine.Value(m_Engine.Tables().ConsoleValues, path, process, control);
    }

    testkit::ScopedSuite m_Suite;
    CEventEngine m_Engine;
    std::vector<std::string> notices;
    std::array<std::uint32_t, CEventEngine::kPaths> masks{};
};

// The trim in force is added to the level at the same path: -1000 + 100 gives -900 at frame 0. At
// frame 20 the new level and the new trim end up in one event, -500 + 200 = -300, with no
// intermediate -400. The switch on path 3 and the level on path 4 pass through unchanged.
TEST_F(CoalesceTest, ATrimIsFoldedIntoItsLevelFrameByFrame) {
    masks[3] = 1;  // path 3, process 0
    Pass({{0, 3, 0, 0, -1000},
          {0, 3, 0, 1, 100},
          {10, 8, 2, 3, 5},
          {20, 3, 0, 0, -500},
          {20, 3, 0, 1, 200},
          {30, 3, 0, 2, 0},
          {30, 4, 0, 0, -10}});
    // The console holds its own level and trim, apart from the pass, and is folded separately:
    // -400 + 50 = -350, after which the trim stands at 0 so that it does not count twice.
    Console(3, 0, 0) = -400;
    Console(3, 0, 1) = 50;
    bool withRamps = false;
    ASSERT_TRUE(m_Engine.CoalesceTrim(masks, 1, withRamps));
    EXPECT_EQ(Replayed(), (std::vector<Ev>{{0, 3, 0, 0, -900},
                                           {10, 8, 2, 3, 5},
                                           {20, 3, 0, 0, -300},
                                           {30, 3, 0, 2, 0},
                                           {30, 4, 0, 0, -10}}));
    ExpectPassRewritten();
    EXPECT_EQ(Console(3, 0, 0), -350) << "the console's trim goes into its level";
    EXPECT_EQ(Console(3, 0, 1), 0);
    EXPECT_TRUE(m_Engine.Run().coalesceDone);
    EXPECT_EQ(m_Engine.Counts().workingValueResets, 1u);
}

// A trim of 80 over a ramp of 8 frames moves by 10 a frame. Leading in, frame 93 has 10, frame 97
// has 50 and frame 100 the full 80; leading out, 201 has 70, 205 has 30 and 208 has 0. The ramps
// therefore lie outside the window 100 to 200, and their last steps land exactly on the full trim
// and on the plain level.
TEST_F(CoalesceTest, RampsLeadTheTrimInAndOutAndEndOnTheLevel) {
    masks[3] = 1;
    m_Engine.SetTrimWindow(100, 200, 8, 8);
    // The pass has no trim event, so the trim to apply comes from the console.
    Console(3, 0, 1) = 80;
    // The events of path 9 lie inside and behind the window, which shows that the added ramp
    // events are merged in frame order and not appended.
    Pass({{0, 3, 0, 0, -1000}, {150, 9, 3, 0, 1}, {300, 9, 3, 0, 2}});
    bool withRamps = true;
    ASSERT_TRUE(m_Engine.CoalesceTrim(masks, 1, withRamps));
    const std::vector<Ev> out = Replayed();
    EXPECT_EQ(out, (std::vector<Ev>{{0, 3, 0, 0, -1000},
                                    {93, 3, 0, 0, -990},
                                    {97, 3, 0, 0, -950},
                                    {100, 3, 0, 0, -920},
                                    {150, 9, 3, 0, 1},
                                    {201, 3, 0, 0, -930},
                                    {205, 3, 0, 0, -970},
                                    {208, 3, 0, 0, -1000},
                                    {300, 9, 3, 0, 2}}));
    ExpectOrdered(out);
    // The flag is passed by reference and comes back cleared once the ramps are written.
    EXPECT_FALSE(withRamps);
}

// With no ramp the level jumps at the window's own frames: -100 + 30 = -70 at 40 and back to -100
// at 60. The event at 80 lies behind the window and keeps its value.
TEST_F(CoalesceTest, ARampInOfNoLengthAppliesTheWholeTrimFromThePunchIn) {
    masks[6] = 1;
    m_Engine.SetTrimWindow(40, 60, 0, 0);
    Console(6, 0, 1) = 30;
    Pass({{0, 6, 0, 0, -100}, {80, 6, 0, 0, -200}});
    bool withRamps = true;
    ASSERT_TRUE(m_Engine.CoalesceTrim(masks, 1, withRamps));
    EXPECT_EQ(Replayed(), (std::vector<Ev>{{0, 6, 0, 0, -100}, {40, 6, 0, 0, -70}, {60, 6, 0, 0, -100},
                                           {80, 6, 0, 0, -200}}));
}

TEST_F(CoalesceTest, AWindowFromBeyondTheTimelineIsKeptOnIt) {
    masks[6] = 1;
    // The window end plus the second ramp length is 4200000000, beyond a 32-bit signed integer,
    // and the other length is negative. The frames must be limited before such sums wrap round, or
    // the new events would land at negative frames and break the order.
    m_Engine.SetTrimWindow(2000000000, 2100000000, -5, 2100000000);
    Console(6, 0, 1) = 10;
    Pass({{0, 6, 0, 0, -100}});
    bool withRamps = true;
    ASSERT_TRUE(m_Engine.CoalesceTrim(masks, 1, withRamps));
    const std::vector<Ev> out = Replayed();
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back().frame, kLastFrame);
    ExpectOrdered(out);
}

// Both folds rewrite the replay buffer a running pass reads from, so they refuse, leave the events
// in place and post nothing.
TEST_F(CoalesceTest, NothingIsFoldedWhileAPassRuns) {
    masks[3] = 1;
    Pass({{0, 3, 0, 0, -1000}, {0, 3, 0, 1, 100}});
    m_Engine.Run().running = true;
    bool withRamps = false;
    EXPECT_FALSE(m_Engine.CoalesceTrim(masks, 1, withRamps));
    EXPECT_FALSE(m_Engine.CoalesceGang(0, std::vector<int>{5}, false));
    EXPECT_EQ(Replayed().size(), 2u);
    EXPECT_TRUE(notices.empty());
}

// The master's level is added to the members: -2000 - 1000 = -3000 for member 5 and -2500 - 1000 =
// -3500 for member 134. Its move to -800 at frame 40 becomes -2800 at 41 and -3300 at 42; the
// delays 1 and 2 agree with the member numbers mod 4. Frame 0 is not spread. The master is left
// with a single level of 0, so its offset is not applied twice.
TEST_F(CoalesceTest, AGangMasterIsFoldedIntoItsMembersSpreadOverATimecodeFrame) {
    // Master fader 0 (path 0, process 0); members 5 (path 5) and 134 (path 2, process 1).
    *m_Engine.Word(m_Engine.Tables().Armed, 0, 0) = 0x11;  // level and switch armed
    *m_Engine.Word(m_Engine.Tables().Armed, 5, 0) = 0x01;
    Console(2, 1, 0) = -2500;  // member 134 is not armed: its level comes from the console
    Pass({{0, 0, 0, 0, -1000},
          {0, 5, 0, 0, -2000},
          {0, 2, 1, 0, -3000},
          {40, 0, 0, 0, -800},
          {41, 9, 3, 1, 7},
          {44, 0, 0, 2, 0}});
    const std::vector<int> members{5, 134, 999, -1, 0};  // out-of-range numbers and the master are left out
    ASSERT_TRUE(m_Engine.CoalesceGang(0, members, false));
    const std::vector<Ev> out = Replayed();
    EXPECT_EQ(out, (std::vector<Ev>{{0, 0, 0, 0, 0},
                                    {0, 5, 0, 0, -3000},
                                    {0, 2, 1, 0, -3500},
                                    {41, 9, 3, 1, 7},
                                    {41, 5, 0, 0, -2800},
                                    {42, 2, 1, 0, -3300},
                                    {45, 5, 0, 2, 0},
                                    {46, 2, 1, 2, 0}}));
    ExpectOrdered(out);
    ExpectPassRewritten();
    // Member 5 had only its level armed and gains the switch field from the master. Member 134 had
    // nothing armed and ends with all three fields of its word set.
    EXPECT_EQ(CEventEngine::Field(*m_Engine.Word(m_Engine.Tables().Armed, 5, 0), 2), 3) << "the master's switch arming";
    EXPECT_EQ(*m_Engine.Word(m_Engine.Tables().Armed, 2, 1), 0x3Fu);
    EXPECT_EQ(*m_Engine.Value(m_Engine.Tables().IssValues, 0, 0, 6), 0);
    EXPECT_TRUE(m_Engine.Paths().startChanged[0]);
    EXPECT_TRUE(m_Engine.Run().faderOffsetRefresh);
}

// A kept master leaves its own events in place while the member still takes the sum: -2000 - 900 =
// -2900 and -2000 - 700 = -2700. Member 4 has no delay, yet its first move is written at 23,
// because output already written up to that frame must stay in order.
TEST_F(CoalesceTest, AKeptMasterKeepsItsMovesAndMembersNeverGoBehindWrittenEvents) {
    *m_Engine.Word(m_Engine.Tables().Armed, 0, 0) = 0x01;
    *m_Engine.Word(m_Engine.Tables().Armed, 4, 0) = 0x01;
    Pass({{0, 0, 0, 0, -1000}, {0, 4, 0, 0, -2000}, {20, 0, 0, 0, -900}, {23, 7, 2, 0, 1}, {24, 0, 0, 0, -700}});
    ASSERT_TRUE(m_Engine.CoalesceGang(0, std::vector<int>{4}, true));
    const std::vector<Ev> out = Replayed();
    EXPECT_EQ(out, (std::vector<Ev>{{0, 0, 0, 0, -1000},
                                    {0, 4, 0, 0, -3000},
                                    {20, 0, 0, 0, -900},
                                    {23, 7, 2, 0, 1},
                                    {23, 4, 0, 0, -2900},  // due at 20 + 0, after the event at 23
                                    {24, 0, 0, 0, -700},
                                    {24, 4, 0, 0, -2700}}));
    ExpectOrdered(out);
    // The refresh is asked for when the master was reset to 0, as in the test above, and not when
    // it keeps its moves.
    EXPECT_FALSE(m_Engine.Run().faderOffsetRefresh);
}

}  // namespace
}  // namespace korvane
