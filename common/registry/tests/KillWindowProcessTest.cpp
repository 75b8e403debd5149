/*
 * Checks ending a program by the class name of a window it listed in WindowDirectory, using a
 * child process as the victim.
 */
#include "common/registry/KillWindowProcess.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/bus/WindowDirectory.h"
#include "testkit/fixtures/ChildProcess.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ScopedSuite.h"

using korvane::KillWindowProcess;
using korvane::platform::WindowDirectory;
using korvane::testkit::eventually;
using namespace std::chrono_literals;

namespace {
constexpr const char* kClass = "MixEngineUniqueClass";
}  // namespace

KORVANE_CHILD_ROLE(ownsAMixEngineWindow) {
    WindowDirectory::add(kClass, "MixEngine");
    for (;;) ::pause();
}

TEST(KillWindowProcessTest, EndsTheProgramOwningTheWindow) {
    korvane::testkit::ScopedSuite suite;
    korvane::testkit::ChildProcess child("ownsAMixEngineWindow");
    // The child lists its window some time after it starts. Without this wait the kill could find
    // no window, which counts as success, and leave the child running.
    ASSERT_TRUE(eventually([] { return WindowDirectory::find(kClass).has_value(); }, 20s));

    EXPECT_TRUE(KillWindowProcess(kClass, 5000ms));
    // Death by a signal is expected as 128 plus the signal number, so SIGKILL, 9, gives 137.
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
