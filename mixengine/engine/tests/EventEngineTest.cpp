// Recording against the engine frame, replaying up to a frame, the start state, locating while
// stopped, and the frame rate from the timecode settings.

#include <gtest/gtest.h>

#include "common/registry/CurrentUserRegistryObject.h"
#include "mixengine/engine/EventEngine.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using Result = CEventEngine::RecordResult;

// Drives the engine by plain calls: each test sets currentFrame, running or the store's counters
// itself and then checks the result code together with the state the call left behind.
class EventEngineTest : public ::testing::Test {
protected:
    // With pathCount at 500 the valid paths are 0 to 499. running has to be true because a stopped
    // engine records nothing; tests that need it stopped clear it themselves.
    EventEngineTest() {
        m_Engine.InitEngineState();
        m_Engine.pathCount = 500;
        m_Engine.running = true;
    }

    // Passes the engine's own RecordedValues entry by reference, so successive calls for one
    // control are compared with what was last recorded. The pointer from Value is dereferenced
    // unchecked, so use this only with valid addresses; invalid ones go to RecordEvent directly
    // with a local variable.
    Result Record(int path, int process, int control, std::int16_t value) {
        std::int16_t& recorded = *m_Engine.Value(m_Engine.RecordedValues, path, process, control);
        return m_Engine.RecordEvent(path, process, control, value, recorded, 1, true, true);
    }

    // Declared before the engine, so it is constructed first and destroyed last.
    testkit::ScopedSuite m_Suite;
    CEventEngine m_Engine;
};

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
        m_Engine.currentFrame = c.frame;
        EXPECT_EQ(Record(3, 0, 0, c.value), c.expected) << "frame " << c.frame;
    }
    const CEventStore& store = m_Engine.Store();
    // Three of the five cases are written, so the last event sits at index 2 and its previous
    // value is the -100 of frame 6, not the skipped repeat at frame 7.
    ASSERT_EQ(store.recordPosition, 3);
    const AutoEvent& last = store.RecordBuffer()[2];
    EXPECT_EQ(last.frame, 8);
    EXPECT_EQ(last.path, 3);
    EXPECT_EQ(last.value, 200);
    EXPECT_EQ(last.previous, -100);
    EXPECT_EQ(last.kind, 1);
    EXPECT_TRUE(m_Engine.recordActive);
}

TEST_F(EventEngineTest, RefusesInvalidAddressesAndRecordsNothingWhileStopped) {
    m_Engine.currentFrame = 10;
    EXPECT_EQ(Record(3, 0, 0, 5), Result::Written);
    std::int16_t recorded = 0;
    // Path 500 is the first one past pathCount, and process 6 further down is the first extra
    // process.
    EXPECT_EQ(m_Engine.RecordEvent(500, 0, 0, 1, recorded, 1, false, false), Result::Invalid);
    EXPECT_EQ(m_Engine.RecordEvent(3, 0, 9, 1, recorded, 1, false, false), Result::Invalid);
    EXPECT_EQ(m_Engine.RecordEvent(3, 6, 0, 1, recorded, 1, false, false), Result::Invalid) << "no extra processes yet";
    m_Engine.running = false;
    // 9 differs from the recorded 5, so only the stopped engine explains Unchanged; the count
    // stays at the one event written at frame 10.
    EXPECT_EQ(Record(3, 0, 0, 9), Result::Unchanged);
    EXPECT_EQ(m_Engine.Store().recordPosition, 1);
}

TEST_F(EventEngineTest, EveryTwoHundredFiftySixthEventRaisesRecordNotify) {
    m_Engine.recordNotify = false;
    for (int i = 1; i <= 255; ++i) {
        m_Engine.currentFrame = i;
        // Each value differs from the one before, so no call is dropped as unchanged and the
        // number of calls equals the number of stored events.
        Record(1, 4, 0, static_cast<std::int16_t>(i));
    }
    EXPECT_FALSE(m_Engine.recordNotify);
    m_Engine.currentFrame = 256;
    Record(1, 4, 0, 256);
    EXPECT_TRUE(m_Engine.recordNotify);
}

TEST_F(EventEngineTest, AFullStoreAtItsCapRefusesAndCountsTheEvent) {
    CEventStore& store = m_Engine.Store();
    // Growing to the cap first leaves no further growth to fall back on; moving recordPosition to
    // the end then makes the store full without writing that many events.
    store.GrowEventStorage(CEventStore::kMaxCapacity);
    store.recordPosition = CEventStore::kMaxCapacity;
    m_Engine.currentFrame = 3;
    EXPECT_EQ(Record(2, 0, 0, 77), Result::Refused);
    EXPECT_EQ(m_Engine.refusedEvents, 1u);
    EXPECT_EQ(store.recordPosition, CEventStore::kMaxCapacity);
    EXPECT_EQ(*m_Engine.Value(m_Engine.RecordedValues, 2, 0, 0), -8192) << "a refused value is not taken as recorded";
}

TEST_F(EventEngineTest, TheStoreGrowsBeforeTheEventThatWouldFillIt) {
    CEventStore& store = m_Engine.Store();
    // One slot is still free, at index 399999. The event would fit, yet the store grows to 600000
    // first and the event still lands in that slot.
    store.recordPosition = store.Capacity() - 1;
    m_Engine.currentFrame = 3;
    EXPECT_EQ(Record(2, 0, 0, 77), Result::Written);
    EXPECT_EQ(store.Capacity(), 600000);
    EXPECT_EQ(store.RecordBuffer()[399999].value, 77);
}

TEST_F(EventEngineTest, ReplayTakesTheStartValueOnlyAtFrameZero) {
    std::uint32_t& valid = *m_Engine.Word(m_Engine.IssValid, 4, 2);
    // The valid bit of a control sits at twice its number, so control 3 uses bit 6 of the word for
    // path 4, process 2.
    valid |= 1u << (2 * 3);
    *m_Engine.Value(m_Engine.IssValues, 4, 2, 3) = 42;
    const AutoEvent events[] = {
        {2, 3, 10, 4, 0, 0, 1, 0, 0},   // frame 0: the start value wins
        {2, 3, 20, -1, 0, 2, 1, 0, 0},  // path -1: skipped
        {2, 3, 30, 4, 0, 4, 1, 0, 0},
        {2, 3, 40, 4, 0, 9, 1, 0, 0},
    };
    // The index is carried from call to call, so each call resumes at the first event not yet
    // passed.
    std::int32_t index = 0;
    m_Engine.ApplyEventsUpTo(index, 0, 4, events);
    EXPECT_EQ(*m_Engine.Value(m_Engine.ReplayValues, 4, 2, 3), 42);
    m_Engine.ApplyEventsUpTo(index, 2, 4, events);
    EXPECT_EQ(*m_Engine.Value(m_Engine.ReplayValues, 4, 2, 3), 42) << "path -1 changes nothing";
    // The event at frame 4 now replaces 42 although the start value is still marked valid; the one
    // at frame 9 lies beyond frame 8 and stays pending.
    m_Engine.ApplyEventsUpTo(index, 8, 4, events);
    EXPECT_EQ(*m_Engine.Value(m_Engine.ReplayValues, 4, 2, 3), 30);
    EXPECT_EQ(index, 3) << "stops at the first later event";
}

TEST_F(EventEngineTest, LocateWalksForwardAndBackFromWhereItIs) {
    // LocateTo refuses while the engine runs, as the end of this test shows.
    m_Engine.running = false;
    CEventStore& store = m_Engine.Store();
    const AutoEvent events[] = {
        {0, 0, -100, 1, 0, 0, 1, 0, -8192},
        {0, 0, -50, 1, 0, 10, 1, 0, -100},
        {0, 0, 0, 1, 0, 20, 1, 0, -50},
        {0, 0, 100, 1, 0, 20, 1, 0, 0},
    };
    std::copy(std::begin(events), std::end(events), store.ReplayBuffer());
    store.replayLength = 4;
    const auto level = [&] { return *m_Engine.Value(m_Engine.ReplayValues, 1, 0, 0); };

    ASSERT_TRUE(m_Engine.LocateTo(15));
    // The events at frames 0 and 10 lie before frame 15, so two are passed and the level is that
    // of the second. The record position and startBlock move to the same place.
    EXPECT_EQ(store.replayPosition, 2);
    EXPECT_EQ(level(), -50);
    EXPECT_EQ(m_Engine.startBlock, 2);
    EXPECT_EQ(store.recordPosition, 2);

    ASSERT_TRUE(m_Engine.LocateTo(30));
    // Both events at frame 20 apply in stored order, so the later one, 100, stands.
    EXPECT_EQ(level(), 100);
    // Locating to the current frame walks back over that frame's events.
    ASSERT_TRUE(m_Engine.LocateTo(20));
    EXPECT_EQ(store.replayPosition, 2);
    // Going backwards, the previous fields of the two frame 20 events read 0 and then -50, which
    // is the level expected here.
    EXPECT_EQ(level(), -50);

    EXPECT_FALSE(m_Engine.LocateTo(-1));
    m_Engine.running = true;
    EXPECT_FALSE(m_Engine.LocateTo(0));
    // Still the frame of the last successful locate: neither refused call moved it.
    EXPECT_EQ(m_Engine.currentFrame, 20);
}

TEST_F(EventEngineTest, FrameRateFollowsTheTimecodeSettings) {
    struct Case {
        int code;
        int fastForward;
        int current;
        int fps;
    };
    // Code 6 takes the current rate, 50, and a set fast forward flag does so too: code 2 alone
    // gives 25, but with the flag 48.
    const Case cases[] = {{1, 0, 0, 24}, {2, 0, 0, 25}, {3, 0, 0, 30}, {4, 0, 0, 30}, {5, 0, 0, 29},
                          {7, 0, 0, 23}, {9, 0, 0, 24}, {6, 0, 50, 50}, {2, 1, 48, 48}};
    const char* key = "Software\\ZETVELK\\Zet Velk Bravik\\Timecode";
    CCurrentUserRegistryObject registry;
    for (const Case& c : cases) {
        // All three values are written for every case, so none inherits a setting from the case
        // before.
        registry.WriteInt(key, "BravikTimcodeRate", c.code);
        registry.WriteInt(key, "BravikTimecodeFF", c.fastForward);
        registry.WriteInt(key, "BravikTimecodeCurrentFramesPerSec", c.current);
        EXPECT_EQ(CEventEngine::ReadFrameRate(), c.fps) << "code " << c.code << " ff " << c.fastForward;
    }
}

}  // namespace
}  // namespace korvane
