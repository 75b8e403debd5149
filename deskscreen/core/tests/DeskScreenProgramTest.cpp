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
#include "deskscreen/core/tests/ProgramSuite.h"
#include "deskscreen/pages/modules/DeskSetupRecord.h"
#include "platform/system/SuiteRoot.h"
#include <algorithm>
#include <thread>
#include "deskscreen/res/DeskScreenResources.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/windows/MessageBusSeam.h"
#include "framework/windows/Monitors.h"
#include "framework/windows/TimerQueue.h"
#include "framework/windows/WinConstants.h"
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

// Two end-to-end tests run DeskScreen against a real DeskEngine process, which finds its panels on
// a simulated console fed from a small desk text. The first runs DeskScreen itself as a process
// twice and judges it from outside, by window class, process list, log text and exit code. The
// second creates the main dialog inside the test on a manual clock, with message boxes answered by
// a callback and posted messages recorded by a hook. Its setup file, console and hook must be in
// place before the dialog is created, because the dialog compares the engine's panels with the
// stored ones.
constexpr const char* kDesk = "link 2\npanel id=Master type=Faders\npanel id=9 type=Monitor\nlink 4\npanel id=0 type=Faders\n";

// The console simulator as a program, serving its links once it has printed them.
class SimulatedConsole {
public:
    // The temporary stream is closed at the end of its statement, so the desk file is complete on
    // disk before the simulator is started with its path.
    explicit SimulatedConsole(const fs::path& root) : m_Desk(root / "test.desk") {
        std::ofstream(m_Desk) << kDesk;
        m_Program = std::make_unique<RunningProgram>("console-sim", std::vector<std::string>{m_Desk.string()});
        // Each pass overwrites the flag, so only the fifteenth read decides: an empty line there
        // leaves Ready() false, whatever came before.
        for (int n = 0; n < 15; ++n) m_Ready = !m_Program->line().empty();
    }
    bool Ready() const { return m_Ready; }

private:
    // Declared before the program because the constructor builds the program's argument from this
    // path.
    fs::path m_Desk;
    std::unique_ptr<RunningProgram> m_Program;
    bool m_Ready = false;
};

// Returns an empty string when the log does not exist yet, so callers can poll it with find() from
// the moment the program starts.
std::string LogOf(const fs::path& root, const char* program) {
    std::ifstream in(root / "log" / (std::string(program) + ".log"));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DeskScreenProgramTest, StartsDeskEngineFromTheProgramFolderAndANewerCopyEndsTheOlder) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    test::ConfigureProgramSuite();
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
    // Taken before the second copy starts, since these process ids are what the later check
    // compares against.
    const std::vector<pid_t> firstEngine = platform::ProcessTable::findByName("DeskEngine");

    RunningProgram second("DeskScreen");
    // 128 plus the signal number is the usual way to report death by signal: SIGKILL is 9, so 137
    // is expected here.
    EXPECT_EQ(first.waitForExit(60s), 128 + SIGKILL) << "the older copy is ended";
    EXPECT_TRUE(eventually([&] {
        const std::vector<pid_t> now = platform::ProcessTable::findByName("DeskEngine");
        // Asking for exactly one engine rules out the moment when old and new overlap, and the
        // differing id rules out the old engine having simply survived.
        return now.size() == 1 && now != firstEngine;
    }, 60s)) << "the newer copy started DeskEngine again";
    EXPECT_EQ(second.stop(60s), 0) << "a stop request ends DeskScreen normally";
}

// Records the broadcasts of "msgServiceControl".
class ServiceControlProbe {
public:
    ServiceControlProbe() : m_Number(RegisterWindowMessage(MessageName::msgServiceControl)) {
        MessageBusHooks hooks;
        // The hook captures this, so the probe has to stay alive while it is installed; the
        // destructor uninstalls it. Posts to a single window or with another message number are
        // not recorded.
        hooks.post = [this](HWND target, UINT msg, WPARAM wp, LPARAM) {
            std::lock_guard lock(m_Mutex);
            if (target == HWND_BROADCAST && msg == m_Number) m_Codes.push_back(wp);
            return true;
        };
        CMessageBusSeam::Install(hooks);
    }
    ~ServiceControlProbe() { CMessageBusSeam::Uninstall(); }
    // Returns a copy made under the lock, so a test can compare it while further posts are still
    // being added.
    std::vector<WPARAM> Codes() const {
        std::lock_guard lock(m_Mutex);
        return m_Codes;
    }

private:
    const UINT m_Number;
    mutable std::mutex m_Mutex;
    std::vector<WPARAM> m_Codes;
};

PanelEntry Panel(int link, int id, int type) {
    PanelEntry entry;
    // The id goes into the third byte and the type into the fourth; the casts are needed because
    // brace initialisation refuses to narrow an int.
    entry.reply = {0, 0x66, static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(type), 1, 0, 0, 0};
    entry.link = link;
    return entry;
}

// The previous session's desk: the simulated desk and a keyboard panel that is gone now.
void WritePreviousDeskWithOneMorePanel() {
    DeskSetupRecord previous;
    previous.Init();
    // The first three entries stand for the simulated desk, and the fourth, id 10 on link 2, has
    // no counterpart there. It alone makes the configuration count as changed.
    const PanelEntry panels[] = {Panel(2, 8, 0), Panel(2, 9, 7), Panel(4, 0, 0), Panel(2, 10, 8)};
    // Set by hand, so it has to follow the array above. The later wait for a count of 3 relies on
    // this file starting with 4.
    previous.nPanelCount = 4;
    previous.nChannelCount = 8;
    for (std::size_t i = 0; i < std::size(panels); ++i) previous.Entries[i] = panels[i];
    const ByteArray bytes = previous.ToBytes();
    const fs::path file = platform::SuiteRoot::mapPath("C:\\Korvane\\PrevDeskSetup.dat");
    // An output stream does not create missing folders, so without this the write would fail
    // silently.
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

TEST(DeskScreenProgramTest, TheEnginesPanelListIsCheckedAndItAnswersTheExitOfARestart) {
    testkit::ManualTime time(1'000'000);
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    test::ConfigureProgramSuite();
    CMonitors::Install(MonitorLayout::Single(640, 480));
    res::RegisterDeskScreenResources();
    std::mutex boxMutex;
    std::vector<std::string> boxes;
    // Answers each box with its default button, so none waits for a user, and keeps the caption
    // for the check further down. The lambda holds references to the mutex and the list, hence the
    // reset at the end of the test.
    CMessageBox::SetAnswerer([&](const MessageBoxRequest& request) -> std::optional<int> {
        std::lock_guard lock(boxMutex);
        boxes.push_back(request.caption);
        return request.defaultId;
    });
    WritePreviousDeskWithOneMorePanel();
    SimulatedConsole console(suite.root());
    ASSERT_TRUE(console.Ready());
    InstalledPrograms installed({"DeskEngine"});
    // Declared outside the inner block so that the dialog is destroyed while the hook is still
    // installed.
    ServiceControlProbe bus;
    {
        CDeskScreenDlg dialog;
        ASSERT_TRUE(dialog.Create(CDeskScreenDlg::IDD));
        // The service timer runs on the manual clock: it moves 10 ms at each look.
        ASSERT_TRUE(eventually([&] {
            test::AdvanceTimers(time, CDeskScreenDlg::kServiceTimerMs);
            return dialog.GetAttachState() == CDeskScreenDlg::AttachState::Attached;
        }, 60s)) << "the engine's first message arrives";
        ASSERT_TRUE(dialog.IsPreviousSetupLoaded());
        ASSERT_TRUE(eventually([&] {
            test::AdvanceTimers(time, CDeskScreenDlg::kServiceTimerMs);
            return dialog.IsConfigurationChanged();
        }, 60s)) << "the keyboard panel of the previous session is missing";
        {
            std::lock_guard lock(boxMutex);
            EXPECT_NE(std::find(boxes.begin(), boxes.end(), "Desk Configuration Changed"), boxes.end());
        }
        // The engine may report its panels more than once while it scans them: the file holds
        // the whole list once the last report is in.
        DeskSetupRecord stored;
        ASSERT_TRUE(eventually([&] {
            test::AdvanceTimers(time, CDeskScreenDlg::kServiceTimerMs);
            // Cleared before each attempt so that nothing from an earlier load can satisfy the
            // count. The seeded file held 4 panels, so reading 3 proves that it was rewritten.
            stored.Init();
            return LoadDeskSetup(stored, "C:\\Korvane\\PrevDeskSetup.dat") && stored.nPanelCount == 3;
        }, 60s)) << "the engine's panel list landed in the file; it holds " << stored.nPanelCount << " panels";

        // The engine answers the exit event (sent after page 0) in its own time: the clock
        // stands while the dialog's service reads the engine, until the answer has cut the exit
        // timer's wait without one short; with it, the broadcast follows it by 5 s.
        EXPECT_FALSE(dialog.BeginExit(CDeskScreenDlg::kExitRestartApps, nullptr));
        // The clock is not advanced again until the answer is in, so both due times can be
        // compared exactly against this one value.
        const std::uint64_t begun = time.now();
        ASSERT_EQ(CTimerQueue::DueOf(dialog.m_hWnd, CDeskScreenDlg::kExitTimer), begun + CDeskScreenDlg::kExitDirectWaitMs);
        ASSERT_TRUE(eventually([&] {
            // Sending the timer message directly runs the service without moving the clock;
            // advancing it here would also use up the exit timer's wait.
            dialog.SendMessage(WM_TIMER, CDeskScreenDlg::kServiceTimer);
            return CTimerQueue::DueOf(dialog.m_hWnd, CDeskScreenDlg::kExitTimer) ==
                   begun + CDeskScreenDlg::kExitAcknowledgedWaitMs;
        })) << "the engine answered the exit event";
        EXPECT_TRUE(bus.Codes().empty());
        test::AdvanceTimers(time, CDeskScreenDlg::kExitAcknowledgedWaitMs);
        // Expects exactly one broadcast, carrying 0; a repeated one would fail as well.
        EXPECT_EQ(bus.Codes(), std::vector<WPARAM>{0});
        dialog.DestroyWindow();
    }
    installed.StopAll();
    CMessageBox::SetAnswerer(nullptr);
    CMonitors::Uninstall();
}

}  // namespace
}  // namespace korvane
