// The companion programs are stood in for by copies of the idle helper program, installed under
// their names into the suite's folders.

#include "deskengine/base/ProcessControl.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/names/RegistryNames.h"
#include "common/registry/ServerSettings.h"
#include "platform/process/ProcessTable.h"
#include "platform/registry/RegistryValue.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/fixtures/IdleChildInstall.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace {

using korvane::ProgramStart;
using korvane::platform::ProcessTable;
using korvane::platform::SuiteRoot;
using korvane::testkit::ScopedSuite;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Upper limit for each wait in the destructor, applied per process and not to the whole list.
constexpr auto kGenerous = 20s;

using korvane::testkit::ExeOf;
using korvane::testkit::IdleChild;
using korvane::testkit::Install;
using korvane::testkit::Running;
using korvane::testkit::StartOldCopy;

// A suite of its own, and nothing this test started outlives it.
class ProcessControlTest : public ::testing::Test {
protected:
    // The destructor body runs before m_suite is destroyed, so the processes are killed and waited
    // for while the suite they belong to still exists.
    ~ProcessControlTest() override {
        for (const auto& process : ProcessTable::list()) {
            ProcessTable::kill(process.pid);
            ProcessTable::waitForExit(process.pid, kGenerous);
        }
    }

    ScopedSuite m_suite;
};

// Each row stores a DAW type, or none, and follows it through the read value, the chosen program
// name and the process that runs. The expected type is also the index into bridges. A missing
// value, 0xFFFFFFFF and 3 all fall back to 0, which is HuiLink.
TEST_F(ProcessControlTest, DawTypeChoosesTheBridgeThatRuns) {
    const char* bridges[] = {"HuiLink", "LogicLink", "NuendoLink"};
    for (const char* bridge : bridges) Install(bridge);
    const korvane::CLocalMachineRegistryObject machine;
    const struct {
        std::optional<std::uint32_t> stored;
        int dawType;
    } cases[] = {
        {std::nullopt, 0}, {0, 0}, {1, 1}, {2, 2}, {0xFFFFFFFF, 0}, {3, 0},
    };
    for (const auto& c : cases) {
        // The cast makes the trace show 0xFFFFFFFF as -1.
        SCOPED_TRACE(c.stored ? std::to_string(static_cast<std::int32_t>(*c.stored)) : "missing");
        if (c.stored) {
            ASSERT_TRUE(machine.WriteDword(korvane::SuiteRegistryKey, korvane::DawTypeValueName, *c.stored));
        } else {
            // The result is not checked, because the first row may find no value to delete.
            machine.DeleteValue(korvane::SuiteRegistryKey, korvane::DawTypeValueName);
        }
        EXPECT_EQ(korvane::ReadDawType(), c.dawType);
        EXPECT_EQ(korvane::GetDawBridgeProgram(), bridges[c.dawType]);

        std::vector<pid_t> old;
        // An old copy of every bridge runs first, so a start that removed just its own predecessor
        // would fail the checks below.
        for (const char* bridge : bridges) old.push_back(StartOldCopy(bridge));
        EXPECT_EQ(korvane::StartDawBridgeProgram(), ProgramStart::Started);
        // An exit code of 128 plus the signal number marks a process ended by that signal. SIGKILL
        // is 9, so 137 is expected.
        for (const pid_t pid : old) EXPECT_EQ(ProcessTable::exitCode(pid), 128 + SIGKILL) << "an old bridge runs on";
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(Running(bridges[i]).size(), i == c.dawType ? 1u : 0u) << bridges[i];
        }
        // This also clears the table for the next row, whose counts would otherwise include the
        // bridge started here.
        EXPECT_TRUE(korvane::KillDawBridgePrograms());
        for (const char* bridge : bridges) EXPECT_TRUE(Running(bridge).empty()) << bridge;
    }
}

// Both old copies must end by SIGKILL and exactly one new copy of each must run, which tells a
// replacement from a start that leaves a running program alone.
TEST_F(ProcessControlTest, PreampProgramsAreReplacedByFreshCopies) {
    Install("PreampLink");
    Install("PreampHuiLink");
    const pid_t oldLink = StartOldCopy("PreampLink");
    const pid_t oldHui = StartOldCopy("PreampHuiLink");

    EXPECT_EQ(korvane::StartPreampPrograms(), ProgramStart::Started);

    EXPECT_EQ(ProcessTable::exitCode(oldLink), 128 + SIGKILL);
    EXPECT_EQ(ProcessTable::exitCode(oldHui), 128 + SIGKILL);
    EXPECT_EQ(Running("PreampLink").size(), 1u);
    EXPECT_EQ(Running("PreampHuiLink").size(), 1u);
    EXPECT_TRUE(korvane::KillPreampPrograms());
    EXPECT_TRUE(Running("PreampLink").empty());
    EXPECT_TRUE(Running("PreampHuiLink").empty());
}

TEST_F(ProcessControlTest, ACompanionThatCannotBeStartedReportsFailure) {
    // Only one of the two preamplifier programs is installed: the other still starts.
    Install("PreampHuiLink");
    // The result is CannotStart as soon as one of the pair fails, so it doesn't mean that nothing
    // was started.
    EXPECT_EQ(korvane::StartPreampPrograms(), ProgramStart::CannotStart);
    EXPECT_EQ(Running("PreampHuiLink").size(), 1u);

    // This test installs neither a mix engine nor a bridge, so both calls have nothing to start.
    EXPECT_EQ(korvane::RestartMixEngine(), ProgramStart::CannotStart);
    EXPECT_EQ(korvane::StartDawBridgeProgram(), ProgramStart::CannotStart);
}

// Two installed copies share one name, so counting processes isn't enough: the path of the running
// one must equal the legacy path.
TEST_F(ProcessControlTest, MixEngineRestartsFromTheLegacyAutomationFolder) {
    Install("MixEngine");  // a copy in the program folder is not the one that starts
    const fs::path legacy = Install("MixEngine", "C:\\Bravik\\");
    const pid_t old = StartOldCopy("MixEngine");

    EXPECT_EQ(korvane::RestartMixEngine(), ProgramStart::Started);

    EXPECT_EQ(ProcessTable::exitCode(old), 128 + SIGKILL);
    // A count of one shows both that the old process is gone and that the copy in the program
    // folder was not started as well.
    const std::vector<pid_t> running = Running("mixengine.exe");
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(ExeOf(running[0]), legacy);
    EXPECT_EQ(korvane::GetLegacyAutomationFolder(), "C:\\Bravik\\");
    EXPECT_EQ(korvane::GetSystemDrive(), "C");
}

// Without readSetting the stored automation type plays no part, as the first two rows pass with no
// value at all. With it, 1 is accepted while 0, 2 and a missing value are refused. Loopback on the
// automation link or a missing program refuses in either case.
TEST_F(ProcessControlTest, LegacyAutomationNeedsTheProgramNoLoopbackAndTheSetting) {
    const korvane::CCurrentUserRegistryObject user;
    enum class Program { None, WithExe, WithoutExe };
    const struct {
        bool loopback;
        Program program;
        bool readSetting;
        std::optional<int> automationType;
        bool expected;
    } cases[] = {
        {false, Program::WithExe, false, std::nullopt, true},
        {false, Program::WithoutExe, false, std::nullopt, true},
        {false, Program::None, false, 1, false},
        {true, Program::WithExe, false, 1, false},
        {true, Program::WithExe, true, 1, false},
        {false, Program::WithExe, true, std::nullopt, false},
        {false, Program::WithExe, true, 0, false},
        {false, Program::WithExe, true, 1, true},
        {false, Program::WithExe, true, 2, false},
        {false, Program::None, true, 1, false},
    };
    const fs::path folder = SuiteRoot::mapPath("C:\\bravik\\");
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("row " + std::to_string(row++));
        // The folder is emptied for each row, since a file left by the previous row would count as
        // the program.
        fs::remove_all(folder);
        fs::create_directories(folder);
        // Either file name satisfies the check, with or without the extension; the content is a
        // mere placeholder.
        if (c.program == Program::WithExe) std::ofstream(folder / "BravikPlus.exe") << "x";
        if (c.program == Program::WithoutExe) std::ofstream(folder / "bravikplus") << "x";
        if (c.automationType) {
            ASSERT_TRUE(user.WriteDword(korvane::SuiteRegistryKey, "AutomationType",
                                        static_cast<std::uint32_t>(*c.automationType)));
        } else {
            // Removes what an earlier row stored, so that the missing case is really tested.
            user.DeleteValue(korvane::SuiteRegistryKey, "AutomationType");
        }
        korvane::ServerSettings settings;
        settings.LinkLoopback[korvane::ServerSettings::AutomationLink] = c.loopback;

        EXPECT_EQ(korvane::CheckLegacyAutomation(settings, c.readSetting), c.expected);
    }
}

}  // namespace
