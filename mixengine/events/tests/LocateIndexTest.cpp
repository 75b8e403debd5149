// A locate back from the end of the replay pass takes what it can from the pass's locate index:
// each case is located twice, once with the index and once walking every event, and both must
// leave the same replay, recorded and changed tables, position and start block.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <random>
#include <vector>

#include "mixengine/events/EventEngine.h"
#include "mixengine/events/LocateIndex.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

constexpr std::int32_t kPerFrame = 700;

// count events, kPerFrame a frame from frame 1 on (the first 300 at frame 0), on 60 paths and a
// few of the last ones, mostly standard controls, some of the extra process, some of no table
// and some skipped.
std::vector<AutoEvent> Pass(std::int32_t count, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<AutoEvent> events(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        AutoEvent& event = events[static_cast<std::size_t>(i)];
        const std::uint32_t kind = random() % 100;
        event.path = static_cast<std::int16_t>(kind < 90 ? random() % 60 : 440 + random() % 60);
        event.process = static_cast<std::uint8_t>(kind < 85 ? random() % 5 : kind < 95 ? 6 : 200);
        event.control = static_cast<std::uint8_t>(kind == 97 ? 12 : random() % 9);
        if (kind == 98) event.path = -1;
        event.value = static_cast<std::int16_t>(random() % 16000 - 8000);
        event.previous = static_cast<std::int16_t>(random() % 16000 - 8000);
        event.frame = i < 300 ? 0 : 1 + (i - 300) / kPerFrame;
        event.kind = 1;
    }
    return events;
}

std::unique_ptr<CEventEngine> Engine() {
    auto engine = std::make_unique<CEventEngine>();
    engine->InitEngineState();
    engine->Paths().pathCount = 500;
    engine->Paths().extraCount = 1;
    for (int path = 0; path < 500; path += 7) *engine->Word(engine->Tables().IssValid, path, path % 5) = 0x5;
    return engine;
}

struct Case {
    const char* what;
    std::int32_t count;
    // The target from the pass; the index built this many slices (-1: whole).
    std::int32_t (*target)(const std::vector<AutoEvent>& events);
    int slices = -1;
    std::int32_t dipAt = -1;      // an event of frame 1 here, out of order
    std::int32_t writeAt = -1;    // an event rewritten after the index was built
    std::int32_t carryFrom = -1;  // the pass kept at a pass end: this old pass's events from here
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

std::int32_t FrameAt(const std::vector<AutoEvent>& events, std::size_t index) { return events[index].frame; }

const Case kCases[] = {
    {"a target in the stretch after the last checkpoint", 200000, [](const auto& e) { return FrameAt(e, 199000); }},
    {"a target just after a checkpoint", 200000, [](const auto& e) { return FrameAt(e, 131072) + 1; }},
    {"a target at a checkpoint's own frame", 200000, [](const auto& e) { return FrameAt(e, 131072); }},
    {"a target below every frame", 200000, [](const auto&) { return 0; }},
    {"a target above every frame", 200000, [](const auto& e) { return e.back().frame + 5; }},
    {"an event out of order in the located stretch", 200000, [](const auto& e) { return FrameAt(e, 70000); }, -1, 150000},
    {"an index built two slices down", 200000, [](const auto& e) { return FrameAt(e, 90000); }, 2},
    {"an event written after the index was built", 200000, [](const auto& e) { return FrameAt(e, 60000); }, -1, -1, 180000},
    {"a pass kept at a pass end from the old pass's rest", 200000, [](const auto& e) { return FrameAt(e, 120000); },
     -1, -1, -1, 100000},
    {"a kept pass whose rest starts after every checkpoint", 200000, [](const auto& e) { return FrameAt(e, 199000); },
     -1, -1, -1, 197000},
};

class LocateIndexTest : public ::testing::TestWithParam<Case> {
protected:
    testkit::ScopedSuite m_Suite;
};

// The replay pass of one engine for a case; indexed: the store's index is built as the frames
// would build it.
void Prepare(CEventEngine& engine, const Case& c, const std::vector<AutoEvent>& events, bool indexed) {
    CEventStore& store = engine.Store();
    std::copy(events.begin(), events.end(), store.ReplayBuffer());
    store.replayLength = c.count;
    if (c.dipAt >= 0) store.ReplayBuffer()[c.dipAt].frame = 1;
    auto build = [&] {
        auto done = [&](int n) {
            return c.slices < 0 ? store.ReplayIndex() != nullptr && store.ReplayIndex()->Complete() : n >= c.slices;
        };
        for (int n = 0; indexed && !done(n); ++n) store.IndexAhead();
    };
    build();
    if (c.writeAt >= 0) {
        // The only event of its control, so that it decides that control.
        AutoEvent& written = store.ReplayBuffer()[c.writeAt];
        written.path = 300;
        written.process = 2;
        written.control = 4;
        written.previous = 4321;
        build();  // started again: the slices since describe the buffer as written
        if (indexed) {
            ASSERT_TRUE(store.ReplayIndex() != nullptr);
        }
    }
    if (c.carryFrom >= 0) {
        // The kept pass: a head of its own, then the old pass's events from carryFrom on.
        const std::vector<AutoEvent> head = Pass(5000, 99);
        AutoEvent* record = store.RecordBuffer();
        std::copy(head.begin(), head.end(), record);
        for (AutoEvent* event = record; event != record + head.size(); ++event) event->frame = std::min(event->frame, 0);
        std::copy(events.begin() + c.carryFrom, events.end(), record + head.size());
        if (indexed) store.CarryReplayIndex(c.carryFrom, static_cast<std::int32_t>(head.size()));
        store.recordLength = store.recordPosition = static_cast<std::int32_t>(head.size()) + c.count - c.carryFrom;
        store.Swap();
        if (indexed) {
            ASSERT_TRUE(store.ReplayIndex() != nullptr);
        }
    }
    store.replayPosition = store.replayLength;
    engine.Run().currentFrame = kLastFrame;
}

TEST_P(LocateIndexTest, LocatesBackFromTheEndAsAWalkOverEveryEvent) {
    const Case& c = GetParam();
    const std::vector<AutoEvent> events = Pass(c.count, 7);
    const std::int32_t target = c.target(events);
    auto indexed = Engine(), walked = Engine();
    Prepare(*indexed, c, events, true);
    Prepare(*walked, c, events, false);
    ASSERT_EQ(walked->Store().ReplayIndex(), nullptr);
    ASSERT_TRUE(indexed->LocateTo(target));
    ASSERT_TRUE(walked->LocateTo(target));
    EXPECT_EQ(indexed->Store().replayPosition, walked->Store().replayPosition);
    EXPECT_EQ(indexed->Run().startBlock, walked->Run().startBlock);
    EXPECT_EQ(indexed->Run().currentFrame, target);
    EXPECT_TRUE(indexed->Tables().ReplayValues.standard == walked->Tables().ReplayValues.standard);
    EXPECT_TRUE(indexed->Tables().ReplayValues.extra == walked->Tables().ReplayValues.extra);
    EXPECT_TRUE(indexed->Tables().RecordedValues.standard == walked->Tables().RecordedValues.standard);
    EXPECT_TRUE(indexed->Tables().RecordedValues.extra == walked->Tables().RecordedValues.extra);
    EXPECT_TRUE(indexed->Tables().Changed.standard == walked->Tables().Changed.standard);
    EXPECT_TRUE(indexed->Tables().Changed.extra == walked->Tables().Changed.extra);
    // The locate reached something: the tables are not the defaults everywhere.
    if (walked->Store().replayPosition < walked->Store().replayLength) {
        EXPECT_TRUE(std::any_of(walked->Tables().Changed.standard.begin(), walked->Tables().Changed.standard.end(),
                                [](std::uint32_t word) { return word != 0; }));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LocateIndexTest, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name = info.param.what;
    std::string out;
    bool upper = true;
    for (char ch : name) {
        if (ch == ' ' || ch == '\'') {
            upper = true;
            continue;
        }
        out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
        upper = false;
    }
    return out;
});

// A write through the buffer drops its index; reading it keeps the index.
TEST(LocateIndex, TheStoreDropsABuffersIndexWhenTheBufferIsTakenToWrite) {
    CEventStore store;
    store.GrowEventStorage(CEventStore::kInitialCapacity);
    const std::vector<AutoEvent> events = Pass(1000, 3);
    std::copy(events.begin(), events.end(), store.ReplayBuffer());
    store.replayLength = 1000;
    store.IndexAhead();
    ASSERT_NE(store.ReplayIndex(), nullptr);
    EXPECT_TRUE(store.ReplayIndex()->Complete());
    (void)store.ReplayEvents();
    (void)store.RecordBuffer();
    EXPECT_NE(store.ReplayIndex(), nullptr);
    store.replayLength = 999;  // described a longer buffer
    EXPECT_EQ(store.ReplayIndex(), nullptr);
    store.replayLength = 1000;
    (void)store.ReplayBuffer();
    EXPECT_EQ(store.ReplayIndex(), nullptr);
}

}  // namespace
}  // namespace korvane
