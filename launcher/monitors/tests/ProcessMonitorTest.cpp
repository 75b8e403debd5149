// The process monitor: a line for each watched program that started or stopped since the last
// look, and nothing for what did not change.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "launcher/monitors/ProcessMonitor.h"
#include "testkit/fixtures/DebugCapture.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "testkit/fixtures/IdleChildInstall.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "platform/process/ProcessTable.h"

namespace korvane {
namespace {

using Lines = std::vector<std::string>;

TEST(ProcessMonitorTest, TheWatchListIsTheSuiteButTheLauncher) {
    EXPECT_EQ(CProcessMonitor::SuiteWatchList(),
              (Lines{"HuiLink", "LogicLink", "NuendoLink", "DeskEngine", "DeskScreen", "DeskEngineCE.exe",
                     "KorvaneConsoleScreen_CE.exe", "HostWatchCE.exe", "DeskLcd", "PreampLink", "PreampHuiLink"}));
}

TEST(ProcessMonitorTest, EachChangeIsOneLineAndAStateThatStaysWritesNothing) {
    testkit::ScopedSuite suite;
    testkit::EventLogCapture log;
    CProcessMonitor monitor({"DeskEngine", "DeskScreen", "HuiLink"}, false);
    struct Step {
        Lines running;
        std::uint32_t tick;
        Lines lines;
    };
    const Step steps[] = {
        {{"deskscreen", "bash"}, 100, {"DeskScreen Process is RUNNING: 100"}},
        {{"DeskScreen"}, 600, {}},
        {{"DeskScreen", "DeskEngine", "HuiLink.exe"}, 1100,
         {"DeskEngine Process is RUNNING: 1100", "HuiLink Process is RUNNING: 1100"}},
        {{"DeskEngine"}, 1600, {"DeskScreen Process has STOPPED: 1600", "HuiLink Process has STOPPED: 1600"}},
        {{}, 2100, {"DeskEngine Process has STOPPED: 2100"}},
        {{"SuiteLauncher", "MixEngine"}, 2600, {}},
    };
    std::size_t logged = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.tick);
        EXPECT_EQ(monitor.Cycle(step.running, step.tick), step.lines);
        logged += step.lines.size();
    }
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), logged);
    EXPECT_EQ(entries.front().text, "DeskScreen Process is RUNNING: 100");
}

TEST(ProcessMonitorTest, AProgramAlreadyRunningIsLoggedAtTheFirstLook) {
    testkit::ScopedSuite suite;
    testkit::Install("DeskScreen");
    const pid_t screen = testkit::StartOldCopy("DeskScreen");
    testkit::DebugCapture debug;
    CProcessMonitor monitor(CProcessMonitor::SuiteWatchList(), false);
    const Lines lines = monitor.CycleNow();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("DeskScreen Process is RUNNING: ", 0), 0u) << lines[0];
    const auto texts = debug.texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), lines[0] + "\n"), texts.end()) << "the debugger sees the line";
    platform::ProcessTable::kill(screen);
    platform::ProcessTable::waitForExit(screen, std::chrono::seconds(20));
    EXPECT_EQ(monitor.CycleNow().size(), 1u);
}

}  // namespace
}  // namespace korvane
