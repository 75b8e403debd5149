/*
 * Tests a wake-up flag that remembers a signal until one wait() or take() consumes it, however
 * many signals came before. The cases cover signals given early, from another thread and under
 * load, and time-outs measured on a clock the test controls.
 */
#include "platform/sync/WakeSignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/sync/WaitDeadline.h"
#include "testkit/fixtures/CallOnThread.h"
#include "testkit/fixtures/ManualTime.h"

using korvane::platform::WakeSignal;
using korvane::testkit::CallOnThread;
using korvane::testkit::ManualTime;
using namespace std::chrono_literals;

namespace {

TEST(WakeSignalTest, SignalsGivenBeforeTheWaitCoalesceIntoOneWake) {
    WakeSignal wake;
    EXPECT_FALSE(wake.take());
    for (int i = 0; i < 5; ++i) wake.signal();
    EXPECT_TRUE(wake.wait(0ms));
    EXPECT_FALSE(wake.wait(0ms)) << "one wait takes every signal given before it";
    wake.signal();
    EXPECT_TRUE(wake.take());
    EXPECT_FALSE(wake.take());
}

TEST(WakeSignalTest, ASignalFromAnotherThreadEndsABlockedWait) {
    WakeSignal wake;
    CallOnThread<bool> waiter([&] { return wake.wait(korvane::platform::kForever); });
    // Without this the signal could come before the wait, and the test would not show that a
    // blocked thread is woken.
    waiter.waitUntilBlocked();
    wake.signal();
    EXPECT_TRUE(waiter.result());
    EXPECT_FALSE(wake.take());
}

TEST(WakeSignalTest, TimeOutRunsOnTheSuiteClock) {
    ManualTime time;
    WakeSignal wake;
    std::uint64_t elapsed = 0;
    EXPECT_FALSE(time.runWhileTimeMoves([&] { return wake.wait(10s); }, elapsed));
    // 10 s is 10'000 ms; less would mean that the wait gave up early.
    EXPECT_GE(elapsed, 10'000u);

    // Without the clock moving, only a signal ends the wait.
    CallOnThread<bool> waiter([&] { return wake.wait(50ms); });
    waiter.waitUntilBlocked();
    wake.signal();
    EXPECT_TRUE(waiter.result());
}

// Many producers, one consumer that counts what it finds after each wake: every item is seen
// although signals coalesce.
TEST(WakeSignalTest, NoSignalIsLostBetweenAProducerAndTheWaiter) {
    constexpr int kPerProducer = 5000;
    WakeSignal wake;
    std::atomic<int> produced{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < 3; ++p) {
        producers.emplace_back([&] {
            for (int i = 0; i < kPerProducer; ++i) {
                // The count goes up before the signal. The other way round, the consumer could
                // take the signal, still read the old count and wait again for an item whose
                // signal is already used up.
                produced.fetch_add(1);
                wake.signal();
            }
        });
    }
    int seen = 0;
    while (seen < 3 * kPerProducer) {
        // Waits only when nothing new has arrived. A wake may find the count unchanged, because
        // its signal belonged to an item already seen; the loop then just waits again.
        if (produced.load() == seen) {
            ASSERT_TRUE(wake.wait(30s)) << "a signal was lost at " << seen;
        }
        seen = produced.load();
    }
    for (std::thread& t : producers) t.join();
}

}  // namespace
