// The installation of a verified release with the real SuiteLauncher and a DeskScreen stand-in,
// on the real clock (its one-second countdown steps are what is under test): exactly one
// "msgServiceControl" 1 before the installer runs, the installer run directly, and then
// SuiteLauncher found, started after the countdown, or not started when the operator cancels;
// the update folder gone after every outcome. Also the refusal without DeskScreen and the
// program's command line.

#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/names/WindowMessageNames.h"
#include "framework/windows/MessageBusSeam.h"
#include "framework/windows/MessageMap.h"
#include "framework/windows/WinConstants.h"
#include "framework/windows/Wnd.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "platform/process/ProcessTable.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/Files.h"
#include "testkit/fixtures/InstalledPrograms.h"
#include "testkit/fixtures/RunningProgram.h"
#include "updater/app/UpdaterResources.h"
#include "updater/app/tests/UpdateRunFixture.h"
#include "updater/check/UpdateFolder.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A top-level window of the test that counts the suite's exit requests it sees broadcast.
class ExitRequestCounter : public CWnd {
public:
    ExitRequestCounter() : m_nServiceControl(RegisterWindowMessage(MessageName::msgServiceControl)) {
        CreateEx(0, AfxRegisterWndClass(0), "exit request counter", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr);
    }
    ~ExitRequestCounter() override { DestroyWindow(); }
    int Count() const { return m_nCount.load(); }

protected:
    LRESULT WindowProc(UINT message, WPARAM wp, LPARAM lp) override {
        if (message == m_nServiceControl && wp == static_cast<WPARAM>(ServiceControlCode::Exit)) ++m_nCount;
        return CWnd::WindowProc(message, wp, lp);
    }

private:
    UINT m_nServiceControl;
    std::atomic<int> m_nCount{0};
};

class InstallFlowTest : public test::UpdateRunFixture {
protected:
    InstallFlowTest() {
        CMessageBusSeam::Connect();
        Publish();
        m_bInstallNow = true;
    }
    ~InstallFlowTest() override {
        m_Installed.StopAll();
        CMessageBusSeam::Disconnect();
    }
    void Plan(const std::string& plan) { std::ofstream(m_Suite.root() / "stub-installer.plan") << plan; }
    // The real launcher, started from the program folder, with the suite it starts running. The
    // DeskScreen the fixture runs already does not count: only one the launcher started shows
    // that its window is listed, so that the exit the updater broadcasts reaches it.
    void StartLauncher() {
        const std::vector<pid_t> before = platform::ProcessTable::findByName("DeskScreen");
        const auto pid = platform::ProcessTable::start("SuiteLauncher");
        ASSERT_TRUE(pid.has_value());
        m_Launcher = *pid;
        ASSERT_TRUE(testkit::eventually([&] {
            return std::ranges::any_of(platform::ProcessTable::findByName("DeskScreen"),
                                       [&](pid_t running) { return std::ranges::find(before, running) == before.end(); });
        }, 30s)) << "the launcher started DeskScreen's stand-in";
    }
    std::string InstallerCalls() const { return testkit::fileText(m_Suite.root() / "log" / "stub-installer.calls"); }

    testkit::InstalledPrograms m_Installed{{"SuiteLauncher"}};
    pid_t m_Launcher = 0;
};

TEST_F(InstallFlowTest, AnInstallerThatStartsTheLauncherIsFoundAndNoCountdownRuns) {
    StartLauncher();
    Plan("start-launcher\n");
    ExitRequestCounter counter;
    EXPECT_EQ(Run({}, 90000), 0);
    EXPECT_EQ(counter.Count(), 1) << "exactly one exit request";
    // The process table stops listing a program once its exit has let go of its files, a moment
    // before the exit is complete: the updater goes on from there.
    EXPECT_TRUE(platform::ProcessTable::waitForExit(m_Launcher, 10s)) << "the old launcher ended the suite and itself";
    EXPECT_EQ(InstallerCalls(), "started 0 " + UpdateFolder::Path().string() + "\n") << "run once, with no arguments";
    EXPECT_TRUE(platform::ProcessTable::isRunning("SuiteLauncher")) << "the installer's launcher runs";
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u) << "only the install question";
    EXPECT_FALSE(fs::exists(UpdateFolder::Path()));
}

TEST_F(InstallFlowTest, WithoutALauncherTheCountdownStartsOne) {
    StartLauncher();
    Plan("exit 0\n");
    ExitRequestCounter counter;
    bool counted = false;
    EXPECT_EQ(Run(
                  [&](CSuiteUpdaterDlg& dialog) {
                      std::string status;
                      dialog.GetDlgItem(updater_res::kStatusLine)->GetWindowText(status);
                      counted = counted || status == "Starting Korvane Applications in...  10";
                      return false;
                  },
                  90000),
              0);
    EXPECT_EQ(counter.Count(), 1);
    EXPECT_TRUE(counted) << "the countdown was shown";
    EXPECT_TRUE(testkit::eventually([] { return platform::ProcessTable::isRunning("SuiteLauncher"); }, 20s))
        << "SuiteLauncher started from the program folder";
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_FALSE(fs::exists(UpdateFolder::Path()));
}

TEST_F(InstallFlowTest, CancelDuringTheCountdownLeavesTheSuiteDown) {
    StartLauncher();
    Plan("exit 0\n");
    EXPECT_EQ(Run(
                  [&](CSuiteUpdaterDlg& dialog) {
                      std::string status;
                      dialog.GetDlgItem(updater_res::kStatusLine)->GetWindowText(status);
                      CWnd* cancel = dialog.GetDlgItem(updater_res::kCancelButton);
                      if (!status.starts_with("Starting Korvane Applications in...") || !cancel->IsWindowVisible())
                          return false;
                      QTest::mouseClick(test::WidgetOf(*cancel), Qt::LeftButton);
                      return true;
                  },
                  90000),
              0);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(boxes[1].text.starts_with("Korvane Applications startup cancelled!")) << boxes[1].text;
    EXPECT_TRUE(platform::ProcessTable::waitForExit(m_Launcher, 30s));
    EXPECT_FALSE(platform::ProcessTable::isRunning("SuiteLauncher")) << "not started";
    EXPECT_FALSE(fs::exists(UpdateFolder::Path()));
}

TEST_F(InstallFlowTest, AFailedInstallationIsReportedAndTheSuiteStartsAgain) {
    StartLauncher();
    Plan("exit 5\n");
    EXPECT_EQ(Run({}, 90000), 0);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[1].text.find("did not complete (status 5)"), std::string::npos) << boxes[1].text;
    EXPECT_TRUE(testkit::eventually([] { return platform::ProcessTable::isRunning("SuiteLauncher"); }, 20s))
        << "the suite, told to exit, is started again";
    EXPECT_FALSE(fs::exists(UpdateFolder::Path()));
}

class UpdaterStartTest : public test::UpdateRunFixture {};

TEST_F(UpdaterStartTest, WithoutDeskScreenOnlyTheRefusalIsShown) {
    platform::ProcessTable::killByName("DeskScreen");
    ASSERT_TRUE(testkit::eventually([] { return !platform::ProcessTable::isRunning("DeskScreen"); }, 10s));
    Publish();
    EXPECT_EQ(Run(), -1);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Korvane Update can only be launched from the Korvane Software.\nIn the Korvane Software "
                             "click System > Check for Updates.\nThe program will now exit.");
    EXPECT_EQ(boxes[0].icon, updater_res::kQuestionIcon);
    EXPECT_TRUE(m_Server.requests().empty()) << "nothing was asked of the server";
}

TEST(SuiteUpdaterProgramTest, AnswersHelpAndRefusesArguments) {
    testkit::ScopedSuite suite;
    testkit::RunningProgram help("SuiteUpdater", {"--help"});
    EXPECT_TRUE(help.line().starts_with("usage: SuiteUpdater"));
    EXPECT_EQ(help.waitForExit(), 0);
    testkit::RunningProgram refused("SuiteUpdater", {"now"});
    EXPECT_NE(refused.waitForExit(), 0);
}

}  // namespace
}  // namespace korvane
