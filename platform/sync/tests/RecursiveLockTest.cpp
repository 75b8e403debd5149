/*
 * Checks that a lock its holder may take repeatedly is freed only by the last matching release,
 * and that it keeps threads from changing a counter together.
 */
#include "platform/sync/RecursiveLock.h"

#include <gtest/gtest.h>

#include <thread>

using korvane::platform::RecursiveLock;

namespace {
// Asks from a second thread, as the holder's own tryLock() would succeed.
bool freeForAnotherThread(RecursiveLock& lock) {
    bool took = false;
    std::thread other([&] {
        took = lock.tryLock();
        if (took) lock.unlock();
    });
    other.join();
    return took;
}
}  // namespace

TEST(RecursiveLockTest, ReenteredLockStaysHeldUntilTheOutermostRelease) {
    RecursiveLock lock;
    {
        RecursiveLock::Guard outer(lock);
        {
            RecursiveLock::Guard inner(lock);
            EXPECT_TRUE(lock.tryLock());  // the holder may take it once more
            lock.unlock();
        }
        EXPECT_FALSE(freeForAnotherThread(lock));
    }
    EXPECT_TRUE(freeForAnotherThread(lock));
}

TEST(RecursiveLockTest, ExcludesOtherThreads) {
    RecursiveLock lock;
    // A plain long, not an atomic: if two threads were ever let in together, lost additions could
    // leave it below 4 * 10000.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                RecursiveLock::Guard guard(lock);
                RecursiveLock::Guard again(lock);
                ++counter;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(counter, 40000);
}
