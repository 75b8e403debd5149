#include "deskscreen/core/DeskScreenApp.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>

#include "common/names/RegistryNames.h"
#include "common/names/WindowMessageNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "deskscreen/core/Splash.h"
#include "deskscreen/core/DeskScreenDlg.h"
#include "deskscreen/core/ScreenPageSet.h"
#include "deskscreen/pages/settings/LSDiagnosticDlg.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "framework/windows/Wnd.h"
#include "common/process/ProcessControl.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

sigset_t EndSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

CDeskScreenApp::CDeskScreenApp() : CWinApp(kProgramName) {}

CDeskScreenApp::~CDeskScreenApp() = default;

int CDeskScreenApp::EndOlderCopies() {
    // The calling process is never among the copies the kill sees.
    return KillProgram(static_cast<std::uint32_t>(kProgramKillWait.count()), kProgramName);
}

void CDeskScreenApp::RegisterMainWindowClass() {
    WNDCLASS wc;
    wc.lpszClassName = CDeskScreenDlg::kWindowClass;
    RegisterClass(&wc);
}

std::uint64_t CDeskScreenApp::WaitForUptime(std::uint64_t minimumMs) {
    const std::uint64_t start = platform::uptimeMs();
    while (platform::uptimeMs() < minimumMs) {
        MSG msg;
        if (PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) break;  // asked to quit meanwhile
        platform::sleepMs(kUptimePollMs);
    }
    return platform::uptimeMs() - start;
}

BOOL CDeskScreenApp::InitInstance() {
    EndOlderCopies();
    RegisterMainWindowClass();
    res::RegisterDeskScreenResources();

    CCurrentUserRegistryObject user;
    int consoleType = 0;
    user.ReadInt(SuiteRegistryKey, ConsoleTypeSettingsValueName, consoleType, 0);
    // The splash clears the slot when it closes, once the main window shows.
    m_pSplash = CSplash::Start(CSplash::PictureForConsoleType(consoleType), kSplashDelayMs, 0, &m_pSplash);

    CLocalMachineRegistryObject machine;
    std::uint32_t uptimeWait = kUptimeWaitDefaultMs;
    machine.ReadDword(SuiteRegistryKey, "HUI Vista Wait", uptimeWait, kUptimeWaitDefaultMs);
    WaitForUptime(uptimeWait);

    // The pages are made on the main dialog's links, before its window, which shows them.
    CDeskScreenDlg dialog;
    CScreenPageSet pages(*dialog.ConsoleSink(), dialog.MonitorSink(), dialog);
    dialog.SetPages(pages.Pages());
    CLSDiagnosticDlg diagnostics(dialog.ConsoleSink(), &dialog);
    dialog.SetDiagnosticsDialog(&diagnostics);
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
}

int CDeskScreenApp::Main(int argc, char** argv) {
    const sigset_t endSignals = EndSignals();
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);
    std::atomic<bool> ending{false};
    // A stop request ends the main dialog and so the program, as closing it would.
    std::thread signalWatcher([&] {
        int signal = 0;
        if (sigwait(&endSignals, &signal) == 0 && !ending.load()) PostQuitMessage(0);
    });
    CDeskScreenApp app;
    const int code = AfxWinMain(argc, argv);
    ending = true;
    pthread_kill(signalWatcher.native_handle(), SIGTERM);
    signalWatcher.join();
    return code;
}

}  // namespace korvane
