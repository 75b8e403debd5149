#include "platform/sync/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/sync/tests/EventTestCases.h"

using korvane::platform::Event;
using korvane::platform::ResetMode;
namespace cases = korvane::platform::testcases;
using namespace std::chrono_literals;

namespace {
std::unique_ptr<Event> makeEvent(ResetMode mode, bool initiallySet) {
    return std::make_unique<Event>(mode, initiallySet);
}
}  // namespace

TEST(EventTest, AutoAndManualResetFollowTheirRules) { cases::runResetCases<Event>(makeEvent); }

TEST(EventTest, WaitAnyTakesTheLowestSetIndexOnly) { cases::runAnyCases<Event>(makeEvent); }

TEST(EventTest, AutoResetWakesOneWaiterManualWakesAll) { cases::runWakeCounts<Event>(makeEvent); }

TEST(EventTest, WaitAnyReportsTheEventAnotherThreadSet) {
    cases::runWaitAnyAcrossThreads<Event>(makeEvent);
}

TEST(EventTest, LongTimeoutsEndAtOnceOnAManualClock) {
    cases::runLongTimeoutsOnManualClock<Event>(makeEvent);
}

// A deadline is a point of the clock: a thread that gets to its wait after the point has
// passed does not wait again, and a set event is still taken first.
TEST(EventTest, WaitAnyToADeadlineEndsAtThatPointOfTheClock) {
    korvane::testkit::ManualTime manual;
    Event one(ResetMode::Auto);
    Event* watched[] = {&one};
    const auto due = korvane::platform::WaitDeadline::at(manual.clock().uptimeMs() + 10);
    manual.clock().advance(10ms);
    EXPECT_FALSE(Event::waitAny(watched, due).has_value()) << "the point had passed";
    one.set();
    EXPECT_EQ(Event::waitAny(watched, due), std::optional<std::size_t>(0));
    const auto later = korvane::platform::WaitDeadline::at(manual.clock().uptimeMs() + 10);
    EXPECT_FALSE(manual.runWhileTimeMoves([&] { return Event::waitAny(watched, later).has_value(); }, 5ms));
    EXPECT_GE(manual.clock().uptimeMs(), later.atMs());
}

// The engine's pattern: a reader sets its tag-ready event and waits for the answer, again and
// again, while the engine waits on all sides at once; no set may be lost or seen twice.
TEST(EventTest, HandOverLoopLosesNothing) {
    constexpr int kRounds = 2000;
    Event ready[2] = {Event(ResetMode::Auto), Event(ResetMode::Auto)};
    Event taken[2] = {Event(ResetMode::Auto), Event(ResetMode::Auto)};
    Event* watched[] = {&ready[0], &ready[1]};
    int handled[2] = {0, 0};
    std::vector<std::thread> readers;
    for (int side = 0; side < 2; ++side) {
        readers.emplace_back([&, side] {
            for (int i = 0; i < kRounds; ++i) {
                ready[side].set();
                ASSERT_TRUE(taken[side].wait(30s));
            }
        });
    }
    for (int i = 0; i < 2 * kRounds; ++i) {
        const auto side = Event::waitAny(watched, 30s);
        ASSERT_TRUE(side.has_value());
        ++handled[*side];
        taken[*side].set();
    }
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(handled[0], kRounds);
    EXPECT_EQ(handled[1], kRounds);
    EXPECT_FALSE(Event::waitAny(watched, 0ms).has_value());
}

// set() wakes a waiter after letting go of the event's lock, when the waiter may already have
// seen the event set, or run out of time, and left: each wait's end must leave nothing that a
// set() still under way touches (ASan and TSan see it when it does).
TEST(EventTest, WaitsThatEndWhileASetWakesThemLeaveNothingBehind) {
    constexpr int kRounds = 20000;
    Event events[2] = {Event(ResetMode::Auto), Event(ResetMode::Manual)};
    Event* watched[] = {&events[0], &events[1]};
    std::atomic<bool> done{false};
    std::thread setter([&] {
        while (!done.load()) {
            events[0].set();
            events[1].set();
            events[1].reset();
        }
    });
    int taken = 0;
    for (int i = 0; i < kRounds; ++i) {
        // No time to wait (the deadline has passed at once, often while a set is under way), or
        // a wait that the next set ends.
        if (Event::waitAny(watched, i % 2 == 0 ? 0ms : korvane::platform::kForever).has_value()) ++taken;
    }
    done = true;
    setter.join();
    EXPECT_GT(taken, 0);
}

TEST(EventTest, WaitAnyRefusesBadLists) {
    Event one(ResetMode::Auto);
    std::vector<Event*> tooMany(Event::kMaxWaitObjects + 1, &one);
    std::vector<Event*> withNull{&one, nullptr};
    EXPECT_THROW(Event::waitAny({}, 0ms), std::invalid_argument);
    EXPECT_THROW(Event::waitAny(tooMany, 0ms), std::invalid_argument);
    EXPECT_THROW(Event::waitAny(withNull, 0ms), std::invalid_argument);
}
