// A pass that waits is told from a pass that works or waits for a processor: only the first is
// held, and a held pass warns once per quiet spell, counting the others.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/base/EventLogEntry.h"
#include "deskengine/engine/LoopHoldWatch.h"
#include "testkit/fixtures/EventLogCapture.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

constexpr double kLimitMs = 8.0;

// A wait on something that never comes: what a pass does when a peer holds it.
void WaitOnNothing(std::chrono::milliseconds span) {
    std::mutex mutex;
    std::condition_variable never;
    std::unique_lock lock(mutex);
    never.wait_for(lock, span, [] { return false; });
}

// Work on the processor for at least the span, whatever share of one the machine gives.
void Work(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    volatile std::uint64_t sum = 0;
    while (std::chrono::steady_clock::now() < end) sum = sum + 1;
}

std::size_t Warnings(const testkit::EventLogCapture& log) {
    std::size_t count = 0;
    for (const testkit::LoggedEntry& entry : log.entries())
        if (entry.text.find("main loop was held") != std::string::npos) ++count;
    return count;
}

TEST(LoopHoldWatchTest, APassThatWaitsIsHeldAndOneThatWorksIsNot) {
    testkit::EventLogCapture log;
    CEventLogEntry entries;
    CLoopHoldWatch watch(entries, kLimitMs);

    watch.PassStarted();
    Work(30ms);
    watch.PassEnded(1000);
    EXPECT_EQ(watch.HeldPasses(), 0u) << "working, or waiting for a processor, is not being held";

    watch.PassStarted();
    WaitOnNothing(30ms);
    watch.PassEnded(2000);
    EXPECT_EQ(watch.HeldPasses(), 1u);
    EXPECT_GE(watch.LongestHeldMs(), 25.0);
    EXPECT_EQ(Warnings(log), 1u);
}

TEST(LoopHoldWatchTest, HeldPassesWithinAQuietSpellAreCountedInTheNextWarning) {
    testkit::EventLogCapture log;
    CEventLogEntry entries;
    CLoopHoldWatch watch(entries, kLimitMs);
    const auto heldPass = [&](std::uint64_t nowMs) {
        watch.PassStarted();
        WaitOnNothing(15ms);
        watch.PassEnded(nowMs);
    };
    heldPass(1000);
    heldPass(2000);
    heldPass(3000);
    EXPECT_EQ(Warnings(log), 1u) << "one warning for the spell";
    heldPass(1000 + CLoopHoldWatch::kQuietMs);
    ASSERT_EQ(Warnings(log), 2u);
    EXPECT_NE(log.entries().back().text.find("2 more since the last report"), std::string::npos)
        << log.entries().back().text;
    EXPECT_EQ(watch.HeldPasses(), 4u);
}

}  // namespace
}  // namespace korvane
