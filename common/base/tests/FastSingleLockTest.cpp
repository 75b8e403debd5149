/*
 * Runs six threads that add to one plain counter under a shared critical section, some of them
 * locking it up to three times over, and compares the total with the number of additions.
 */
#include "common/base/FastSingleLock.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using korvane::CFastCriticalSection;
using korvane::CFastSingleLock;

namespace {

// Adds one under the lock, re-entering it the way a device operation calls another.
void addNested(CFastCriticalSection& section, long& total, int depth) {
    CFastSingleLock lock(section);
    if (depth > 0) {
        addNested(section, total, depth - 1);
        return;
    }
    // Reading, yielding and writing back as separate steps invites a lost update if two threads
    // were inside at once; the total would then miss 6 * 400 = 2400.
    const long seen = total;
    std::this_thread::yield();
    total = seen + 1;
}

}  // namespace

TEST(FastSingleLockTest, ThreadsTakeTurnsAndMayReenterTheirOwnSection) {
    CFastCriticalSection section;
    long total = 0;
    constexpr int kThreads = 6;
    constexpr int kRounds = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) addNested(section, total, t % 3);
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(total, long{kThreads} * kRounds);
}
