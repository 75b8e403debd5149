/*
 * Checks KillWindowProcess against real entries in the WindowDirectory: it ends another process
 * that owns a window of the class, succeeds when there is no such window, and refuses when the
 * window belongs to the caller. The first case starts a child that registers the window and then
 * idles until it is killed.
 */
#include "common/KillWindowProcess.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/Clock.h"
#include "platform/WindowDirectory.h"
#include "testkit/ChildProcess.h"
#include "testkit/ScopedSuite.h"

using korvane::KillWindowProcess;
using korvane::platform::WindowDirectory;
using namespace std::chrono_literals;

namespace {
constexpr const char* kClass = "MixEngineUniqueClass";

bool waitForWindow(const char* windowClass) {
    const auto deadline = korvane::platform::uptimeMs() + 20000;
    while (korvane::platform::uptimeMs() < deadline) {
        if (WindowDirectory::find(windowClass)) return true;
        korvane::platform::sleepMs(2);
    }
    return false;
}
}  // namespace

KORVANE_CHILD_ROLE(ownsAMixEngineWindow) {
    WindowDirectory::add(kClass, "MixEngine");
    // pause returns after a handled signal, so the loop keeps the window's owner alive.
    for (;;) ::pause();
}

TEST(KillWindowProcessTest, EndsTheProgramOwningTheWindow) {
    korvane::testkit::ScopedSuite suite;
    korvane::testkit::ChildProcess child("ownsAMixEngineWindow");
    // The child registers its window at its own pace; killing earlier would find no window and
    // count as success.
    ASSERT_TRUE(waitForWindow(kClass));

    EXPECT_TRUE(KillWindowProcess(kClass, 5000ms));
    // 128 plus the signal number marks a death by signal, so a normal exit of the child fails
    // here.
    EXPECT_EQ(child.wait(10s), 128 + SIGKILL);
    EXPECT_FALSE(WindowDirectory::find(kClass));
}

TEST(KillWindowProcessTest, NoWindowOfTheClassIsSuccess) {
    korvane::testkit::ScopedSuite suite;
    EXPECT_TRUE(KillWindowProcess(kClass, std::nullopt));
}

TEST(KillWindowProcessTest, NeverEndsItsOwnProcess) {
    korvane::testkit::ScopedSuite suite;
    const auto handle = WindowDirectory::add(kClass, "ours");
    EXPECT_FALSE(KillWindowProcess(kClass, 100ms));
    WindowDirectory::remove(handle);
}
