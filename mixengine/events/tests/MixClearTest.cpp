// Clearing and rebuilding a whole mix: the start-state capture, mix clear with and without its
// modes, the auto clear of the writing controls over a range or the whole mix, the range ends,
// the working values, the start state kept in step, the path list and the automation-run queue.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mixengine/events/ControlModes.h"
#include "mixengine/events/EventEngine.h"
#include "mixengine/events/MixClear.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

// Only the fields the tests compare, in an order of their own, so Pass and Replayed convert from
// AutoEvent member by member.
struct Ev {
    std::int32_t frame;
    int path;
    int process;
    int control;
    int value;
    int previous;
    bool operator==(const Ev&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Ev& e) {
    return out << "{f" << e.frame << " path" << e.path << " p" << e.process << " c" << e.control << " " << e.previous
               << "->" << e.value << "}";
}

class MixClearTest : public ::testing::Test {
protected:
    // Paths 0 to 3 are allocated in section 0; the other sections start at 4 with length 0 and so
    // hold none.
    MixClearTest() {
        m_Engine.InitEngineState();
        PathMap map;
        map.sections[0] = {0, 4};
        for (int n = 1; n < PathMap::kSections; ++n) map.sections[static_cast<std::size_t>(n)] = {4, 0};
        std::vector<std::uint8_t> allocated(4, 1);
        m_Engine.SetPaths(4, allocated, map, {}, true);
    }

    // Writes from index 0 and sets replayLength, so an earlier pass is replaced. Nothing grows
    // here: the list must fit the store's present capacity.
    void Pass(const std::vector<Ev>& events) {
        CEventStore& store = m_Engine.Store();
        for (std::size_t i = 0; i < events.size(); ++i) {
            const Ev& e = events[i];
            store.ReplayBuffer()[i] = {static_cast<std::uint8_t>(e.process), static_cast<std::uint8_t>(e.control),
                                       static_cast<std::int16_t>(e.value), static_cast<std::int16_t>(e.path), 0,
                                       e.frame, 1, 0, static_cast<std::int16_t>(e.previous)};
        }
        store.replayLength = static_cast<std::int32_t>(events.size());
    }

    std::vector<Ev> Replayed() {
        const CEventStore& store = m_Engine.Store();
        std::vector<Ev> out;
        for (std::int32_t i = 0; i < store.replayLength; ++i) {
            const AutoEvent& e = store.ReplayBuffer()[i];
            out.push_back({e.frame, e.path, e.process, e.control, e.value, e.previous});
        }
        return out;
    }

    std::int16_t& Console(int path, int process, int control) {
        return *m_Engine.Value(m_Engine.Tables().ConsoleValues, path, process, control);
    }
    // The packed word of one path and process: two bits per control, control 0 lowest. Field 2 on
    // control 0 makes the word 2, and 0x15555 is field 1 on nine controls.
    std::uint32_t& Word(CEventEngine::WordTable& table, int path, int process) {
        return *m_Engine.Word(table, path, process);
    }

    // Members are built in this order and destroyed in reverse, so the engine must stay ahead of
    // the modes and the mix, which are constructed from it.
    testkit::ScopedSuite m_Suite;
    CEventEngine m_Engine;
    CControlModes m_Modes{m_Engine};
    CMixClear m_Mix{m_Engine, m_Modes};
};

// Capture compares the console with the defaults, not with zero: the level at 0 yields an event
// from -8192 to 0. The path 3 control gives 8000 to 7000, and the events come out in path order.
TEST_F(MixClearTest, StartStateCaptureWritesOneFrameZeroEventPerControlOffItsDefault) {
    m_Mix.IssCapture(false);
    EXPECT_TRUE(Replayed().empty()) << "every control at its default writes nothing";

    Console(2, 0, 0) = 0;  // a fader at level 0 (default -8192)
    Console(3, 4, 3) = 7000;
    m_Mix.IssCapture(false);
    EXPECT_EQ(Replayed(), (std::vector<Ev>{{0, 2, 0, 0, 0, -8192}, {0, 3, 4, 3, 7000, 8000}}));
    EXPECT_EQ(*m_Engine.Value(m_Engine.Tables().IssValues, 2, 0, 0), 0);
    EXPECT_EQ(m_Engine.Store().replayPosition, 0);
    EXPECT_TRUE(m_Engine.Run().startStateCaptured);
    // Without keep the fader processes take the write transition: meta 2.
    EXPECT_EQ(m_Modes.MetaState(1, 0, 0), 2);
}

// Preference 2 leaves the modes alone even without keep. With the preference at 0, keep lets each
// control's meta state pick the transition, whereas a plain capture moves the fader processes to
// meta 2.
TEST_F(MixClearTest, StartStateCaptureLeavesTheModesWithKeepModesPreferenceTwoOrFollowsMetaWithKeep) {
    m_Engine.Prefs()[CEventEngine::kPrefKeepModes] = 2;
    m_Mix.IssCapture(false);
    EXPECT_EQ(m_Modes.MetaState(1, 0, 0), 0);
    EXPECT_EQ(Word(m_Engine.Tables().Mode, 1, 0), 0x15555u);

    m_Engine.Prefs()[CEventEngine::kPrefKeepModes] = 0;
    CEventEngine::SetField(Word(m_Engine.Tables().Meta, 1, 1), 0, 3);
    m_Mix.IssCapture(true);
    EXPECT_EQ(m_Modes.MetaState(1, 1, 0), 3) << "meta 3 takes transition 9";
    EXPECT_EQ(m_Modes.MetaState(1, 0, 0), 0) << "meta 0 takes none";
}

TEST_F(MixClearTest, MixClearKeepsOrResetsTheModes) {
    Pass({{10, 1, 0, 0, 5, 0}});
    m_Engine.Tables().automationBitDefaults = {1, 2, 3, 4, 5};
    Word(m_Engine.Tables().Touch, 1, 0) = 1;
    Word(m_Engine.Tables().Meta, 1, 0) = 2;
    Word(m_Engine.Tables().Mode, 1, 0) = 2;
    Word(m_Engine.Tables().Collected, 1, 0) = 2;
    Word(m_Engine.Tables().Armed, 1, 0) = 3;
    m_Mix.MixClear(true);
    EXPECT_EQ(m_Engine.Store().replayLength, 0);
    EXPECT_EQ(Word(m_Engine.Tables().Armed, 1, 0), 0u);
    // Path 499 is not allocated, yet its word for process 4 takes the fifth default, 5: the
    // defaults are laid down by process, without regard to allocation.
    EXPECT_EQ(Word(m_Engine.Tables().AutomationBits, 499, 4), 5u);
    EXPECT_EQ((std::vector<std::uint32_t>{Word(m_Engine.Tables().Touch, 1, 0), Word(m_Engine.Tables().Meta, 1, 0),
                                          Word(m_Engine.Tables().Mode, 1, 0), Word(m_Engine.Tables().Collected, 1, 0)}),
              (std::vector<std::uint32_t>{1, 2, 2, 2}));
    m_Mix.MixClear(false);
    EXPECT_EQ((std::vector<std::uint32_t>{Word(m_Engine.Tables().Touch, 1, 0), Word(m_Engine.Tables().Meta, 1, 0),
                                          Word(m_Engine.Tables().Mode, 1, 0), Word(m_Engine.Tables().Collected, 1, 0)}),
              (std::vector<std::uint32_t>{0, 0, 0x15555, 0}));
    EXPECT_TRUE(m_Engine.Partitions().partitionRefresh[2]);
}

// The range is half open: frame 100 belongs to it, 200 does not. The writing level's events at 100
// and 199 give way to one event at 100, from -400, its value at frame 99, to the console's -100.
// The event at 200 keeps its old previous value of -200.
TEST_F(MixClearTest, AutoClearOfARangeReplacesTheWritingControlsMovesInsideIt) {
    CEventEngine::SetField(Word(m_Engine.Tables().Mode, 1, 0), 0, 2);  // path 1 level writing
    Console(1, 0, 0) = -100;
    Pass({
        {50, 1, 0, 0, -500, -8192},
        {99, 1, 0, 0, -400, -500},  // the value at frame 99: -400
        {100, 1, 0, 0, -300, -400}, // writing, in the range: gone
        {150, 2, 0, 0, -50, -8192}, // following: kept
        {160, 2, 0, 1, 3, 3},       // value equal to previous: gone
        {199, 1, 0, 0, -200, -300}, // gone
        {200, 1, 0, 0, -250, -200}, // at the range's end: kept
        {300, 1, 0, 1, 4, 4},       // after the end: copied unchanged
    });
    ASSERT_TRUE(m_Engine.AutoClear(100, 200, {true, true, true}));
    EXPECT_EQ(Replayed(), (std::vector<Ev>{{50, 1, 0, 0, -500, -8192},
                                           {99, 1, 0, 0, -400, -500},
                                           {100, 1, 0, 0, -100, -400},
                                           {150, 2, 0, 0, -50, -8192},
                                           {200, 1, 0, 0, -250, -200},
                                           {300, 1, 0, 1, 4, 4}}));
    // The cleared control stops writing and is left ready with touch 2, the state from which a
    // touch starts a write.
    EXPECT_EQ(m_Modes.ModeField(1, 0, 0), 0);
    EXPECT_EQ(CEventEngine::Field(Word(m_Engine.Tables().Touch, 1, 0), 0), 2);
    EXPECT_EQ(m_Engine.Run().currentFrame, 0);
    EXPECT_FALSE(m_Engine.AutoClear(200, 200, {true, true, true})) << "an empty range changes nothing";
}

// An end of -1 selects the whole mix. Paths 1, 2 and 3 are writing, but only path 1 loses its
// move: partition 1 is record safe and the third flag leaves partition 2 out. Path 0's event goes
// for another reason, its value being equal to its previous one.
TEST_F(MixClearTest, AutoClearOfTheWholeMixSparesRecordSafeAndUnselectedPartitions) {
    m_Engine.Paths().pathPartition[2] = 1;
    m_Engine.Paths().pathPartition[3] = 2;
    for (int path : {1, 2, 3}) CEventEngine::SetField(Word(m_Engine.Tables().Mode, path, 0), 0, 2);
    m_Engine.Partitions().recordSafe[1] = true;
    Console(1, 0, 0) = 0;
    Pass({{10, 1, 0, 0, -10, -8192}, {20, 2, 0, 0, -20, -8192}, {30, 3, 0, 0, -30, -8192}, {40, 0, 0, 0, 5, 5}});
    ASSERT_TRUE(m_Engine.AutoClear(0, -1, {true, true, false}));
    EXPECT_EQ(Replayed(), (std::vector<Ev>{{0, 1, 0, 0, 0, -8192},  // the console value as the start
                                           {20, 2, 0, 0, -20, -8192},  // record safe
                                           {30, 3, 0, 0, -30, -8192}}));  // not selected
}

// A full buffer has to grow before an event is written. The third control equals its default, so
// count rises by two: the level lands at index capacity and control 1, from 0 to 5, at capacity +
// 1. The mask 0x3F covers the two bits of the three controls.
TEST_F(MixClearTest, StartDifferencesAndRangeEndsGrowAFullStoreBeforeWriting) {
    CEventStore& store = m_Engine.Store();
    const std::int32_t capacity = store.Capacity();
    std::int32_t count = capacity;  // a buffer already full
    const std::array<std::int16_t, 3> values{0, 5, 1};
    const std::array<std::int16_t, 3> defaults{-8192, 0, 1};
    ASSERT_TRUE(m_Engine.EmitStartDifferences(CEventEngine::Buffer::Record, count, 1, 0, values, defaults, 3, 0x3F, 3));
    EXPECT_GT(store.Capacity(), capacity);
    EXPECT_EQ(count, capacity + 2);
    const AutoEvent& last = store.RecordBuffer()[capacity + 1];
    EXPECT_EQ((Ev{last.frame, last.path, last.process, last.control, last.value, last.previous}), (Ev{0, 1, 0, 1, 5, 0}));

    // Range ends: a control marked in Ends returns to its range-start value at the net's end.
    m_Engine.Partitions().safetyNetEnd = 400;
    CEventEngine::SetField(Word(m_Engine.Tables().Ends, 2, 0), 0, 1);
    *m_Engine.Value(m_Engine.Tables().RangeSnapshot, 2, 0, 0) = -700;
    *m_Engine.Value(m_Engine.Tables().ReplayValues, 2, 0, 0) = -900;
    // Count is set to the grown capacity, so WriteEnds meets a full store too. It raises count
    // through the reference, which puts the new event at count - 1.
    count = store.Capacity();
    ASSERT_TRUE(m_Engine.WriteEnds(count, true));
    const AutoEvent& end = store.RecordBuffer()[count - 1];
    EXPECT_EQ((Ev{end.frame, end.path, end.process, end.control, end.value, end.previous}),
              (Ev{400, 2, 0, 0, -700, -900}));
    EXPECT_EQ(Console(2, 0, 0), -700);
    EXPECT_EQ(CEventEngine::Field(Word(m_Engine.Tables().Changed, 2, 0), 0), 2);
    EXPECT_EQ(m_Engine.Counts().refusedEvents, 0u);
}

// At the largest size an event that does not fit is dropped: the call returns false, count stays
// at the capacity so that it does not run past the buffer, and refusedEvents rises by one.
TEST_F(MixClearTest, AtTheStoresCapTheLostStartDifferenceIsCountedAndReported) {
    CEventStore& store = m_Engine.Store();
    store.GrowEventStorage(CEventStore::kMaxCapacity);
    std::int32_t count = store.Capacity();
    const std::array<std::int16_t, 1> values{0}, defaults{-8192};
    EXPECT_FALSE(m_Engine.EmitStartDifferences(CEventEngine::Buffer::Record, count, 1, 0, values, defaults, 1, 3, 3));
    EXPECT_EQ(count, CEventStore::kMaxCapacity);
    EXPECT_EQ(m_Engine.Counts().refusedEvents, 1u);
}

// Changed comes from comparing console and replay after the reset: the level at 10 differs from
// its default -8192 and gets field 1, while control 1 is at 0 on both sides.
TEST_F(MixClearTest, WorkingValuesAreResetAndTheChangedControlsMarked) {
    Console(1, 0, 0) = 10;
    *m_Engine.Value(m_Engine.Tables().ReplayValues, 1, 0, 1) = 44;
    m_Engine.ResetWorkingValues(false, true);
    EXPECT_EQ(*m_Engine.Value(m_Engine.Tables().ReplayValues, 1, 0, 1), 0) << "cleared to the default";
    EXPECT_EQ(Word(m_Engine.Tables().Changed, 1, 0), 1u) << "only the level differs from its replay value";
    EXPECT_EQ(Word(m_Engine.Tables().Changed, 100, 0), 0u) << "unallocated paths are not marked";

    *m_Engine.Value(m_Engine.Tables().ReplayValues, 1, 0, 0) = -3;
    // The other way round: the replay value survives and is copied to the console, so the two
    // agree and no mark is left.
    m_Engine.ResetWorkingValues(true, false);
    EXPECT_EQ(Console(1, 0, 0), -3);
    EXPECT_EQ(Word(m_Engine.Tables().Changed, 1, 0), 0u);
}

// The sync flags the path whose start value moved and not its neighbour. In the path list, section
// 6 would give paths 2 and 3 and is passed over; section 13 gives 4 and 5, of which 5 is not
// allocated.
TEST_F(MixClearTest, StartStateFollowsTheConsoleAndThePathListSkipsSectionsSixToTen) {
    Console(2, 3, 4) = 9;
    m_Engine.SyncStartState();
    EXPECT_EQ(*m_Engine.Value(m_Engine.Tables().IssValues, 2, 3, 4), 9);
    EXPECT_TRUE(m_Engine.Paths().startChanged[2]);
    EXPECT_FALSE(m_Engine.Paths().startChanged[1]);

    PathMap map;
    map.sections[0] = {0, 2};
    map.sections[6] = {2, 2};
    map.sections[13] = {4, 2};
    std::vector<std::uint8_t> allocated{1, 1, 1, 1, 1, 0};
    m_Engine.SetPaths(6, allocated, map, {}, false);
    m_Engine.BuildPathList();
    EXPECT_EQ(m_Engine.Paths().pathList, (std::vector<std::int16_t>{0, 1, 4}));
}

// A full queue refuses the newest entry and does not overwrite the oldest, so state 1 is still the
// first one out.
TEST_F(MixClearTest, TheRunQueueHoldsTenStatesOldestFirst) {
    for (int state = 1; state <= 11; ++state) m_Engine.QueueAutomationRun(static_cast<std::uint8_t>(state));
    std::vector<int> taken;
    while (const auto state = m_Engine.TakeAutomationRun()) taken.push_back(*state);
    EXPECT_EQ(taken, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10})) << "the 11th is lost";
}

// Without a net the range is open, with -1 as its end, and begins at 0 from the mark or else at
// the current frame, 70. With the net on, the mark becomes 100 and the end 90, so only the start
// at 70 gives a usable range.
TEST_F(MixClearTest, TheRecordRangeIsTheSafetyNetsWhenThePartitionHasOne) {
    struct Case {
        bool netOn, fromMark;
        std::int32_t from, to;
        bool result;
    };
    m_Engine.Run().currentFrame = 70;
    m_Engine.Partitions().safetyNetStart = 100;
    m_Engine.Partitions().safetyNetEnd = 90;
    for (const Case& c : std::vector<Case>{{false, true, 0, -1, true},
                                           {false, false, 70, -1, true},
                                           {true, true, 100, 90, false},
                                           {true, false, 70, 90, true}}) {
        m_Engine.Partitions().safetyNetOn[1] = c.netOn;
        // No case expects -5, so the refused one also proves that both outputs are written: 100
        // and 90 arrive although the result is false.
        std::int32_t from = -5, to = -5;
        EXPECT_EQ(m_Engine.RecordRange(c.fromMark, 1, from, to), c.result);
        EXPECT_EQ(from, c.from);
        EXPECT_EQ(to, c.to);
    }
}

// ResetEngineState keeps a takeover time that was set; InitEngineState puts the default back.
// Partition 0 shows that the setting reaches one partition alone.
TEST_F(MixClearTest, TheConsoleSidesTakeoverTimeOutlivesAPassReset) {
    m_Engine.SetTakeoverTime(1, 40);
    m_Engine.ResetEngineState();
    EXPECT_EQ(m_Engine.Partitions().takeoverTime[1], 40);
    EXPECT_EQ(m_Engine.Partitions().takeoverTime[0], CEventEngine::kDefaultTakeoverTime);
    m_Engine.InitEngineState();
    EXPECT_EQ(m_Engine.Partitions().takeoverTime[1], CEventEngine::kDefaultTakeoverTime);
}

// The modes last sent stand in the engine's words just for the length of the send. sentMode is
// indexed path * 5 + process, so the sender sees entry 5's 7; afterwards the engine has 0x15555
// again, and that live value becomes the new last-sent entry.
TEST_F(MixClearTest, SendingWithSentModesHandsTheServerTheModesLastSent) {
    std::vector<std::uint32_t> sentWithMode;
    m_Engine.SetServerSender([&](bool, bool, bool) { sentWithMode.push_back(Word(m_Engine.Tables().Mode, 1, 0)); });
    m_Mix.sentMode[5] = 7;  // path 1, process 0 as last sent
    m_Mix.SendWithSentModes();
    EXPECT_TRUE(sentWithMode.empty()) << "nothing without an automation mix";
    m_Engine.PostRecordActive(true);
    m_Mix.SendWithSentModes();
    EXPECT_EQ(sentWithMode, (std::vector<std::uint32_t>{7}));
    EXPECT_EQ(Word(m_Engine.Tables().Mode, 1, 0), 0x15555u);
    EXPECT_EQ(m_Mix.sentMode[5], 0x15555u);
    EXPECT_FALSE(m_Engine.Run().recordActive);
}

}  // namespace
}  // namespace korvane
