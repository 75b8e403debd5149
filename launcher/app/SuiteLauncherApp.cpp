#include "launcher/app/SuiteLauncherApp.h"

#include <pthread.h>
#include <signal.h>

#include <QApplication>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "common/names/WindowMessageNames.h"
#include "framework/windows/WinApp.h"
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

// The main dialog once it runs, and a stop request that came before: both under the mutex, so
// that a request is never lost between the two.
std::mutex g_mainMutex;
CSuiteLauncherDlg* g_pDialog = nullptr;
HWND g_mainDialog = nullptr;
bool g_exitRequested = false;

// Runs the exit operation, as the tray's "Exit" does.
void PostExit(HWND dialog) {
    const UINT serviceControl = RegisterWindowMessage(MessageName::msgServiceControl);
    if (serviceControl == 0 ||
        !::korvane::PostMessage(dialog, serviceControl, static_cast<WPARAM>(ServiceControlCode::Exit), 0))
        PostQuitMessage(0);
}

}  // namespace

CSuiteLauncherApp::CSuiteLauncherApp() : CWinApp("SuiteLauncher") {}

CSuiteLauncherApp::~CSuiteLauncherApp() = default;

BOOL CSuiteLauncherApp::InitInstance() {
    SetRegistryKey("Local AppWizard-Generated Applications");
    launcher_res::RegisterLauncherResources();
    m_pDialog = new CSuiteLauncherDlg();
    m_pMainWnd = m_pDialog;
    {
        std::lock_guard lock(g_mainMutex);
        g_pDialog = m_pDialog;
        // A stop request before the dialog: its start sequence starts nothing.
        if (g_exitRequested) m_pDialog->RequestStop();
    }
    // The dialog is the program's window for its whole run, never shown: the message loop runs
    // until the exit operation or OK ends it.
    if (!m_pDialog->Create(CSuiteLauncherDlg::IDD)) return FALSE;
    std::lock_guard lock(g_mainMutex);
    g_mainDialog = m_pDialog->m_hWnd;
    // A stop request during the start sequence: the suite it started is ended the same way.
    if (std::exchange(g_exitRequested, false)) PostExit(g_mainDialog);
    return TRUE;
}

int CSuiteLauncherApp::ExitInstance() {
    {
        std::lock_guard lock(g_mainMutex);
        g_mainDialog = nullptr;
        g_pDialog = nullptr;
    }
    m_pMainWnd = nullptr;
    delete m_pDialog;
    m_pDialog = nullptr;
    return CWinApp::ExitInstance();
}

int CSuiteLauncherApp::Main(int argc, char** argv) {
    const platform::CommandLine commandLine(argc, argv, kUsage);
    if (commandLine.helpAsked()) return commandLine.help();
    if (!commandLine.arguments().empty()) return commandLine.refuseArgument(commandLine.arguments().front());

    const sigset_t endSignals = EndSignals();
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);
    // The display first: without one the program says so and ends before it leaves anything
    // in the suite root (its instance lock among them).
    const std::unique_ptr<QApplication> application = MakeApplication(argc, argv);

    platform::NamedLock instance(kInstanceLockName);
    if (!instance.tryLock()) return kExitSecondCopy;
    std::atomic<bool> ending{false};
    // A stop request runs the exit operation, as the tray's "Exit" does; one that comes during
    // the start sequence runs it once the dialog is there.
    std::thread signalWatcher([&] {
        for (;;) {
            int signal = 0;
            if (sigwait(&endSignals, &signal) != 0 || ending.load()) return;
            std::lock_guard lock(g_mainMutex);
            if (g_pDialog != nullptr) g_pDialog->RequestStop();
            if (g_mainDialog != nullptr) PostExit(g_mainDialog);
            else g_exitRequested = true;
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
