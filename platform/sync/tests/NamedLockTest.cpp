/*
 * Checks which holders of a named lock shut each other out, how a wait for it ends, and when the
 * name becomes free again. Several NamedLock objects of one name in the same process stand in for
 * separate programs, which works because each object counts as a holder of its own. Only the test
 * of a killed holder needs a real second process.
 */
#include "platform/sync/NamedLock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/system/Clock.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/fixtures/ChildProcess.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

using korvane::platform::kForever;
using korvane::platform::NamedLock;
using korvane::platform::SuiteRoot;
using korvane::testkit::ChildProcess;
using korvane::testkit::eventually;
using korvane::testkit::ManualTime;
using korvane::testkit::ScopedSuite;
using namespace std::chrono_literals;

namespace {
enum class Hold { None, Exclusive, Shared };

// Hold::None reports success without touching the lock, so table rows with no first holder pass
// the same assertion as the others.
bool take(NamedLock& lock, Hold hold) {
    switch (hold) {
        case Hold::Exclusive: return lock.tryLock();
        case Hold::Shared: return lock.tryLockShared();
        case Hold::None: break;
    }
    return true;
}

}  // namespace

TEST(NamedLockTest, HoldersExcludeEachOtherByKind) {
    ScopedSuite suite;
    struct Case {
        Hold first;
        Hold second;
        bool secondGetsIt;
    } cases[] = {
        {Hold::None, Hold::Exclusive, true},       {Hold::None, Hold::Shared, true},
        {Hold::Exclusive, Hold::Exclusive, false}, {Hold::Exclusive, Hold::Shared, false},
        {Hold::Shared, Hold::Exclusive, false},    {Hold::Shared, Hold::Shared, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.first) << "," << static_cast<int>(c.second));
        // The locks are made anew for each row and let go at its end, so no row inherits a holder
        // from the one before.
        NamedLock first("TransputerLinkMutex");
        NamedLock second("TransputerLinkMutex");
        ASSERT_TRUE(take(first, c.first));
        EXPECT_EQ(NamedLock::isHeld("TransputerLinkMutex"), c.first != Hold::None);
        EXPECT_EQ(take(second, c.second), c.secondGetsIt);
        // This also runs in the rows where the first lock took nothing, so unlocking a lock that
        // is not held has to do no harm.
        first.unlock();
        // Once the first lets go, the name is the second's alone, or free.
        EXPECT_EQ(NamedLock::isHeld("TransputerLinkMutex"), c.secondGetsIt);
        NamedLock third("TransputerLinkMutex");
        // An exclusive try succeeds only on a free name. In the row Shared, Shared the second
        // still holds it, so the third is refused; in Exclusive, Shared the second was turned
        // away, so the third gets it.
        EXPECT_EQ(third.tryLock(), !c.secondGetsIt);
    }
}

TEST(NamedLockTest, NameIsHeldUntilItsLastSharedHolderLetsGo) {
    ScopedSuite suite;
    EXPECT_FALSE(NamedLock::isHeld("MixEngineMutex"));
    auto first = std::make_unique<NamedLock>("MixEngineMutex");
    NamedLock second("MixEngineMutex");
    ASSERT_TRUE(first->tryLockShared());
    ASSERT_TRUE(second.tryLockShared());
    first.reset();  // closing lets go too
    EXPECT_TRUE(NamedLock::isHeld("MixEngineMutex"));
    second.unlock();
    EXPECT_FALSE(NamedLock::isHeld("MixEngineMutex"));
}

TEST(NamedLockTest, SharedHolderAloneCanTakeItExclusively) {
    ScopedSuite suite;
    NamedLock lock("Guard");
    ASSERT_TRUE(lock.tryLockShared());
    // The same object goes from shared to exclusive without unlocking first; its own shared hold
    // must not count against it, even with no time to wait.
    EXPECT_TRUE(lock.lock(0ms));
    // A shared try tells the two kinds apart: it would succeed if the lock were still only shared.
    EXPECT_FALSE(NamedLock("Guard").tryLockShared());
}

TEST(NamedLockTest, TimedLockGivesUpOnAManualClockAtOnce) {
    ScopedSuite suite;
    ManualTime time;
    NamedLock holder("Busy");
    ASSERT_TRUE(holder.tryLock());
    NamedLock waiter("Busy");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(waiter.lock(30s));
    EXPECT_FALSE(waiter.holds());
    // The two limits belong to different clocks: under 20 s of real time may pass, while the
    // manual clock has to show the full 30000 ms.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    EXPECT_GE(time.now(), 30000u);
}

TEST(NamedLockTest, LockWaitsForTheHolderToLetGo) {
    ScopedSuite suite;
    for (const std::chrono::milliseconds timeout : {std::chrono::milliseconds(30s), kForever}) {
        NamedLock holder("Handover");
        ASSERT_TRUE(holder.tryLock());
        NamedLock waiter("Handover");
        std::atomic<bool> got{false};
        std::thread thread([&] { got = waiter.lock(timeout); });
        // The unlock may come before or after the thread starts to wait, and the lock must be
        // obtained in both orders. With kForever a missed release would leave the join below
        // hanging.
        holder.unlock();
        thread.join();
        EXPECT_TRUE(got.load());
        // The waiter has not unlocked, so the former holder is refused.
        EXPECT_FALSE(holder.tryLock());
    }
}

// Takes the name given and stays until it is killed.
KORVANE_CHILD_ROLE(holdNamedLock) {
    NamedLock lock(args.at(0));
    // The exit codes tell failures apart: 2 when the name was already taken, 3 when nobody killed
    // the process in time. Neither can be mistaken for the 128 + SIGKILL the test expects.
    if (!lock.tryLock()) return 2;
    ::sleep(120);
    return 3;
}

TEST(NamedLockTest, KilledHolderFreesTheName) {
    ScopedSuite suite;
    ChildProcess child("holdNamedLock", {"TransputerLinkMutex"});
    // The child needs time to start; without this wait the try below could take the name before
    // the child does.
    ASSERT_TRUE(eventually([] { return NamedLock::isHeld("TransputerLinkMutex"); }));
    NamedLock lock("TransputerLinkMutex");
    EXPECT_FALSE(lock.tryLock());
    child.kill();
    // The child must have ended before the name is looked at, since its lock goes only when the
    // kernel closes its files.
    ASSERT_EQ(child.wait(30s), 128 + SIGKILL);
    EXPECT_FALSE(NamedLock::isHeld("TransputerLinkMutex"));
    EXPECT_TRUE(lock.lock(30s));
}

TEST(NamedLockTest, TwoSuiteRootsNeverShareAName) {
    ScopedSuite first;
    NamedLock inFirst("TransputerLinkMutex");
    ASSERT_TRUE(inFirst.tryLock());
    // The second suite starts while the first lock is still held, so a name shared between roots
    // would show up as held here.
    ScopedSuite second;
    EXPECT_FALSE(NamedLock::isHeld("TransputerLinkMutex"));
    EXPECT_TRUE(NamedLock("TransputerLinkMutex").tryLock());
}

TEST(NamedLockTest, NamesStayInsideTheRunDirectory) {
    ScopedSuite suite;
    for (const char* name : {".", "..", "Mix Engine Mutex", "a\\b"}) {
        // These odd names are accepted, but each must give a file directly in the run directory.
        // On Linux a backslash is an ordinary character in a file name, while the slash in the
        // names below separates directories and is refused.
        EXPECT_EQ(NamedLock(name).file().parent_path(), SuiteRoot::runDirectory()) << name;
    }
    EXPECT_THROW(NamedLock(""), std::invalid_argument);
    EXPECT_THROW(NamedLock("../outside"), std::invalid_argument);
    EXPECT_THROW(NamedLock::isHeld("a/b"), std::invalid_argument);
}
