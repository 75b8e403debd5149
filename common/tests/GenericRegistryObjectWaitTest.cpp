/*
 * Checks when a wait for a change of a registry value ends, and with which result. In most tests
 * the wait runs on a thread of its own through std::async while the test thread writes, deletes or
 * moves a manual clock, and the future tells whether the wait is over. The wait returns true for a
 * change of the value, and false for a timeout, a stop request or a missing key. The last test
 * uses the real clock and a child process as the writer.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stop_token>
#include <string>

#include "common/CurrentUserRegistryObject.h"
#include "platform/Clock.h"
#include "platform/RegistryStore.h"
#include "testkit/ChildProcess.h"
#include "testkit/ScopedSuite.h"

using namespace korvane;
using namespace std::chrono_literals;
using platform::Clock;
using platform::ManualClock;

namespace {

constexpr const char* kKey = "Software\\ZETVELK\\Zet Velk Bravik\\Main";
constexpr const char* kValue = "Auto Keep Frequency";
constexpr const char* kDoneKey = "Software\\ZETVELK\\WaitTestDone";

// Has to be declared after the clock it installs: locals are destroyed in reverse order, so the
// clock is uninstalled before it goes away. The futures come later still, and the destructor of a
// std::async future blocks until its task has ended, so the task never outlives the installed
// clock.
struct InstalledClock {
    explicit InstalledClock(Clock* clock) { Clock::install(clock); }
    ~InstalledClock() { Clock::install(nullptr); }
};

// In real time, far longer than anything here should take.
template <typename T>
bool Settles(std::future<T>& future) {
    // A future's wait_for runs on real time, so this limit holds even while the manual clock
    // stands still.
    return future.wait_for(30s) == std::future_status::ready;
}

class GenericRegistryObjectWaitTest : public ::testing::Test {
protected:
    korvane::testkit::ScopedSuite suite;
    CCurrentUserRegistryObject reg;

    // Creates the key and gives the value a known start of 1, which the tests then repeat or
    // change.
    GenericRegistryObjectWaitTest() { reg.WriteInt(kKey, kValue, 1); }
};

}  // namespace

KORVANE_CHILD_ROLE(writeUntilDone) {
    // Keeps changing the value until the parent has seen a change, so the parent never depends
    // on when its wait began.
    CCurrentUserRegistryObject reg;
    const auto giveUp = std::chrono::steady_clock::now() + 30s;
    // Counts up from 100, so each write differs from the one before and from the 1 stored by the
    // fixture.
    for (int n = 100; std::chrono::steady_clock::now() < giveUp; ++n) {
        if (reg.KeyExists(kDoneKey)) return 0;
        reg.WriteInt(kKey, kValue, n);
        platform::sleepMs(5);
    }
    return 1;
}

TEST_F(GenericRegistryObjectWaitTest, OnlyDifferentBytesEndTheWait) {
    ManualClock clock;
    InstalledClock installed(&clock);
    auto waiting = std::async(std::launch::async, [&] { return reg.WaitForValueChange(kKey, kValue, 300s); });
    // The same bytes again, other values and subkeys: writes under the key that change nothing
    // of this value. Kept up for a while so that they reach the wait.
    const auto until = std::chrono::steady_clock::now() + 100ms;
    while (std::chrono::steady_clock::now() < until && waiting.wait_for(0ms) != std::future_status::ready) {
        reg.WriteInt(kKey, kValue, 1);
        reg.WriteInt(kKey, "Other", 5);
        reg.WriteInt(std::string(kKey) + "\\Sub", kValue, 2);
    }
    EXPECT_EQ(waiting.wait_for(0ms), std::future_status::timeout);
    // Starts at 2 because 1 is already stored. Each write brings new bytes, so it doesn't matter
    // which of them the wait took as its starting point.
    for (int n = 2; waiting.wait_for(1ms) != std::future_status::ready && n < 100000; ++n) {
        reg.WriteInt(kKey, kValue, n);
    }
    ASSERT_TRUE(Settles(waiting));
    EXPECT_TRUE(waiting.get());
    // The manual clock never moved, so the 300 seconds can't have run out and the change alone
    // ended the wait.
    EXPECT_EQ(clock.uptimeMs(), 0u);
}

TEST_F(GenericRegistryObjectWaitTest, AValueThatAppearsOrVanishesIsAChange) {
    ManualClock clock;
    InstalledClock installed(&clock);
    auto appearing = std::async(std::launch::async, [&] { return reg.WaitForValueChange(kKey, "New", 300s); });
    // The value alternates between missing and present, so whichever state the wait starts from,
    // the opposite one follows.
    for (int n = 0; appearing.wait_for(1ms) != std::future_status::ready && n < 100000; ++n) {
        reg.DeleteValue(kKey, "New");
        reg.WriteInt(kKey, "New", 1);
    }
    ASSERT_TRUE(Settles(appearing));
    EXPECT_TRUE(appearing.get());
}

TEST_F(GenericRegistryObjectWaitTest, TheWaitTimesOutOnTheSuiteClock) {
    // A start other than 0 shows that the timeout counts from the beginning of the wait: 1000 +
    // 60000 is the earliest end.
    ManualClock clock(1000);
    InstalledClock installed(&clock);
    EXPECT_FALSE(reg.WaitForValueChange(kKey, kValue, 0ms));

    std::uint64_t endedAt = 0;
    auto waiting = std::async(std::launch::async, [&] {
        const bool changed = reg.WaitForValueChange(kKey, kValue, 60s);
        // Written on the waiting thread and read by the test only after the future is ready, which
        // orders the two accesses.
        endedAt = clock.uptimeMs();
        return changed;
    });
    // Time passes in steps, with writes of the same bytes between them, until the wait gives up.
    const auto giveUp = std::chrono::steady_clock::now() + 30s;
    while (waiting.wait_for(1ms) != std::future_status::ready && std::chrono::steady_clock::now() < giveUp) {
        reg.WriteInt(kKey, kValue, 1);
        clock.advance(5s);
    }
    ASSERT_TRUE(Settles(waiting));
    EXPECT_FALSE(waiting.get());
    EXPECT_GE(endedAt, 1000u + 60000u);
}

TEST_F(GenericRegistryObjectWaitTest, AStopRequestEndsTheWait) {
    std::stop_source stop;
    auto waiting = std::async(std::launch::async,
                              [&] { return reg.WaitForValueChange(kKey, kValue, std::nullopt, stop.get_token()); });
    // There is no timeout here, so the wait must still be running. The 20 ms also give the thread
    // time to get into it before the stop.
    EXPECT_EQ(waiting.wait_for(20ms), std::future_status::timeout);
    stop.request_stop();
    ASSERT_TRUE(Settles(waiting));
    EXPECT_FALSE(waiting.get());
    EXPECT_FALSE(reg.WaitForValueChange(kKey, kValue, std::nullopt, stop.get_token()));  // already stopped
}

TEST_F(GenericRegistryObjectWaitTest, AMissingOrDeletedKeyEndsTheWait) {
    EXPECT_FALSE(reg.WaitForValueChange("Software\\Nowhere", kValue));
    reg.WriteInt("Software\\Doomed", kValue, 1);
    // No one writes the value x, so the wait can end only because the key goes away.
    auto waiting = std::async(std::launch::async, [&] { return reg.WaitForValueChange("Software\\Doomed", "x"); });
    for (int n = 0; waiting.wait_for(1ms) != std::future_status::ready && n < 100000; ++n) {
        reg.DeleteKeyTree("Software\\Doomed");
        reg.WriteInt("Software\\Doomed", kValue, 1);
    }
    ASSERT_TRUE(Settles(waiting));
    EXPECT_FALSE(waiting.get());
}

TEST_F(GenericRegistryObjectWaitTest, AWriteByAnotherProgramEndsTheWait) {
    // Real clock: another process's writes arrive by polling.
    korvane::testkit::ChildProcess child("writeUntilDone");
    EXPECT_TRUE(reg.WaitForValueChange(kKey, kValue, 30s));
    // Must come before the wait for the child, which returns 0 only once it finds this key and
    // otherwise runs on for its 30 seconds and returns 1.
    reg.WriteInt(kDoneKey, "Done", 1);
    EXPECT_EQ(child.wait(), 0);
}
