// Recording against the engine frame, replaying up to a frame, the start state, locating while
// stopped, and the frame rate from the timecode settings.

#include <gtest/gtest.h>

#include "common/registry/CurrentUserRegistryObject.h"
#include "mixengine/events/EventEngine.h"
#include "mixengine/events/tests/TraceLines.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using Result = CEventEngine::RecordResult;

// The engine starts with a pass running, which recording needs. The locate and range tests switch
// that off first, as LocateTo refuses during a pass.
class EventEngineTest : public ::testing::Test {
protected:
    EventEngineTest() {
        m_Engine.InitEngineState();
        m_Engine.Paths().pathCount = 500;
        m_Engine.Run().running = true;
    }

    // Hands over the table's own recorded value by reference. RecordEvent compares with it and
    // updates it on a write, so successive calls build on one another.
    Result Record(int path, int process, int control, std::int16_t value) {
        std::int16_t& recorded = *m_Engine.Value(m_Engine.Tables().RecordedValues, path, process, control);
        return m_Engine.RecordEvent(path, process, control, value, recorded, 1, true, true);
    }

    testkit::ScopedSuite m_Suite;
    CEventEngine m_Engine;
};

// Five calls leave three events. The write at frame 0 puts the starting value of a control into
// the pass even if nothing moved; afterwards an equal value is dropped. The last event goes from
// -100 to 200, so its previous value is -100.
TEST_F(EventEngineTest, RecordsOnlyChangesExceptAtFrameZero) {
    struct Case {
        std::int32_t frame;
        std::int16_t value;
        Result expected;
    };
    // The fader's level starts at its default -8192.
    const Case cases[] = {
        {0, -8192, Result::Written},   // frame 0 writes even an unchanged value
        {5, -8192, Result::Unchanged},
        {6, -100, Result::Written},
        {7, -100, Result::Unchanged},
        {8, 200, Result::Written},
    };
    for (const Case& c : cases) {
        m_Engine.Run().currentFrame = c.frame;
        EXPECT_EQ(Record(3, 0, 0, c.value), c.expected) << "frame " << c.frame;
    }
    const CEventStore& store = m_Engine.Store();
    ASSERT_EQ(store.recordPosition, 3);
    const AutoEvent& last = store.RecordBuffer()[2];
    EXPECT_EQ(last.frame, 8);
    EXPECT_EQ(last.path, 3);
    EXPECT_EQ(last.value, 200);
    EXPECT_EQ(last.previous, -100);
    EXPECT_EQ(last.kind, 1);
    EXPECT_TRUE(m_Engine.Run().recordActive);
}

// Path 500 is the first one past the 500 in use, and process 6 is invalid while no extra process
// is configured. A stopped engine answers Unchanged, not Invalid, even though 9 differs from the
// recorded 5.
TEST_F(EventEngineTest, RefusesInvalidAddressesAndRecordsNothingWhileStopped) {
    m_Engine.Run().currentFrame = 10;
    EXPECT_EQ(Record(3, 0, 0, 5), Result::Written);
    std::int16_t recorded = 0;
    EXPECT_EQ(m_Engine.RecordEvent(500, 0, 0, 1, recorded, 1, false, false), Result::Invalid);
    EXPECT_EQ(m_Engine.RecordEvent(3, 0, 9, 1, recorded, 1, false, false), Result::Invalid);
    EXPECT_EQ(m_Engine.RecordEvent(3, 6, 0, 1, recorded, 1, false, false), Result::Invalid) << "no extra processes yet";
    m_Engine.Run().running = false;
    EXPECT_EQ(Record(3, 0, 0, 9), Result::Unchanged);
    EXPECT_EQ(m_Engine.Store().recordPosition, 1);
}

TEST_F(EventEngineTest, AFullStoreAtItsCapRefusesAndCountsTheEvent) {
    CEventStore& store = m_Engine.Store();
    // Grown to the limit first, so the next event finds neither room nor a way to get more.
    store.GrowEventStorage(CEventStore::kMaxCapacity);
    store.recordPosition = CEventStore::kMaxCapacity;
    m_Engine.Run().currentFrame = 3;
    EXPECT_EQ(Record(2, 0, 0, 77), Result::Refused);
    EXPECT_EQ(m_Engine.Counts().refusedEvents, 1u);
    // The position must stay put: moving it past the capacity would make later writes land outside
    // the buffer. As the recorded value is also left alone, the same change is not mistaken for
    // one already stored.
    EXPECT_EQ(store.recordPosition, CEventStore::kMaxCapacity);
    EXPECT_EQ(*m_Engine.Value(m_Engine.Tables().RecordedValues, 2, 0, 0), -8192)
        << "a refused value is not taken as recorded";
}

TEST_F(EventEngineTest, TheStoreGrowsBeforeTheEventThatWouldFillIt) {
    CEventStore& store = m_Engine.Store();
    // One slot is left at index 399999. The store grows to 600000 before that slot is used, so the
    // position never reaches the capacity.
    store.recordPosition = store.Capacity() - 1;
    m_Engine.Run().currentFrame = 3;
    EXPECT_EQ(Record(2, 0, 0, 77), Result::Written);
    EXPECT_EQ(store.Capacity(), 600000);
    EXPECT_EQ(store.RecordBuffer()[399999].value, 77);
}

// The index is passed by reference and carries on from call to call. At frame 0 the event's 10
// gives way to the start value 42; at frame 8 the event of frame 4 applies its 30, and the one at
// frame 9 stops the walk with the index at 3.
TEST_F(EventEngineTest, ReplayTakesTheStartValueOnlyAtFrameZero) {
    std::uint32_t& valid = *m_Engine.Word(m_Engine.Tables().IssValid, 4, 2);
    // Control 3 has its valid bit at bit 6, two bits per control.
    valid |= 1u << (2 * 3);
    *m_Engine.Value(m_Engine.Tables().IssValues, 4, 2, 3) = 42;
    const AutoEvent events[] = {
        {2, 3, 10, 4, 0, 0, 1, 0, 0},   // frame 0: the start value wins
        {2, 3, 20, -1, 0, 2, 1, 0, 0},  // path -1: skipped
        {2, 3, 30, 4, 0, 4, 1, 0, 0},
        {2, 3, 40, 4, 0, 9, 1, 0, 0},
    };
    std::int32_t index = 0;
    m_Engine.ApplyEventsUpTo(index, 0, 4, events);
    EXPECT_EQ(*m_Engine.Value(m_Engine.Tables().ReplayValues, 4, 2, 3), 42);
    m_Engine.ApplyEventsUpTo(index, 2, 4, events);
    EXPECT_EQ(*m_Engine.Value(m_Engine.Tables().ReplayValues, 4, 2, 3), 42) << "path -1 changes nothing";
    m_Engine.ApplyEventsUpTo(index, 8, 4, events);
    EXPECT_EQ(*m_Engine.Value(m_Engine.Tables().ReplayValues, 4, 2, 3), 30);
    EXPECT_EQ(index, 3) << "stops at the first later event";
}

// A locate leaves the replay position on the first event at or after the target. For 15 the events
// at 0 and 10 are applied, giving position 2 and level -50. Coming back from 30 to 20 undoes both
// events of frame 20, newest first: their previous values are 0 and then -50, so -50 remains.
TEST_F(EventEngineTest, LocateWalksForwardAndBackFromWhereItIs) {
    m_Engine.Run().running = false;
    CEventStore& store = m_Engine.Store();
    // The last number is the previous value and must equal the value of the event before it,
    // because walking back restores the level from it.
    const AutoEvent events[] = {
        {0, 0, -100, 1, 0, 0, 1, 0, -8192},
        {0, 0, -50, 1, 0, 10, 1, 0, -100},
        {0, 0, 0, 1, 0, 20, 1, 0, -50},
        {0, 0, 100, 1, 0, 20, 1, 0, 0},
    };
    std::copy(std::begin(events), std::end(events), store.ReplayBuffer());
    store.replayLength = 4;
    const auto level = [&] { return *m_Engine.Value(m_Engine.Tables().ReplayValues, 1, 0, 0); };

    ASSERT_TRUE(m_Engine.LocateTo(15));
    EXPECT_EQ(store.replayPosition, 2);
    EXPECT_EQ(level(), -50);
    EXPECT_EQ(m_Engine.Run().startBlock, 2);
    // The record position moves along with the replay position, so recording would go on from the
    // located place.
    EXPECT_EQ(store.recordPosition, 2);

    ASSERT_TRUE(m_Engine.LocateTo(30));
    EXPECT_EQ(level(), 100);
    // Locating to the current frame walks back over that frame's events.
    ASSERT_TRUE(m_Engine.LocateTo(20));
    EXPECT_EQ(store.replayPosition, 2);
    EXPECT_EQ(level(), -50);

    // A negative frame and a running pass are both refused, and the current frame keeps the 20 of
    // the last successful locate.
    EXPECT_FALSE(m_Engine.LocateTo(-1));
    m_Engine.Run().running = true;
    EXPECT_FALSE(m_Engine.LocateTo(0));
    EXPECT_EQ(m_Engine.Run().currentFrame, 20);
}

// Walking back over several events of one control, the earliest one passed decides the control's
// value, recorded value and changed field; walking forward, the latest one. A frame-0 event of a
// control with a start value takes the start value and leaves the control unchanged. An event
// of another control in between and a skipped event (path -1) change nothing of it.
TEST_F(EventEngineTest, ALocateLeavesEachControlAsItsDecidingEventSetsIt) {
    m_Engine.Run().running = false;
    CEventStore& store = m_Engine.Store();
    *m_Engine.Word(m_Engine.Tables().IssValid, 3, 1) = 1;
    *m_Engine.Value(m_Engine.Tables().IssValues, 3, 1, 0) = 77;
    // The previous values form one chain per control: 10, 20 and 30 for control 0, and 200 to 300
    // for control 2.
    const AutoEvent events[] = {
        {1, 0, 10, 3, 0, 0, 1, 0, -8192},  // frame 0: the start value applies
        {1, 0, 20, 3, 0, 5, 1, 0, 10},
        {1, 2, 300, 3, 0, 5, 1, 0, 200},   // another control of the same process
        {1, 0, 99, -1, 0, 6, 1, 0, 99},    // skipped
        {1, 0, 30, 3, 0, 8, 1, 0, 20},
    };
    std::copy(std::begin(events), std::end(events), store.ReplayBuffer());
    store.replayLength = 5;
    const auto level = [&] { return *m_Engine.Value(m_Engine.Tables().ReplayValues, 3, 1, 0); };
    const auto recorded = [&] { return *m_Engine.Value(m_Engine.Tables().RecordedValues, 3, 1, 0); };
    const auto changed = [&](int control) {
        return CEventEngine::Field(*m_Engine.Word(m_Engine.Tables().Changed, 3, 1), control);
    };

    // All five events lie before frame 10, so the position is 5 and the event of frame 8 decides
    // with 30.
    ASSERT_TRUE(m_Engine.LocateTo(10));
    EXPECT_EQ(store.replayPosition, 5);
    EXPECT_EQ(level(), 30);
    EXPECT_EQ(recorded(), 30);
    EXPECT_EQ(changed(0), 1);
    EXPECT_EQ(*m_Engine.Value(m_Engine.Tables().ReplayValues, 3, 1, 2), 300);

    // Going back to 0 also passes the frame-0 event, so position 0 is reached. Control 0 passes
    // the previous values 20 and 10 on the way, but the start value 77 decides last. Control 2 has
    // one event and returns to its previous 200, with its changed field at 1.
    ASSERT_TRUE(m_Engine.LocateTo(0));
    EXPECT_EQ(store.replayPosition, 0);
    EXPECT_EQ(level(), 77);
    EXPECT_EQ(recorded(), 77);
    EXPECT_EQ(changed(0), 0);
    EXPECT_EQ(*m_Engine.Value(m_Engine.Tables().ReplayValues, 3, 1, 2), 200);
    EXPECT_EQ(changed(2), 1);

    // The skipped event sits exactly on frame 6 and is not passed, which gives position 3. Going
    // forward again, the start value is replaced by the 20 of frame 5.
    ASSERT_TRUE(m_Engine.LocateTo(6));
    EXPECT_EQ(store.replayPosition, 3);
    EXPECT_EQ(level(), 20);
    EXPECT_EQ(changed(0), 1);
}

// Most codes stand for a fixed rate. Code 6 takes the current frames per second, here 50, and a
// set fast-forward value does the same for a code that has a fixed rate: code 2 gives 48 instead
// of 25.
TEST_F(EventEngineTest, FrameRateFollowsTheTimecodeSettings) {
    struct Case {
        int code;
        int fastForward;
        int current;
        int fps;
    };
    const Case cases[] = {{1, 0, 0, 24}, {2, 0, 0, 25}, {3, 0, 0, 30}, {4, 0, 0, 30}, {5, 0, 0, 29},
                          {7, 0, 0, 23}, {9, 0, 0, 24}, {6, 0, 50, 50}, {2, 1, 48, 48}};
    const char* key = "Software\\ZETVELK\\Zet Velk Bravik\\Timecode";
    CCurrentUserRegistryObject registry;
    for (const Case& c : cases) {
        // All three values are written for each case, because those of the case before would
        // otherwise still be in the registry.
        registry.WriteInt(key, "BravikTimcodeRate", c.code);
        registry.WriteInt(key, "BravikTimecodeFF", c.fastForward);
        registry.WriteInt(key, "BravikTimecodeCurrentFramesPerSec", c.current);
        EXPECT_EQ(CEventEngine::ReadFrameRate(), c.fps) << "code " << c.code << " ff " << c.fastForward;
    }
}

// RecordChange differs from RecordEvent at frame 0: an equal value is not written there either. It
// also leaves recordActive alone, and a change on process 3 sets otherChangeRecorded.
TEST_F(EventEngineTest, AnEngineChangeIsWrittenOnlyWhenItChangesAndIsClassed) {
    struct Case {
        std::int32_t frame;
        int process;
        int control;
        std::int16_t value;
        Result expected;
    };
    const Case cases[] = {
        {0, 0, 0, -8192, Result::Unchanged},  // even at frame 0 an equal value is not written
        {0, 0, 0, -100, Result::Written},
        {4, 0, 0, -100, Result::Unchanged},
        {4, 3, 2, 7, Result::Written},
        {5, 1, 1, 30, Result::Written},       // a fader's trim
        {5, 1, 9, 30, Result::Invalid},
    };
    for (const Case& c : cases) {
        m_Engine.Run().currentFrame = c.frame;
        // Control 9 has no place in the table, so the invalid case borrows the entry of control 0
        // just to have something to refer to.
        std::int16_t& recorded =
            *m_Engine.Value(m_Engine.Tables().RecordedValues, 2, c.process, c.control == 9 ? 0 : c.control);
        EXPECT_EQ(m_Engine.RecordChange(2, c.process, c.control, c.value, recorded), c.expected)
            << "frame " << c.frame << " process " << c.process;
        if (c.expected == Result::Written) {
            EXPECT_EQ(recorded, c.value);
        }
        if (c.frame == 4 && c.process == 3) {
            EXPECT_TRUE(m_Engine.Run().otherChangeRecorded);
        }
    }
    const CEventStore& store = m_Engine.Store();
    ASSERT_EQ(store.recordPosition, 3);
    EXPECT_EQ(store.RecordBuffer()[0].previous, -8192);
    EXPECT_EQ(store.RecordBuffer()[2].frame, 5);
    EXPECT_FALSE(m_Engine.Run().recordActive);
}

// Count and current value are passed by reference and advance with each append, so the second
// event gets 11 as its previous value. Growing must carry the old contents over: the event at
// index 399999 is still there after the move to 600000.
TEST_F(EventEngineTest, AppendsGrowAFullBufferAndKeepWhatWasWritten) {
    CEventStore& store = m_Engine.Store();
    using Buffer = CEventEngine::Buffer;
    std::int32_t count = store.Capacity() - 1;
    std::int16_t current = 0;
    ASSERT_TRUE(m_Engine.AppendEvent(Buffer::Replay, count, current, 11, 3, 0, 0, 90));
    ASSERT_TRUE(m_Engine.AppendEvent(Buffer::Replay, count, current, 12, 3, 0, 0, 91)) << "grows first";
    EXPECT_EQ(store.Capacity(), 600000);
    EXPECT_EQ(count, 400001);
    EXPECT_EQ(current, 12);
    const AutoEvent& kept = store.ReplayBuffer()[399999];
    EXPECT_EQ(kept.value, 11);
    EXPECT_EQ(kept.frame, 90);
    EXPECT_EQ(store.ReplayBuffer()[400000].previous, 11);
    EXPECT_EQ(store.ReplayBuffer()[400000].kind, 1);

    // Not at a negative frame, and never outside the buffer.
    m_Engine.Run().currentFrame = -1;
    // The buffer is full, so a call that grew before checking would change the capacity. The
    // engine's current frame of -1 is what refuses here; the frame handed over is a valid 0.
    count = store.Capacity();
    EXPECT_FALSE(m_Engine.AppendEvent(Buffer::Record, count, current, 1, 3, 0, 0, 0));
    EXPECT_EQ(store.Capacity(), 600000);
    m_Engine.Run().currentFrame = 0;
    // A count equal to the capacity would be allowed, since the buffer can grow for it. Counts
    // below 0 or beyond the capacity are refused and left as they were.
    for (std::int32_t bad : {-1, store.Capacity() + 1}) {
        count = bad;
        EXPECT_FALSE(m_Engine.AppendEvent(Buffer::Record, count, current, 1, 3, 0, 0, 0)) << bad;
        EXPECT_EQ(count, bad);
    }

    std::int16_t last = 5;
    count = 0;
    // True means that nothing failed, not that something was written: with 5 against 5 the count
    // stays 0.
    EXPECT_TRUE(m_Engine.AppendIfDifferent(Buffer::Record, count, 8, 3, 0, 2, last, 5));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(m_Engine.AppendIfDifferent(Buffer::Record, count, 8, 3, 0, 2, last, 0));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(last, 0);
    EXPECT_EQ(store.RecordBuffer()[0].previous, 5);
    EXPECT_EQ(store.RecordBuffer()[0].value, 0);
}

// Without the console flag the event is only stored and the pass marked as an automation mix. With
// it the value is also sent, entered as console and recorded value, and the control's changed
// field becomes 2. Both calls share one current value, so the second event has 300 as its
// previous.
TEST_F(EventEngineTest, AValueEventWithConsoleSetGoesToTheConsoleSide) {
    std::vector<std::array<int, 4>> sent;
    m_Engine.SetReplaySender([&](int path, int process, int control, std::int16_t value) {
        sent.push_back({path, process, control, value});
    });
    std::int32_t count = 0;
    std::uint32_t changed = 0;
    std::int16_t current = 0;
    m_Engine.WriteValueEvent(CEventEngine::Buffer::Record, current, 300, 9, 4, 3, 16, count, changed, false);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(changed, 0u);
    EXPECT_TRUE(m_Engine.Run().recordActive) << "either way";
    m_Engine.WriteValueEvent(CEventEngine::Buffer::Record, current, 400, 9, 4, 3, 17, count, changed, true);
    EXPECT_EQ(sent, (std::vector<std::array<int, 4>>{{9, 4, 3, 400}}));
    EXPECT_EQ(CEventEngine::Field(changed, 3), 2);
    EXPECT_EQ(*m_Engine.Value(m_Engine.Tables().ConsoleValues, 9, 4, 3), 400);
    EXPECT_EQ(*m_Engine.Value(m_Engine.Tables().RecordedValues, 9, 4, 3), 400);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(m_Engine.Store().RecordBuffer()[1].previous, 300);
}

// The snapshot is the state just before the range and the replay values are the state at its end.
// For frames 20 to 30 the events from index 3 up to but not including 4 belong to the range, so
// frame 30 counts and 31 does not. Path 5 is -10 in the snapshot and -20 in the replay values.
TEST_F(EventEngineTest, TheRangeStateIsBuiltFromTheStartState) {
    m_Engine.Run().running = false;
    m_Engine.Paths().extraCount = 1;
    CEventStore& store = m_Engine.Store();
    *m_Engine.Word(m_Engine.Tables().IssValid, 2, 0) = 1;  // the level of path 2 starts from its start value
    *m_Engine.Value(m_Engine.Tables().IssValues, 2, 0, 0) = -50;
    *m_Engine.Value(m_Engine.Tables().ReplayValues, 5, 0, 0) = 123;  // stale: reset to the default
    // Extra values are indexed by path times 4 plus control. This leftover 9 must not reach the
    // snapshot.
    m_Engine.Tables().ReplayValues.extra[20 * 4 + 3] = 9;
    const AutoEvent events[] = {
        {0, 0, -70, 2, 0, 0, 1, 0, 0},   // frame 0 of a control with a start value
        {0, 0, -10, 5, 0, 10, 1, 0, 0},
        {6, 1, 77, 20, 0, 10, 1, 0, 0},  // extra process
        {0, 0, -20, 5, 0, 30, 1, 0, 0},
        {0, 0, -30, 5, 0, 31, 1, 0, 0},
    };
    std::copy(std::begin(events), std::end(events), store.RecordBuffer());
    CEventEngine::ValueTable snapshot;
    std::int32_t from = -1;
    std::int32_t to = -1;
    m_Engine.BuildRangeState(20, 30, CEventEngine::Buffer::Record, 5, from, to, snapshot);
    EXPECT_EQ(from, 3);
    EXPECT_EQ(to, 4);
    EXPECT_EQ(*m_Engine.Value(snapshot, 2, 0, 0), -50);
    EXPECT_EQ(*m_Engine.Value(snapshot, 5, 0, 0), -10);
    EXPECT_EQ(snapshot.extra[20 * 4 + 1], 77);
    EXPECT_EQ(snapshot.extra[20 * 4 + 3], 1) << "an extra control without a start value starts at its default";
    EXPECT_EQ(*m_Engine.Value(m_Engine.Tables().ReplayValues, 5, 0, 0), -20)
        << "the replay values stand at the range end";

    // The length is far larger than the buffer and would lead to reads beyond its end if taken as
    // given.
    m_Engine.BuildRangeState(0, 100, CEventEngine::Buffer::Record, 99999999, from, to, snapshot);
    EXPECT_EQ(to, CEventStore::kInitialCapacity) << "a length is kept inside the buffer";
}

// The check applies when the record position lies below the start block: position 1 with start
// block 1 is outside, with start block 5 inside. The previous event is faulty twice, by control 12
// and by frame 40 lying after the current 20, and both are only traced.
TEST_F(EventEngineTest, APreviousEventInsideTheLocatedBlockIsCheckedAndOnlyTraced) {
    enginetest::TraceLines trace;
    CEventStore& store = m_Engine.Store();
    store.RecordBuffer()[0] = {0, 12, 5, 3, 0, 40, 1, 0, 0};  // control 12, frame 40
    store.recordPosition = 1;
    m_Engine.Run().startBlock = 1;
    m_Engine.Run().currentFrame = 20;
    EXPECT_EQ(Record(3, 0, 0, 1), Result::Written);
    EXPECT_TRUE(trace.lines.empty()) << "outside the located block nothing is looked at";

    // Moves the position back so that the same faulty event is again the previous one. The value
    // is 2 this time, because a repeated 1 would be dropped as unchanged.
    store.recordPosition = 1;
    m_Engine.Run().startBlock = 5;
    EXPECT_EQ(Record(3, 0, 0, 2), Result::Written) << "the new event is still recorded";
    EXPECT_TRUE(trace.Contains("INVALID previous EVENT: : 1"));
    EXPECT_TRUE(trace.Contains("INVALID FRAME ERROR: last: : 40"));
    EXPECT_TRUE(trace.Contains(" current: : 20"));
}

}  // namespace
}  // namespace korvane
