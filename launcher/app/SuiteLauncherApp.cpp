#include "launcher/app/SuiteLauncherApp.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>

#include "common/names/WindowMessageNames.h"
#include "framework/windows/WinConstants.h"
#include "framework/windows/Wnd.h"
#include "launcher/app/LauncherResources.h"
#include "launcher/app/SuiteLauncherDlg.h"
#include "platform/process/CommandLine.h"
#include "platform/sync/NamedLock.h"

namespace korvane {

namespace {

constexpr const char* kUsage =
    "usage: SuiteLauncher\n"
    "Starts, watches and stops the suite from the notification area: ends what an earlier run left,\n"
    "starts DeskScreen (which starts the rest), and restarts, stops or exits the suite with DeskEngine's\n"
    "save first. One copy runs at a time (a second ends with exit code 120). SIGTERM, SIGINT and SIGHUP\n"
    "run the Exit operation. It takes no arguments.\n";

sigset_t EndSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

std::atomic<HWND> g_mainDialog{nullptr};

}  // namespace

CSuiteLauncherApp::CSuiteLauncherApp() : CWinApp("SuiteLauncher") {}

CSuiteLauncherApp::~CSuiteLauncherApp() = default;

BOOL CSuiteLauncherApp::InitInstance() {
    SetRegistryKey("Local AppWizard-Generated Applications");
    launcher_res::RegisterLauncherResources();
    m_pDialog = new CSuiteLauncherDlg();
    m_pMainWnd = m_pDialog;
    // The dialog is the program's window for its whole run, never shown: the message loop runs
    // until the exit operation or OK ends it.
    if (!m_pDialog->Create(CSuiteLauncherDlg::IDD)) return FALSE;
    g_mainDialog = m_pDialog->m_hWnd;
    return TRUE;
}

int CSuiteLauncherApp::ExitInstance() {
    g_mainDialog = nullptr;
    m_pMainWnd = nullptr;
    delete m_pDialog;
    m_pDialog = nullptr;
    return CWinApp::ExitInstance();
}

int CSuiteLauncherApp::Main(int argc, char** argv) {
    const platform::CommandLine commandLine(argc, argv, kUsage);
    if (commandLine.helpAsked()) return commandLine.help();
    if (!commandLine.arguments().empty()) return commandLine.refuseArgument(commandLine.arguments().front());

    platform::NamedLock instance(kInstanceLockName);
    if (!instance.tryLock()) return kExitSecondCopy;

    const sigset_t endSignals = EndSignals();
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);
    std::atomic<bool> ending{false};
    // A stop request runs the exit operation, as the tray's "Exit" does; a request before the
    // dialog exists, or after it has gone, ends the message loop.
    std::thread signalWatcher([&] {
        for (;;) {
            int signal = 0;
            if (sigwait(&endSignals, &signal) != 0 || ending.load()) return;
            const UINT serviceControl = RegisterWindowMessage(MessageName::msgServiceControl);
            const HWND dialog = g_mainDialog.load();
            if (dialog == nullptr || serviceControl == 0 ||
                !::korvane::PostMessage(dialog, serviceControl, static_cast<WPARAM>(ServiceControlCode::Exit), 0))
                PostQuitMessage(0);
        }
    });
    int code = 0;
    {
        CSuiteLauncherApp app;
        code = AfxWinMain(argc, argv);
    }
    ending = true;
    pthread_kill(signalWatcher.native_handle(), SIGTERM);
    signalWatcher.join();
    return code;
}

}  // namespace korvane
