/*
 * Checks that ManualTime replaces the process's clock and moves it while a call waits on it, so
 * that long waits pass without real waiting. The calls under test wait through Clock::instance(),
 * and runWhileTimeMoves steps the time until they end, then hands back their result or exception.
 */
#include "testkit/ManualTime.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

using korvane::platform::Clock;
using korvane::testkit::ManualTime;
using namespace std::chrono_literals;

namespace {

// Waits on the suite's clock for the time given with nothing to end the wait early.
std::uint64_t waitOnTheClock(std::chrono::milliseconds timeout) {
    std::mutex mutex;
    std::condition_variable cv;
    std::unique_lock lock(mutex);
    // The predicate stays false, so only the passing of clock time can end the wait.
    Clock::instance().waitFor(cv, lock, timeout, [] { return false; });
    return Clock::instance().uptimeMs();
}

}  // namespace

TEST(ManualTimeTest, ATimedWaitEndsAfterItsClockTimeAndTheTimeTakenIsMeasured) {
    struct Case {
        std::uint64_t startMs;
        std::chrono::milliseconds timeout;
        std::chrono::milliseconds step;
    } cases[] = {
        {0, 300ms, 10ms},
        {1000, 300000ms, 5000ms},
        {5, 0ms, 100ms},
    };
    for (const Case& c : cases) {
        ManualTime time(c.startMs);
        EXPECT_EQ(&Clock::instance(), &time.clock());
        std::uint64_t elapsed = 0;
        const std::uint64_t endedAt =
            time.runWhileTimeMoves([&] { return waitOnTheClock(c.timeout); }, elapsed, c.step);
        // Only a lower bound, since time moves in steps and may run past the time-out.
        EXPECT_GE(elapsed, static_cast<std::uint64_t>(c.timeout.count())) << c.timeout.count();
        EXPECT_GE(endedAt, c.startMs + elapsed) << c.timeout.count();
        EXPECT_LE(endedAt, time.now()) << c.timeout.count();
    }
    // Each round's ManualTime was destroyed at the end of its loop body, which must put the real
    // clock back.
    EXPECT_NE(dynamic_cast<korvane::platform::RealClock*>(&Clock::instance()), nullptr) << "the real clock is back";
}

TEST(ManualTimeTest, ACallWithoutResultRunsAndWhatACallThrowsReachesTheTest) {
    ManualTime time;
    bool ran = false;
    time.runWhileTimeMoves([&] {
        waitOnTheClock(1000ms);
        ran = true;
    });
    EXPECT_TRUE(ran);
    EXPECT_GE(time.now(), 1000u);
    // The lambda names its return type because one that only throws would be deduced as void.
    EXPECT_THROW(time.runWhileTimeMoves([]() -> int { throw std::runtime_error("refused"); }), std::runtime_error);
}
