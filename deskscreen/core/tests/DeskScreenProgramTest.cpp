// DeskScreen with the real DeskEngine on the console simulator: DeskScreen as a process (one copy,
// its window listed, DeskEngine started from the program folder and connected), and the main
// dialog offscreen in the test leading an exit that the real engine answers.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/names/WindowMessageNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "deskscreen/core/DeskScreenDlg.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/windows/MessageBusSeam.h"
#include "framework/windows/Monitors.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "platform/bus/WindowDirectory.h"
#include "platform/process/ProcessTable.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/Files.h"
#include "testkit/fixtures/InstalledPrograms.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/RunningProgram.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using testkit::eventually;
using testkit::InstalledPrograms;
using testkit::RunningProgram;
using testkit::ScopedSuite;
namespace fs = std::filesystem;

constexpr const char* kDesk = "link 2\npanel id=Master type=Faders\npanel id=9 type=Monitor\nlink 4\npanel id=0 type=Faders\n";

// The settings a suite on the simulator needs: every peer on this computer, short link time-outs,
// and no wait for the computer's up-time.
void ConfigureSuite() {
    CLocalMachineRegistryObject machine;
    machine.WriteString(SuiteRegistryKey, EmbeddedHostAddressValueName, "LocalHost");
    machine.WriteDword(SuiteRegistryKey, NewComputerValueName, 1);
    machine.WriteDword(SuiteRegistryKey, "HUI Vista Wait", 0);
    CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, "ComPortTimeout", 200);
}

// The console simulator as a program, serving its links once it has printed them.
class SimulatedConsole {
public:
    explicit SimulatedConsole(const fs::path& root) : m_Desk(root / "test.desk") {
        std::ofstream(m_Desk) << kDesk;
        m_Program = std::make_unique<RunningProgram>("console-sim", std::vector<std::string>{m_Desk.string()});
        for (int n = 0; n < 15; ++n) m_Ready = !m_Program->line().empty();
    }
    bool Ready() const { return m_Ready; }

private:
    fs::path m_Desk;
    std::unique_ptr<RunningProgram> m_Program;
    bool m_Ready = false;
};

std::string LogOf(const fs::path& root, const char* program) {
    std::ifstream in(root / "log" / (std::string(program) + ".log"));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DeskScreenProgramTest, StartsDeskEngineFromTheProgramFolderAndANewerCopyEndsTheOlder) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    ConfigureSuite();
    SimulatedConsole console(suite.root());
    ASSERT_TRUE(console.Ready());
    InstalledPrograms installed({"DeskEngine"});

    RunningProgram first("DeskScreen");
    EXPECT_TRUE(eventually([] { return platform::WindowDirectory::find(CDeskScreenDlg::kWindowClass).has_value(); }, 60s))
        << "the main window is found by its class";
    ASSERT_TRUE(eventually([] { return platform::ProcessTable::isRunning("DeskEngine"); }, 60s));
    EXPECT_TRUE(eventually([&] { return LogOf(suite.root(), "DeskEngine").find("DeskScreen connected") != std::string::npos; },
                           60s))
        << LogOf(suite.root(), "DeskEngine");
    const std::vector<pid_t> firstEngine = platform::ProcessTable::findByName("DeskEngine");

    RunningProgram second("DeskScreen");
    EXPECT_EQ(first.waitForExit(60s), 128 + SIGKILL) << "the older copy is ended";
    EXPECT_TRUE(eventually([&] {
        const std::vector<pid_t> now = platform::ProcessTable::findByName("DeskEngine");
        return now.size() == 1 && now != firstEngine;
    }, 60s)) << "the newer copy started DeskEngine again";
    EXPECT_EQ(second.stop(60s), 0) << "a stop request ends DeskScreen normally";
}

// Records the broadcasts of "msgServiceControl".
class ServiceControlProbe {
public:
    ServiceControlProbe() : m_Number(RegisterWindowMessage(MessageName::msgServiceControl)) {
        MessageBusHooks hooks;
        hooks.post = [this](HWND target, UINT msg, WPARAM wp, LPARAM) {
            std::lock_guard lock(m_Mutex);
            if (target == HWND_BROADCAST && msg == m_Number) m_Codes.push_back(wp);
            return true;
        };
        CMessageBusSeam::Install(hooks);
    }
    ~ServiceControlProbe() { CMessageBusSeam::Uninstall(); }
    std::vector<WPARAM> Codes() const {
        std::lock_guard lock(m_Mutex);
        return m_Codes;
    }

private:
    const UINT m_Number;
    mutable std::mutex m_Mutex;
    std::vector<WPARAM> m_Codes;
};

TEST(DeskScreenProgramTest, ARestartOfTheApplicationsIsAnsweredByTheEngineAndBroadcastFiveSecondsLater) {
    testkit::ManualTime time(1'000'000);
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    ConfigureSuite();
    CMonitors::Install(MonitorLayout::Single(640, 480));
    res::RegisterDeskScreenResources();
    CMessageBox::SetAnswerer([](const MessageBoxRequest& request) -> std::optional<int> { return request.defaultId; });
    SimulatedConsole console(suite.root());
    ASSERT_TRUE(console.Ready());
    InstalledPrograms installed({"DeskEngine"});
    ServiceControlProbe bus;
    {
        CDeskScreenDlg dialog;
        ASSERT_TRUE(dialog.Create(CDeskScreenDlg::IDD));
        // The service timer runs on the manual clock: it moves 10 ms at each look.
        ASSERT_TRUE(eventually([&] {
            test::AdvanceTimers(time, CDeskScreenDlg::kServiceTimerMs);
            return dialog.GetAttachState() == CDeskScreenDlg::AttachState::Attached;
        }, 60s)) << "the engine's first message arrives";

        EXPECT_FALSE(dialog.BeginExit(CDeskScreenDlg::kExitRestartApps, nullptr));
        const std::uint64_t begun = time.now();
        ASSERT_TRUE(eventually([&] {
            test::AdvanceTimers(time, CDeskScreenDlg::kServiceTimerMs);
            return !bus.Codes().empty();
        }, 60s));
        EXPECT_EQ(bus.Codes(), std::vector<WPARAM>{0});
        // Without the engine's answer the broadcast would come 10 s after the exit event, and
        // the second after it; with it, 5 s after the answer.
        EXPECT_LT(time.now() - begun, CDeskScreenDlg::kExitDirectWaitMs)
            << "the engine answered the exit event (sent after page 0)";
        dialog.DestroyWindow();
    }
    installed.StopAll();
    CMessageBox::SetAnswerer(nullptr);
    CMonitors::Uninstall();
}

}  // namespace
}  // namespace korvane
