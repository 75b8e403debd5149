/*
 * Checks which programs survive KillConsolePrograms by starting idle copies under the real image
 * names and looking at what still runs afterwards. Each of these tests works in the fixture's own
 * suite, where a program is installed before copies of it are started. The last test starts no
 * programs and checks the name functions alone.
 */
#include "common/process/ConsolePrograms.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/process/ModuleNames.h"
#include "platform/process/ProcessTable.h"
#include "platform/sync/NamedLock.h"
#include "testkit/fixtures/IdleChildInstall.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using platform::ProcessTable;
using testkit::Install;
using testkit::Running;
using testkit::StartOldCopy;

constexpr std::chrono::milliseconds kGenerous{10000};

class ConsoleProgramsTest : public ::testing::Test {
protected:
    // Runs while m_suite still exists, as members are destroyed only after this body, so copies
    // that a test spared are ended before their suite goes.
    ~ConsoleProgramsTest() override {
        for (const auto& process : ProcessTable::list()) {
            ProcessTable::kill(process.pid);
            ProcessTable::waitForExit(process.pid, kGenerous);
        }
    }

    testkit::ScopedSuite m_suite;
};

TEST_F(ConsoleProgramsTest, AGroupIsSparedByItsCallerOrItsHeldLockUnlessForced) {
    struct Case {
        const char* what;
        int caller;
        bool lockHeld;
        bool force;
        bool automationEnds;
    };
    // The last row is forced as well, to show that the caller's own group is passed over before
    // force or the lock counts.
    const Case cases[] = {
        {"any caller, lock held", ConsolePrograms::kAnyCaller, true, false, false},
        {"any caller, lock held, forced", ConsolePrograms::kAnyCaller, true, true, true},
        {"any caller, no lock", ConsolePrograms::kAnyCaller, false, false, true},
        {"the automation engine itself", ConsolePrograms::kAutomation, false, true, false},
    };
    for (const char* name : {"Mixengine", "MixengineRZQ", "PanelMapper", "ZulClient", "Quorix"}) Install(name);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"Mixengine", "MixengineRZQ", "PanelMapper", "ZulClient", "Quorix"}) StartOldCopy(name);
        // Must be the automation group's instanceLock from Groups(); under another name the first
        // row would find Mixengine killed.
        platform::NamedLock lock("AutomationZet");
        if (c.lockHeld) {
            ASSERT_TRUE(lock.tryLockShared());
        }
        ConsolePrograms::KillConsolePrograms(c.caller, c.force);
        EXPECT_TRUE(Running("ZulClient").empty()) << "the client always ends";
        EXPECT_TRUE(Running("PanelMapper").empty());
        EXPECT_EQ(Running("Mixengine").empty(), c.automationEnds);
        EXPECT_EQ(Running("MixengineRZQ").empty(), c.automationEnds);
        EXPECT_TRUE(Running("Quorix").empty());
        // Spared copies would otherwise run on into the next row.
        for (const auto& process : ProcessTable::list()) {
            ProcessTable::kill(process.pid);
            ProcessTable::waitForExit(process.pid, kGenerous);
        }
    }
}

TEST_F(ConsoleProgramsTest, TheSurfaceControlCallerStopsBeforeItsGroup) {
    for (const char* name : {"Quorix", "QuorixServer", "Mixengine"}) {
        Install(name);
        StartOldCopy(name);
    }
    // Forced, so only the caller kind can keep the two Quorix programs; Mixengine ends because its
    // group comes earlier in the list.
    ConsolePrograms::KillConsolePrograms(ConsolePrograms::kSurfaceControl, true);
    EXPECT_TRUE(Running("Mixengine").empty());
    EXPECT_EQ(Running("Quorix").size(), 1u);
    EXPECT_EQ(Running("QuorixServer").size(), 1u);
}

TEST(ModuleNames, TitlesAreCapitalisedAtEachWordStart) {
    EXPECT_EQ(CapitaliseTitle("MIX-ENGINE"), "Mix-Engine");
    EXPECT_EQ(CapitaliseTitle("mixengine"), "Mixengine");
    EXPECT_EQ(CapitaliseTitle("desk screen_2a"), "Desk Screen_2a");
    EXPECT_EQ(CapitaliseTitle(""), "");
    // Both names are read from the running binary, so they change with the test program's file
    // name.
    EXPECT_EQ(GetModuleTitle(), "common_tests");
    EXPECT_EQ(std::filesystem::path(GetModulePathExactCase()).filename(), "common_tests");
}

}  // namespace
}  // namespace korvane
