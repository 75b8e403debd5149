/*
 * Checks what a RegistryChangeWatch reports and when: a change, a time-out, a cancel or the
 * deletion of its key. The fixture opens a suite and creates the watched key. Tests that need a
 * blocked wait run it through std::async and then act from the test thread, while the others make
 * the change first and wait with a zero time-out. Most install a manual clock, so that a wait can
 * run out only when the test moves time; the test with a second process uses the real clock.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "platform/Clock.h"
#include "platform/RegistryChangeWatch.h"
#include "platform/RegistryStore.h"
#include "testkit/ChildProcess.h"
#include "testkit/ScopedSuite.h"

using namespace korvane::platform;
using namespace std::chrono_literals;
using Scope = RegistryChangeWatch::Scope;

namespace {

constexpr const char* kKey = "Software\\ZETVELK\\Korvane";

// Installs a clock for one scope. Declare it after the clock it points to, so that it is destroyed
// first and the clock is uninstalled while it still exists.
struct InstalledClock {
    explicit InstalledClock(Clock* clock) { Clock::install(clock); }
    ~InstalledClock() { Clock::install(nullptr); }
};

class RegistryStoreWatchTest : public ::testing::Test {
protected:
    korvane::testkit::ScopedSuite suite;
    RegistryStore& store = RegistryStore::instance();
    // Dereferences the result at once, so every test here relies on the key having been created.
    // The suite member stands above it and is therefore set up first.
    RegistryKey key = *store.createKey(Hive::CurrentUser, kKey).key;
};

// Waits for a future in real time, far longer than anything here should take.
template <typename T>
bool settles(std::future<T>& future) {
    return future.wait_for(30s) == std::future_status::ready;
}

}  // namespace

// The key path comes in as the first argument; exit code 0 means that the key was opened and the
// value 7 written.
KORVANE_CHILD_ROLE(registryWriteOnce) {
    const auto key = RegistryStore::instance().createKey(Hive::CurrentUser, args.at(0)).key;
    return key && key->setValue("FromChild", RegistryValue::dword(7)) == RegistryStatus::Ok ? 0 : 1;
}

TEST_F(RegistryStoreWatchTest, AWriteInThisProcessWakesTheWaitWithoutTimePassing) {
    ManualClock clock;
    InstalledClock installed(&clock);
    RegistryChangeWatch watch(key, Scope::Key);
    auto waiting = std::async(std::launch::async, [&] { return watch.wait(300s); });
    EXPECT_EQ(waiting.wait_for(20ms), std::future_status::timeout);  // it does block
    key.setValue("DAWType", RegistryValue::dword(2));
    ASSERT_TRUE(settles(waiting));
    EXPECT_EQ(waiting.get(), ChangeWaitResult::Changed);
    // Nobody advanced the manual clock, so an uptime still at 0 shows that the write ended the
    // wait and not its 300 s limit.
    EXPECT_EQ(clock.uptimeMs(), 0u);
}

TEST_F(RegistryStoreWatchTest, AChangeBeforeTheWaitIsNotMissedAndIsReportedOnce) {
    ManualClock clock;
    InstalledClock installed(&clock);
    RegistryChangeWatch watch(key, Scope::Key);
    key.setValue("DAWType", RegistryValue::dword(1));
    EXPECT_EQ(watch.wait(0ms), ChangeWaitResult::Changed);
    EXPECT_EQ(watch.wait(0ms), ChangeWaitResult::TimedOut);
    key.setValue("DAWType", RegistryValue::dword(1));  // the same bytes again are a write all the same
    EXPECT_EQ(watch.wait(0ms), ChangeWaitResult::Changed);
}

TEST_F(RegistryStoreWatchTest, EachScopeSeesItsOwnChanges) {
    ManualClock clock;
    InstalledClock installed(&clock);
    const std::string child = std::string(kKey) + "\\Plugin";
    const std::string grandchild = child + "\\Inner";
    // All of this is made before the loop creates its watches, so none of it counts as a change in
    // a case. It also supplies what the cases open or delete, such as the value "old" and the
    // sibling key.
    store.createKey(Hive::CurrentUser, grandchild).key->setValue("x", RegistryValue::dword(0));
    store.createKey(Hive::CurrentUser, "Software\\ZETVELK\\Sibling");
    key.setValue("old", RegistryValue::dword(0));

    // The order of the cases matters: "subkey deleted" removes the key that "subkey made" has just
    // created.
    const struct {
        const char* change;
        std::function<void()> make;
        bool seenByKey;
        bool seenBySubtree;
    } cases[] = {
        {"value of the key set", [&] { key.setValue("DAWType", RegistryValue::dword(1)); }, true, true},
        {"value of the key deleted", [&] { key.deleteValue("old"); }, true, true},
        {"subkey made", [&] { store.createKey(Hive::CurrentUser, std::string(kKey) + "\\New"); }, true, true},
        {"subkey deleted", [&] { store.deleteKey(Hive::CurrentUser, std::string(kKey) + "\\New"); }, true, true},
        {"value of a subkey set",
         [&] { store.openKey(Hive::CurrentUser, child)->setValue("PluginEnabled", RegistryValue::dword(1)); }, false,
         true},
        {"key made two levels down", [&] { store.createKey(Hive::CurrentUser, grandchild + "\\More"); }, false, true},
        {"value two levels down set",
         [&] { store.openKey(Hive::CurrentUser, grandchild)->setValue("x", RegistryValue::dword(1)); }, false, true},
        {"value of a sibling set",
         [&] { store.openKey(Hive::CurrentUser, "Software\\ZETVELK\\Sibling")->setValue("v", RegistryValue::dword(1)); },
         false, false},
        {"value of the parent set",
         [&] { store.openKey(Hive::CurrentUser, "Software\\ZETVELK")->setValue("v", RegistryValue::dword(1)); }, false,
         false},
        {"same path in the other hive",
         [&] { store.createKey(Hive::LocalMachine, kKey).key->setValue("v", RegistryValue::dword(1)); }, false, false},
        {"nothing", [] {}, false, false},
    };
    for (const auto& c : cases) {
        // Each case gets new watches, made before the change, so a change of an earlier case
        // cannot be reported in a later one.
        RegistryChangeWatch keyWatch(key, Scope::Key);
        RegistryChangeWatch treeWatch(key, Scope::Subtree);
        c.make();
        const auto expected = [](bool seen) { return seen ? ChangeWaitResult::Changed : ChangeWaitResult::TimedOut; };
        EXPECT_EQ(keyWatch.wait(0ms), expected(c.seenByKey)) << c.change;
        EXPECT_EQ(treeWatch.wait(0ms), expected(c.seenBySubtree)) << c.change;
    }
}

TEST_F(RegistryStoreWatchTest, TheTimeOutRunsOnTheSuiteClock) {
    ManualClock clock(1000);
    InstalledClock installed(&clock);
    RegistryChangeWatch watch(key, Scope::Subtree);
    std::uint64_t startedAt = 0;
    std::uint64_t endedAt = 0;
    auto waiting = std::async(std::launch::async, [&] {
        // Read on the waiter's own thread, since the test thread may already have moved the clock
        // on before the waiter starts. The plain variables can be read after get(), which comes
        // after the thread's last write to them.
        startedAt = clock.uptimeMs();
        const auto result = watch.wait(60s);
        endedAt = clock.uptimeMs();
        return result;
    });
    // Time moves in steps until the waiter gives up; it must not give up before its 60 s.
    const auto giveUp = std::chrono::steady_clock::now() + 30s;
    while (waiting.wait_for(1ms) != std::future_status::ready && std::chrono::steady_clock::now() < giveUp) {
        // From a start at 1000 the wait may end at 61000 at the earliest, that is after twelve
        // steps of 5 s. The waiter may notice a few steps late, hence the comparison with "at
        // least" below.
        clock.advance(5s);
    }
    ASSERT_TRUE(settles(waiting));
    EXPECT_EQ(waiting.get(), ChangeWaitResult::TimedOut);
    EXPECT_GE(endedAt, startedAt + 60000);
}

TEST_F(RegistryStoreWatchTest, CancelEndsTheWaitAtOnceAndEveryLaterOne) {
    RegistryChangeWatch watch(key, Scope::Subtree);
    auto waiting = std::async(std::launch::async, [&] { return watch.wait(std::nullopt); });
    EXPECT_EQ(waiting.wait_for(20ms), std::future_status::timeout);
    watch.cancel();
    ASSERT_TRUE(settles(waiting));
    EXPECT_EQ(waiting.get(), ChangeWaitResult::Cancelled);
    // A write after the cancel must not turn the result back into Changed.
    key.setValue("DAWType", RegistryValue::dword(1));
    EXPECT_EQ(watch.wait(std::nullopt), ChangeWaitResult::Cancelled);

    // Here the cancel comes before any wait has begun, and it must hold for the first one too.
    RegistryChangeWatch early(key, Scope::Key);
    early.cancel();
    EXPECT_EQ(early.wait(std::nullopt), ChangeWaitResult::Cancelled);
}

TEST_F(RegistryStoreWatchTest, DeletingTheWatchedKeyEndsTheWait) {
    RegistryChangeWatch watch(key, Scope::Key);
    auto waiting = std::async(std::launch::async, [&] { return watch.wait(std::nullopt); });
    // Removes an ancestor, so the watched key goes with the tree. The test does not check that the
    // waiter has blocked yet: the result must be KeyDeleted in either order.
    ASSERT_EQ(store.deleteTree(Hive::CurrentUser, "Software"), RegistryStatus::Ok);
    ASSERT_TRUE(settles(waiting));
    EXPECT_EQ(waiting.get(), ChangeWaitResult::KeyDeleted);
    store.createKey(Hive::CurrentUser, kKey);  // the same path again is another key
    EXPECT_EQ(watch.wait(0ms), ChangeWaitResult::KeyDeleted);
}

TEST_F(RegistryStoreWatchTest, AWriteByAnotherProcessIsSeen) {
    // Real clock: the other process's change arrives through polling.
    RegistryChangeWatch watch(key, Scope::Key);
    // The watch exists before the child starts, so the child's write is a change for it however
    // early it comes.
    korvane::testkit::ChildProcess child("registryWriteOnce", {kKey});
    EXPECT_EQ(watch.wait(30s), ChangeWaitResult::Changed);
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(key.value("FromChild"), RegistryValue::dword(7));
}
