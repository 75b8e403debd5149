// The mode update of a path's controls: the start state held with preference 58, writing and
// touch-writing with their takeovers and directions, following the pass; the control masks.

#include <gtest/gtest.h>

#include "mixengine/events/EventEngine.h"
#include "mixengine/events/tests/TraceLines.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

// Path 7 files its takeovers and directions under list 3, as 7 mod 4 is 3.
constexpr int kPath = 7;
// A control owns two bits of a word, control c starting at bit 2c, so a mask has to cover both
// bits of the controls it selects.
constexpr std::uint32_t kLevelAndTrim = 0x0F;  // controls 0 and 1 of a fader
constexpr std::uint32_t kSwitch = 0x30;        // control 2

// Tests set up preferences, partition state and words, call Update, and then read the two-bit
// fields, values and queues back. The engine starts stopped here; a test that needs a pass sets
// running itself.
class ControlModesTest : public ::testing::Test {
protected:
    ControlModesTest() {
        m_Engine.InitEngineState();
        m_Engine.Paths().pathCount = 500;
        // Partition 1 and not 0, so that a change booked on the default partition by mistake would
        // be noticed.
        m_Engine.Paths().pathPartition[kPath] = 1;
    }

    int Field(CEventEngine::WordTable& table, int control, int process = 0) {
        return CEventEngine::Field(*m_Engine.Word(table, kPath, process), control);
    }
    std::int16_t& Val(CEventEngine::ValueTable& table, int control, int process = 0) {
        return *m_Engine.Value(table, kPath, process, control);
    }
    // Takes the continuous mask from the engine for the same process, since the update treats
    // continuous controls and switches differently when they stop writing.
    void Update(int mode, std::uint32_t mask, bool flag = false, int process = 0) {
        m_Engine.UpdatePathControlModes(mode, kPath, process, mask, m_Engine.ContinuousMask(process), flag);
    }
    // A control written to in a pass that has moved off its replay value.
    void Writing(int control, std::int16_t console, std::int16_t replay) {
        // Field value 2 in Mode means writing. Whether the control counts as moved depends on the
        // two values below differing, so passing equal ones sets up a control that is back on its
        // replay value.
        CEventEngine::SetField(*m_Engine.Word(m_Engine.Tables().Mode, kPath, 0), control, 2);
        CEventEngine::SetField(*m_Engine.Word(m_Engine.Tables().Changed, kPath, 0), control, 2);
        Val(m_Engine.Tables().ConsoleValues, control) = console;
        Val(m_Engine.Tables().ReplayValues, control) = replay;
    }

    testkit::ScopedSuite m_Suite;
    CEventEngine m_Engine;
};

// Two bits per control: 0x3F is three controls, 0x3FF five, 0xFF four and 0x3FFFF nine. A
// continuous mask of 0x3C picks controls 1 and 2 of an extra process, and 0 means that the process
// has switches only.
TEST_F(ControlModesTest, ControlMasksPerProcess) {
    struct Case {
        int process;
        std::uint32_t automatable;
        std::uint32_t continuous;
    };
    // Two extra processes make 6 and 7 valid; 8 is the first one outside and gets empty masks.
    m_Engine.Paths().extraCount = 2;
    const Case cases[] = {{0, 0x3F, 0x0F},      {1, 0x3F, 0x0F},  {2, 0x3FFFF, 0}, {3, 0x3FFFF, 0},
                          {4, 0x3FF, 0xFF},     {6, 0xFF, 0x3C},  {7, 0xFF, 0x3C}, {8, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(m_Engine.AutomatableMask(c.process), c.automatable) << "process " << c.process;
        EXPECT_EQ(m_Engine.ContinuousMask(c.process), c.continuous) << "process " << c.process;
    }
}

// Holding two controls raises the partition's count by two, and releasing them brings it back to 0
// and clears the pending flag. The count must follow the armed controls exactly, so repeating the
// same mode may not count them again.
TEST_F(ControlModesTest, AModeHoldsTheConsoleValuesAsTheStartStateAndModeZeroReleasesThem) {
    Val(m_Engine.Tables().ConsoleValues, 0) = -300;
    Val(m_Engine.Tables().ConsoleValues, 1) = 12;
    // The preference is left as InitEngineState sets it, so this also relies on holding being
    // switched on by default.
    Update(2, kLevelAndTrim);
    EXPECT_EQ(m_Engine.Partitions().IssCount[1], 2);
    EXPECT_TRUE(m_Engine.Partitions().IssPending[1]);
    EXPECT_EQ(m_Engine.Partitions().IssCount[0], 0) << "only the path's partition";
    for (int control : {0, 1}) {
        EXPECT_EQ(Field(m_Engine.Tables().Armed, control), 3);
        // Only the low bit of the field says that a start value is held, hence the mask with 1.
        EXPECT_EQ(Field(m_Engine.Tables().IssValid, control) & 1, 1);
        EXPECT_EQ(Field(m_Engine.Tables().Changed, control), 0);
        // Replay, recorded and start value all take the console's value, so the held control shows
        // no difference in any table, in line with its Changed field of 0.
        for (CEventEngine::ValueTable* table :
             {&m_Engine.Tables().ReplayValues, &m_Engine.Tables().RecordedValues, &m_Engine.Tables().IssValues})
            EXPECT_EQ(Val(*table, control), Val(m_Engine.Tables().ConsoleValues, control));
    }
    EXPECT_EQ(Field(m_Engine.Tables().Armed, 2), 0) << "outside the mask";
    EXPECT_TRUE(m_Engine.Paths().startChanged[kPath]);
    EXPECT_FALSE(m_Engine.Run().recordActive) << "stopped: nothing posted";

    Update(2, kLevelAndTrim);
    EXPECT_EQ(m_Engine.Partitions().IssCount[1], 2) << "an armed control is held once";

    Update(0, kLevelAndTrim);
    EXPECT_EQ(m_Engine.Partitions().IssCount[1], 0);
    EXPECT_FALSE(m_Engine.Partitions().IssPending[1]);
    EXPECT_EQ(Field(m_Engine.Tables().Armed, 0), 0);
    EXPECT_EQ(Field(m_Engine.Tables().IssValid, 0) & 1, 0);
}

// Three conditions are checked in turn: the preference switches the step off entirely, a running
// pass still allows holding but not releasing, and a release may not drive the count negative.
TEST_F(ControlModesTest, TheStartStepFollowsPreferenceAndTransport) {
    m_Engine.Prefs()[CEventEngine::kPrefIssOnModeChange] = 0;
    Update(2, kLevelAndTrim);
    EXPECT_EQ(m_Engine.Partitions().IssCount[1], 0) << "preference off";
    EXPECT_EQ(Field(m_Engine.Tables().Armed, 0), 0);

    m_Engine.Prefs()[CEventEngine::kPrefIssOnModeChange] = 1;
    m_Engine.Run().running = true;
    // Mode 1 holds a start value just as mode 2 does; it is mode 0 that releases.
    Update(1, kSwitch);
    EXPECT_EQ(m_Engine.Partitions().IssCount[1], 1);
    EXPECT_TRUE(m_Engine.Run().recordActive) << "a start value taken while running makes an automation mix";
    Update(0, kSwitch);
    EXPECT_EQ(m_Engine.Partitions().IssCount[1], 1) << "not released while running";

    // A count that would go below zero stays and is traced.
    enginetest::TraceLines trace;
    m_Engine.Run().running = false;
    // The switch is still armed from the step above, so forcing the count to 0 makes the coming
    // release want -1.
    m_Engine.Partitions().IssCount[1] = 0;
    Update(0, kSwitch);
    EXPECT_EQ(m_Engine.Partitions().IssCount[1], 0);
    EXPECT_TRUE(trace.Contains("OOOPS - ISS QUEUE ATTEMPED TO GO BELOW ZERO"));
}

// The Mode field depends on the mode alone in these cases, while TouchNotMode copies the
// partition's marker and Touch is cleared. Mode 2 with a marker is left out of the table because
// it takes the touch-writing path, which the next tests cover.
TEST_F(ControlModesTest, WithoutAWriteMarkerTheModeTakesItsPattern) {
    m_Engine.Prefs()[CEventEngine::kPrefIssOnModeChange] = 0;
    struct Case {
        int mode;
        int marker;
        int field;
    };
    // Mode 0 follows the pass (1), mode 2 writes (2), every other mode neither (0).
    const Case cases[] = {{0, 0, 1}, {2, 0, 2}, {1, 0, 0}, {5, 0, 0}, {0, 2, 1}, {1, 1, 0}};
    for (const Case& c : cases) {
        m_Engine.Partitions().writeMarker[1] = static_cast<std::uint8_t>(c.marker);
        *m_Engine.Word(m_Engine.Tables().Touch, kPath, 0) = 0x2A;  // every high bit
        // Only control 2 is in the mask: its Touch field falls from 2 to 0, while control 0 must
        // keep its 2.
        Update(c.mode, kSwitch);
        EXPECT_EQ(Field(m_Engine.Tables().Mode, 2), c.field) << "mode " << c.mode;
        EXPECT_EQ(Field(m_Engine.Tables().Touch, 2), 0) << "mode " << c.mode;
        EXPECT_EQ(Field(m_Engine.Tables().TouchNotMode, 2), c.marker) << "mode " << c.mode;
        EXPECT_EQ(Field(m_Engine.Tables().Touch, 0), 2) << "outside the mask";
    }
}

// No control is touched, so all three writes have to end. The level differs from its replay value
// and the switch too, so both queue a takeover and keep writing until it is done; the trim at 5
// and 5 has nothing to bridge and stops immediately.
TEST_F(ControlModesTest, TouchWritingReleasesUntouchedControlsThroughATakeover) {
    m_Engine.Prefs()[CEventEngine::kPrefIssOnModeChange] = 0;
    m_Engine.Partitions().writeMarker[1] = 2;
    m_Engine.Partitions().takeoverTime[1] = 40;
    m_Engine.Run().running = true;
    Writing(0, -200, -100);  // continuous, moved: takeover of the partition's time
    Writing(1, 5, 5);        // back on its replay value: stops at once
    Writing(2, 0, 1);        // a switch: takeover of 2 frames
    Update(2, 0x3F);

    EXPECT_EQ(Field(m_Engine.Tables().Mode, 0), 2) << "still writing while it takes over";
    EXPECT_EQ(Field(m_Engine.Tables().Mode, 1), 0);
    EXPECT_EQ(Field(m_Engine.Tables().Mode, 2), 2);
    // Field value 2 is the ready bit without the touched bit.
    for (int control : {0, 1, 2}) EXPECT_EQ(Field(m_Engine.Tables().Touch, control), 2) << "ready for the next touch";
    EXPECT_EQ(Field(m_Engine.Tables().TouchNotMode, 0), 0) << "a control taking over keeps its touch mode";
    EXPECT_EQ(Field(m_Engine.Tables().TouchNotMode, 1), 2);

    // Two entries and not three, because the trim needed no takeover.
    ASSERT_EQ(m_Engine.Queues().takeoverPool.Count(), 2);
    // Take pushes new entries at the head of the list, so the control queued last comes first: the
    // switch is at the head and the level, queued before it, is next.
    const int list = kPath % 4;
    const CEventEngine::TakeoverEntry& sw = m_Engine.Queues().takeoverQueue[m_Engine.Queues().takeoverPool.Head(list)];
    const CEventEngine::TakeoverEntry& level =
        m_Engine.Queues().takeoverQueue[m_Engine.Queues().takeoverPool.Next(m_Engine.Queues().takeoverPool.Head(list))];
    EXPECT_EQ(sw.control, 2);
    EXPECT_EQ(sw.frames, 2);
    // The entries carry the console's values, 0 and -200, as the points from which the takeovers
    // start, not the replay values.
    EXPECT_EQ(sw.value, 0);
    EXPECT_EQ(level.control, 0);
    EXPECT_EQ(level.frames, 40);
    EXPECT_EQ(level.value, -200);
    EXPECT_EQ(level.progress, 0);
}

// A takeover needs a running pass and a free slot. Without either, the write must stop at once,
// since a control left in writing with no queue entry would have nothing to end it.
TEST_F(ControlModesTest, WithoutRoomOrTransportATakeoverEndsTheWriteAtOnce) {
    m_Engine.Prefs()[CEventEngine::kPrefIssOnModeChange] = 0;
    m_Engine.Partitions().writeMarker[1] = 1;
    Writing(0, -200, -100);
    Update(2, 0x03);
    EXPECT_EQ(Field(m_Engine.Tables().Mode, 0), 0) << "stopped: nothing queued";
    EXPECT_EQ(Field(m_Engine.Tables().TouchNotMode, 0), 1);

    m_Engine.Run().running = true;
    // Drains the pool through list 0 although path 7 uses list 3: all lists draw on one free list
    // of 512 slots, so this leaves none for any path.
    while (m_Engine.Queues().takeoverPool.Take(0) != CSlotPool::kEnd) {}
    *m_Engine.Word(m_Engine.Tables().Touch, kPath, 0) = 0;
    // The first half ended the write and set the touch fields, so the control has to be put back
    // into writing before the second attempt.
    Writing(0, -200, -100);
    Update(2, 0x03);
    EXPECT_EQ(Field(m_Engine.Tables().Mode, 0), 0) << "a full queue drops the takeover";
}

// The direction is the sign of replay minus console: 50 - (-100) gives 1 and 10 - 60 gives -1. It
// is queued only for a continuous control, on the touch transition and with a real difference;
// writing itself starts in all five cases.
TEST_F(ControlModesTest, TouchedControlsWriteAndTheTouchTransitionQueuesTheirDirection) {
    m_Engine.Prefs()[CEventEngine::kPrefIssOnModeChange] = 0;
    m_Engine.Partitions().writeMarker[1] = 1;
    m_Engine.Run().running = true;
    struct Case {
        bool flag;
        int control;
        std::int16_t console;
        std::int16_t replay;
        int queued;
        int direction;
    };
    const Case cases[] = {
        {true, 0, -100, 50, 1, 1},   // from the console's value up to the replay's
        {true, 1, 60, 10, 1, -1},
        {false, 0, -100, 50, 0, 0},  // not the touch transition
        {true, 0, 50, 50, 0, 0},     // no difference
        {true, 2, 0, 1, 0, 0},       // a switch has no direction
    };
    for (const Case& c : cases) {
        // Empties the pool between cases, so that Count and Head speak of the current case alone.
        m_Engine.Queues().directionPool.InitSlotFreeList();
        *m_Engine.Word(m_Engine.Tables().Touch, kPath, 0) = 0x2Au | 0x15u;  // touched and ready
        Writing(c.control, c.console, c.replay);
        // Selects both bits of the one control, for example 0x30 for control 2, so leftovers of
        // earlier cases are not updated along with it.
        Update(2, 3u << (2 * c.control), c.flag);
        EXPECT_EQ(Field(m_Engine.Tables().Mode, c.control), 2) << "control " << c.control;
        EXPECT_EQ(Field(m_Engine.Tables().Touch, c.control), 1) << "the ready bit goes";
        ASSERT_EQ(m_Engine.Queues().directionPool.Count(), c.queued) << "control " << c.control << " flag " << c.flag;
        if (c.queued == 0) continue;
        const CEventEngine::DirectionEntry& entry =
            m_Engine.Queues().directionQueue[m_Engine.Queues().directionPool.Head(kPath % 4)];
        EXPECT_EQ(entry.control, c.control);
        EXPECT_EQ(entry.direction, c.direction);
    }
}

// The calls try a path of -1, an empty mask, a partition number beyond the three that exist, and a
// process out of range. The start state is switched on by default, so an update that slipped
// through would show in IssCount even if Mode stayed the same.
TEST_F(ControlModesTest, NothingHappensForNoPathNoMaskOrABadPartition) {
    // A full copy and not a reference, otherwise the comparison below would compare the table with
    // itself.
    const CEventEngine::WordTable before = m_Engine.Tables().Mode;
    m_Engine.UpdatePathControlModes(2, -1, 0, kLevelAndTrim, 0x0F, false);
    m_Engine.UpdatePathControlModes(2, kPath, 0, 0, 0x0F, false);
    m_Engine.Paths().pathPartition[kPath] = 3;
    m_Engine.UpdatePathControlModes(2, kPath, 0, kLevelAndTrim, 0x0F, false);
    m_Engine.UpdatePathControlModes(2, kPath, 9, kLevelAndTrim, 0x0F, false);
    EXPECT_EQ(m_Engine.Tables().Mode.standard, before.standard);
    EXPECT_EQ(m_Engine.Partitions().IssCount, (std::array<std::int32_t, 3>{}));
}

}  // namespace
}  // namespace korvane
