/*
 * Checks the manual and the real clock: uptime against the 32-bit tick count, sleeps that move
 * manual time, and waits that end by deadline or by predicate. The tests on manual time need no
 * real waiting, while the last one spends a few real milliseconds.
 */
#include "platform/system/Clock.h"

#include <gtest/gtest.h>

#include <thread>

#include "testkit/fixtures/ManualTime.h"

using korvane::platform::ManualClock;
using korvane::testkit::ManualTime;
using namespace std::chrono_literals;

TEST(ClockTest, TickCountWrapsAt32BitsWhileUptimeDoesNot) {
    // Starts 16 ms short of the 32-bit limit: 0xFFFFFFF0 + 0x20 is 0x100000010, of which the tick
    // count keeps the low 32 bits, 0x10.
    ManualClock clock(0xFFFFFFF0ull);
    clock.advance(0x20ms);
    EXPECT_EQ(clock.uptimeMs(), 0x100000010ull);
    EXPECT_EQ(clock.tickCount(), 0x10u);
}

TEST(ClockTest, ManualSleepMovesTimeAndLongWaitsEndAtOnce) {
    ManualTime time;
    ManualClock& clock = time.clock();
    std::mutex mutex;
    std::condition_variable cv;
    std::thread sleeper([] { korvane::platform::sleepMs(300000); });
    std::unique_lock lock(mutex);
    // Nothing ever signals cv: the wait ends only because the sleeper moved time past 300 s.
    // The deadline is absolute so that it holds whether or not the sleeper ran first.
    const bool satisfied = clock.waitUntil(cv, lock, 300000, [] { return false; });
    lock.unlock();
    sleeper.join();
    EXPECT_FALSE(satisfied);
    EXPECT_GE(clock.uptimeMs(), 300000u);
}

TEST(ClockTest, WaitReturnsAsSoonAsPredicateHolds) {
    ManualClock clock;
    std::mutex mutex;
    std::condition_variable cv;
    bool ready = false;
    std::thread setter([&] {
        std::lock_guard guard(mutex);
        ready = true;
        cv.notify_all();
    });
    std::unique_lock lock(mutex);
    // Either order of the threads works: a setter that ran first makes the predicate true at once,
    // otherwise the wait gives up the mutex so that the setter can take it.
    EXPECT_TRUE(clock.waitFor(cv, lock, 1000ms, [&] { return ready; }));
    lock.unlock();
    setter.join();
    EXPECT_EQ(clock.uptimeMs(), 0u);
}

TEST(ClockTest, RealClockWaitTimesOut) {
    korvane::platform::RealClock clock;
    std::mutex mutex;
    std::condition_variable cv;
    std::unique_lock lock(mutex);
    const auto before = clock.uptimeMs();
    EXPECT_FALSE(clock.waitFor(cv, lock, 5ms, [] { return false; }));
    EXPECT_GE(clock.uptimeMs() - before, 5u);
}
