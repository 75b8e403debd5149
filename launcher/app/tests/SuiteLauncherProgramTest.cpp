// SuiteLauncher as a program, headless in a suite of its own, with the real DeskScreen and
// DeskEngine on the console simulator and the idle stand-in for the programs not built yet: it
// ends what an earlier run left, starts DeskScreen (which starts DeskEngine), and its exit
// operation gets DeskEngine's save before every suite program is ended; a second copy refuses
// to run.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/names/ProcessNames.h"
#include "common/names/RegistryNames.h"
#include "common/names/WindowMessageNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "launcher/app/SuiteLauncherApp.h"
#include "launcher/hostlink/MapHostDrive.h"
#include "platform/bus/MessageBus.h"
#include "platform/process/ProcessTable.h"
#include "testkit/console/ConsoleSimulator.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/Files.h"
#include "testkit/fixtures/IdleChildInstall.h"
#include "testkit/fixtures/InstalledPrograms.h"
#include "testkit/fixtures/RunningProgram.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/launcher/LauncherDouble.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using testkit::eventually;

constexpr const char* kDesk = R"(
link 2
panel id=Master type=Faders
link 4
panel id=0 type=Faders
)";

// Every peer on this computer, short link time-outs, no wait for the computer's up-time.
void ConfigureSuite() {
    CLocalMachineRegistryObject machine;
    machine.WriteString(SuiteRegistryKey, EmbeddedHostAddressValueName, "LocalHost");
    machine.WriteDword(SuiteRegistryKey, NewComputerValueName, 1);
    machine.WriteDword(SuiteRegistryKey, "HUI Vista Wait", 0);
    CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, "ComPortTimeout", 200);
}

bool NoneRunning(const std::vector<std::string>& names) {
    for (const std::string& name : names)
        if (platform::ProcessTable::isRunning(name)) return false;
    return true;
}

class SuiteLauncherProgramTest : public ::testing::Test {
protected:
    SuiteLauncherProgramTest() { ConfigureSuite(); }

    testkit::ScopedSuite m_Suite{testkit::ScopedSuite::Ports::Leased};
    testkit::ConsoleSimulator m_Console{testkit::DeskDescription::parse(kDesk), testkit::LinkPorts::fromRegistry()};
};

TEST_F(SuiteLauncherProgramTest, TheLauncherStartsTheSuiteAndItsExitSavesBeforeEveryProgramEnds) {
    // Sees DeskEngine's heartbeats and its "saved" answers on the bus.
    testkit::LauncherDouble watcher;
    testkit::InstalledPrograms installed({"DeskScreen", "DeskEngine"});
    // What an earlier run left running.
    testkit::Install("HuiLink");
    testkit::Install("DeskLcd");
    const pid_t oldBridge = testkit::StartOldCopy("HuiLink");
    const pid_t oldLogo = testkit::StartOldCopy("DeskLcd");

    testkit::RunningProgram launcher("SuiteLauncher");
    EXPECT_TRUE(eventually([&] { return platform::ProcessTable::waitForExit(oldBridge, 0ms); }, 30s));
    EXPECT_TRUE(eventually([&] { return platform::ProcessTable::waitForExit(oldLogo, 0ms); }, 30s));
    ASSERT_TRUE(eventually([] { return platform::ProcessTable::isRunning("DeskScreen"); }, 30s))
        << "the launcher starts DeskScreen";
    ASSERT_TRUE(watcher.waitForHeartbeats(1, 90s)) << "DeskScreen started DeskEngine, whose main loop runs";

    {
        testkit::RunningProgram second("SuiteLauncher");
        EXPECT_EQ(second.waitForExit(), CSuiteLauncherApp::kExitSecondCopy);
    }
    EXPECT_FALSE(launcher.waitForExit(0ms).has_value()) << "the first copy runs on";

    const std::size_t savesBefore = watcher.saves();
    const std::uint32_t serviceControl = platform::MessageBus::registerMessage(MessageName::msgServiceControl);
    ASSERT_NE(serviceControl, 0u);
    platform::MessageBus::broadcast(serviceControl, static_cast<std::uint64_t>(ServiceControlCode::Exit), 0);
    EXPECT_EQ(launcher.waitForExit(60s), 0) << "the exit operation ends the launcher";
    EXPECT_GT(watcher.saves(), savesBefore) << "DeskEngine saved on the launcher's request";
    std::vector<std::string> suite(SuiteProcessList.begin(), SuiteProcessList.end());
    suite.emplace_back(MixEngineProcessName);
    std::erase(suite, std::string());
    EXPECT_TRUE(eventually([&] { return NoneRunning(suite); }, 30s)) << "every suite program has ended";
}

TEST_F(SuiteLauncherProgramTest, AStopRequestRunsTheExitOperation) {
    testkit::RunningProgram launcher("SuiteLauncher");
    // DeskScreen is not installed: its start is reported and the launcher stays resident.
    const auto log = m_Suite.root() / "log" / "SuiteLauncher.log";
    ASSERT_TRUE(eventually([&] { return testkit::fileText(log).find("Cannot start DeskScreen") != std::string::npos; }, 30s));
    testkit::Install("DeskLcd");
    const pid_t logo = testkit::StartOldCopy("DeskLcd");
    EXPECT_EQ(launcher.stop(60s), 0);
    EXPECT_TRUE(platform::ProcessTable::waitForExit(logo, 0ms)) << "the exit operation stopped the suite first";
}

// With an embedded host that cannot be reached, the host's failures are logged, not asked about:
// nothing waits for an answer during the start or the exit, and a stop request ends the launcher
// within seconds (headless, where no box could ever be answered).
TEST_F(SuiteLauncherProgramTest, AnUnreachableEmbeddedHostHoldsNeitherTheStartNorTheEnd) {
    CLocalMachineRegistryObject().WriteDword(SuiteRegistryKey, NewComputerValueName, 0);
    testkit::RunningProgram launcher("SuiteLauncher");
    const auto log = m_Suite.root() / "log" / "SuiteLauncher.log";
    ASSERT_TRUE(eventually([&] { return testkit::fileText(log).find("Cannot Stop CE Host Shell") != std::string::npos; }, 30s))
        << "the host's failure is logged";
    ASSERT_TRUE(eventually([&] { return testkit::fileText(log).find("Cannot start DeskScreen") != std::string::npos; }, 30s))
        << "the start went on past it";
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(launcher.stop(60s), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 10s) << "the end is not held by the host";
}

// The drive is mapped to the share the operator configured, not to a fixed share of the host.
TEST_F(SuiteLauncherProgramTest, TheHostDriveMapsToTheConfiguredShare) {
    CLocalMachineRegistryObject machine;
    machine.WriteDword(SuiteRegistryKey, NewComputerValueName, 0);
    machine.WriteString(SuiteRegistryKey, CMapHostDrive::kShareValueName, "\\\\127.0.0.1\\Disk2");
    testkit::RunningProgram launcher("SuiteLauncher");
    const auto log = m_Suite.root() / "log" / "SuiteLauncher.log";
    EXPECT_TRUE(eventually([&] { return testkit::fileText(log).find("the host's share \\\\127.0.0.1\\Disk2") != std::string::npos; }, 30s))
        << testkit::fileText(log);
    EXPECT_EQ(launcher.stop(60s), 0);
}

}  // namespace
}  // namespace korvane
