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
    // The comparison covers the order too, which must be that of the suite's process table.
    EXPECT_EQ(CProcessMonitor::SuiteWatchList(),
              (Lines{"HuiLink", "LogicLink", "NuendoLink", "DeskEngine", "DeskScreen", "DeskEngineCE.exe",
                     "KorvaneConsoleScreen_CE.exe", "HostWatchCE.exe", "DeskLcd", "PreampLink", "PreampHuiLink"}));
}

TEST(ProcessMonitorTest, EachChangeIsOneLineAndAStateThatStaysWritesNothing) {
    testkit::ScopedSuite suite;
    testkit::EventLogCapture log;
    CProcessMonitor monitor({"DeskEngine", "DeskScreen", "HuiLink"}, false);
    // The steps share one monitor, so each expects only the changes from the step before and their
    // order matters. They also cover names that differ in case or carry ".exe", and two copies of
    // HuiLink, where the first listed, 220, is reported. Lines follow the watch list, not the
    // process list: DeskEngine comes before DeskScreen in the fifth step.
    struct Step {
        std::vector<platform::ProcessInfo> running;
        Lines lines;
    };
    // Each line names the process id of the copy that started, and the stop the id that ended.
    const Step steps[] = {
        {{{100, "deskscreen"}, {7, "bash"}}, {"DeskScreen Process is RUNNING: 100"}},
        {{{100, "DeskScreen"}}, {}},
        {{{100, "DeskScreen"}, {210, "DeskEngine"}, {220, "HuiLink.exe"}, {230, "HuiLink"}},
         {"DeskEngine Process is RUNNING: 210", "HuiLink Process is RUNNING: 220"}},
        {{{210, "DeskEngine"}}, {"DeskScreen Process has STOPPED: 100", "HuiLink Process has STOPPED: 220"}},
        {{{310, "DeskScreen"}}, {"DeskEngine Process has STOPPED: 210", "DeskScreen Process is RUNNING: 310"}},
        {{{310, "DeskScreen"}, {1, "SuiteLauncher"}, {2, "MixEngine"}}, {}},
    };
    // Counts the expected lines of all steps, 7 in total, to show that the event log received no
    // others.
    std::size_t logged = 0;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(monitor.Cycle(steps[i].running), steps[i].lines);
        logged += steps[i].lines.size();
    }
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), logged);
    EXPECT_EQ(entries.front().text, "DeskScreen Process is RUNNING: 100");
}

TEST(ProcessMonitorTest, AProgramAlreadyRunningIsLoggedAtTheFirstLook) {
    testkit::ScopedSuite suite;
    testkit::Install("DeskScreen");
    // Started before the first look. The monitor's states begin at 0, so a program that already
    // runs counts as a change.
    const pid_t screen = testkit::StartOldCopy("DeskScreen");
    testkit::DebugCapture debug;
    CProcessMonitor monitor(CProcessMonitor::SuiteWatchList(), false);
    const Lines lines = monitor.CycleNow();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "DeskScreen Process is RUNNING: " + std::to_string(screen));
    const auto texts = debug.texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), lines[0] + "\n"), texts.end()) << "the debugger sees the line";
    platform::ProcessTable::kill(screen);
    // Without this wait the process could still be listed at the next look, and no stop line would
    // be written.
    platform::ProcessTable::waitForExit(screen, std::chrono::seconds(20));
    EXPECT_EQ(monitor.CycleNow().size(), 1u);
}

}  // namespace
}  // namespace korvane
