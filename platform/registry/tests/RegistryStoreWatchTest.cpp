/*
 * Checks waits for registry changes: which changes a watch reports, how a wait ends by time-out,
 * cancellation or deletion of the key, and how a write by another process reaches it. A watch
 * observes from its construction, so the tests build it first and then make the change, either
 * before calling wait or while a second thread is already waiting. Where ManualTime holds the
 * clock still, a wait that ends was woken and did not run out. The last test covers the store's
 * change count, which needs no watch.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/registry/RegistryChangeWatch.h"
#include "platform/registry/RegistryStore.h"
#include "testkit/fixtures/CallOnThread.h"
#include "testkit/fixtures/ChildProcess.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane::platform;
using korvane::testkit::CallOnThread;
using korvane::testkit::ManualTime;
using namespace std::chrono_literals;
using Scope = RegistryChangeWatch::Scope;

namespace {

constexpr const char* kKey = "Software\\ZETVELK\\Korvane";

// The order of the members matters: suite is set up before instance() is first called, and key is
// made through store.
class RegistryStoreWatchTest : public ::testing::Test {
protected:
    korvane::testkit::ScopedSuite suite;
    RegistryStore& store = RegistryStore::instance();
    RegistryKey key = *store.createKey(Hive::CurrentUser, kKey).key;
};

}  // namespace

// Runs in the child process with the key's path as its first argument. The exit code is 0 only if
// the key could be opened or made and the write was accepted, so the parent can tell a failed
// write from a missed change.
KORVANE_CHILD_ROLE(registryWriteOnce) {
    const auto key = RegistryStore::instance().createKey(Hive::CurrentUser, args.at(0)).key;
    return key && key->setValue("FromChild", RegistryValue::dword(7)) == RegistryStatus::Ok ? 0 : 1;
}

TEST_F(RegistryStoreWatchTest, AWriteInThisProcessWakesTheWaitWithoutTimePassing) {
    ManualTime time;
    RegistryChangeWatch watch(key, Scope::Key);
    // Nobody moves the manual clock, so the 300 s cannot run out and only the write below can end
    // this wait.
    CallOnThread waiting([&] { return watch.wait(300s); });
    // It does block: the write meets a wait under way.
    waiting.waitUntilBlockedInAnyWait();
    EXPECT_FALSE(waiting.endsWithin(0ms));
    key.setValue("DAWType", RegistryValue::dword(2));
    EXPECT_EQ(waiting.result(), ChangeWaitResult::Changed);
    EXPECT_EQ(time.now(), 0u);
}

TEST_F(RegistryStoreWatchTest, AChangeBeforeTheWaitIsNotMissedAndIsReportedOnce) {
    ManualTime time;
    RegistryChangeWatch watch(key, Scope::Key);
    key.setValue("DAWType", RegistryValue::dword(1));
    // A wait of 0 ms looks once and returns. The first call uses up the change, so the second
    // finds nothing new and times out.
    EXPECT_EQ(watch.wait(0ms), ChangeWaitResult::Changed);
    EXPECT_EQ(watch.wait(0ms), ChangeWaitResult::TimedOut);
    key.setValue("DAWType", RegistryValue::dword(1));  // the same bytes again are a write all the same
    EXPECT_EQ(watch.wait(0ms), ChangeWaitResult::Changed);
}

TEST_F(RegistryStoreWatchTest, EachScopeSeesItsOwnChanges) {
    ManualTime time;
    const std::string child = std::string(kKey) + "\\Plugin";
    const std::string grandchild = child + "\\Inner";
    // All of this exists before any watch is built. Otherwise setting a value in Inner would also
    // make keys, and deleting "old" would change nothing.
    store.createKey(Hive::CurrentUser, grandchild).key->setValue("x", RegistryValue::dword(0));
    store.createKey(Hive::CurrentUser, "Software\\ZETVELK\\Sibling");
    key.setValue("old", RegistryValue::dword(0));

    // The key scope covers the key's own values and the making or deleting of its direct subkeys;
    // the subtree scope adds everything deeper. Rows run in order on one store: "subkey deleted"
    // removes the New that the row before it made.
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
        // Fresh watches for each row, so a change from an earlier row cannot be reported again.
        RegistryChangeWatch keyWatch(key, Scope::Key);
        RegistryChangeWatch treeWatch(key, Scope::Subtree);
        c.make();
        const auto expected = [](bool seen) { return seen ? ChangeWaitResult::Changed : ChangeWaitResult::TimedOut; };
        // With no time to wait, a change by this process must already be visible to the watch when
        // the call that made it returns.
        EXPECT_EQ(keyWatch.wait(0ms), expected(c.seenByKey)) << c.change;
        EXPECT_EQ(treeWatch.wait(0ms), expected(c.seenBySubtree)) << c.change;
    }
}

TEST_F(RegistryStoreWatchTest, TheTimeOutRunsOnTheSuiteClock) {
    ManualTime time(1000);
    RegistryChangeWatch watch(key, Scope::Subtree);
    // Time moves in steps until the waiter gives up; it must not give up before its 60 s.
    std::uint64_t elapsed = 0;
    EXPECT_EQ(time.runWhileTimeMoves([&] { return watch.wait(60s); }, elapsed, 5s), ChangeWaitResult::TimedOut);
    // elapsed counts milliseconds, so 60 s is 60000. It is only a lower bound, because the clock
    // may move on before the waiter returns.
    EXPECT_GE(elapsed, 60000u);
}

TEST_F(RegistryStoreWatchTest, CancelEndsTheWaitAtOnceAndEveryLaterOne) {
    RegistryChangeWatch watch(key, Scope::Subtree);
    // nullopt sets no time limit, so a cancel that failed to wake the waiter would leave this
    // thread blocked.
    CallOnThread waiting([&] { return watch.wait(std::nullopt); });
    waiting.waitUntilBlockedInAnyWait();
    EXPECT_FALSE(waiting.endsWithin(0ms));
    watch.cancel();
    EXPECT_EQ(waiting.result(), ChangeWaitResult::Cancelled);
    // A real change after the cancel: the next wait must still answer Cancelled, not Changed.
    key.setValue("DAWType", RegistryValue::dword(1));
    EXPECT_EQ(watch.wait(std::nullopt), ChangeWaitResult::Cancelled);

    RegistryChangeWatch early(key, Scope::Key);
    // Cancelling with no wait under way must be remembered, or the wait below would block without
    // end.
    early.cancel();
    EXPECT_EQ(early.wait(std::nullopt), ChangeWaitResult::Cancelled);
}

TEST_F(RegistryStoreWatchTest, DeletingTheWatchedKeyEndsTheWait) {
    RegistryChangeWatch watch(key, Scope::Key);
    // There is no check that the thread is already blocked, because the answer must be KeyDeleted
    // whether the deletion comes before or during the wait.
    CallOnThread waiting([&] { return watch.wait(std::nullopt); });
    // The watched key is not named here; it goes because an ancestor's whole tree is deleted.
    ASSERT_EQ(store.deleteTree(Hive::CurrentUser, "Software"), RegistryStatus::Ok);
    EXPECT_EQ(waiting.result(), ChangeWaitResult::KeyDeleted);
    store.createKey(Hive::CurrentUser, kKey);  // the same path again is another key
    // Unlike Changed, KeyDeleted is not used up by being reported once.
    EXPECT_EQ(watch.wait(0ms), ChangeWaitResult::KeyDeleted);
}

TEST_F(RegistryStoreWatchTest, AWriteByAnotherProcessIsSeen) {
    // Real clock: the other process's change arrives through polling.
    RegistryChangeWatch watch(key, Scope::Key);
    // The child starts only after the watch exists, so its write cannot fall before the
    // observation begins.
    korvane::testkit::ChildProcess child("registryWriteOnce", {kKey});
    EXPECT_EQ(watch.wait(30s), ChangeWaitResult::Changed);
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(key.value("FromChild"), RegistryValue::dword(7));
}

TEST_F(RegistryStoreWatchTest, AWriteByAnotherProcessWakesTheWaitWithoutTimePassing) {
    // The clock stands still: a wait that only looked at the store from time to time would
    // never see the other process's write.
    ManualTime time;
    RegistryChangeWatch watch(key, Scope::Key);
    CallOnThread waiting([&] { return watch.wait(300s); });
    waiting.waitUntilBlockedInAnyWait();
    korvane::testkit::ChildProcess child("registryWriteOnce", {kKey});
    // Once the child has exited with 0 its write was accepted, so a wait that stays blocked after
    // this has missed it.
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(waiting.result(), ChangeWaitResult::Changed);
    EXPECT_EQ(time.now(), 0u);
}

// A reader that found a value missing may trust that it is still missing while the suite-wide
// count stands: every committed change moves it, in this process or another, and nothing else.
TEST_F(RegistryStoreWatchTest, TheChangeCountMovesWithEveryCommittedChangeAndOnlyThen) {
    const auto count = [&] { return store.changeCount().value_or(0); };
    // Without this check a missing count would read as 0 both times, and the rows that expect no
    // movement would pass without testing anything.
    ASSERT_TRUE(store.changeCount().has_value());
    struct Case {
        const char* what;
        std::function<void()> act;
        bool moves;
    };
    // The rows build on each other: "A" is set, deleted, and then missing for the third row, and
    // Sub is made before it is deleted. Deleting what is not there, or creating a key that exists,
    // commits nothing and must leave the count alone.
    const Case cases[] = {
        {"a value set", [&] { key.setValue("A", RegistryValue::dword(1)); }, true},
        {"a value deleted", [&] { key.deleteValue("A"); }, true},
        {"a missing value deleted", [&] { key.deleteValue("A"); }, false},
        {"a key made", [&] { store.createKey(Hive::CurrentUser, std::string(kKey) + "\\Sub"); }, true},
        {"a key that exists opened by create", [&] { store.createKey(Hive::CurrentUser, kKey); }, false},
        {"a key deleted", [&] { store.deleteKey(Hive::CurrentUser, std::string(kKey) + "\\Sub"); }, true},
        {"a missing tree deleted", [&] { store.deleteTree(Hive::CurrentUser, "Software\\None"); }, false},
        {"a read", [&] { (void)key.value("A"); }, false},
        {"a write by another process",
         [] { EXPECT_EQ(korvane::testkit::ChildProcess("registryWriteOnce", {kKey}).wait(), 0); }, true},
    };
    for (const Case& c : cases) {
        // The writer's commit of the case before moves the count again: it is done first.
        store.flush();
        const std::uint64_t before = count();
        c.act();
        // Only a difference is checked, not a step of one, since a single change may move the
        // count when it is made and again when it is committed.
        EXPECT_EQ(count() != before, c.moves) << c.what;
    }
}
