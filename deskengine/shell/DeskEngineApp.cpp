/*
 * Runs the front panel from start to exit code and turns outside requests to end into orderly
 * ones. Main blocks the end signals and hands over to the framework, which calls InitInstance;
 * there a watcher thread waits for the signals while the dialog starts the engine and runs. The
 * stop token reaches an engine that is still booting, the quit message a panel that is already
 * open. Errors from either stage end in the log and the exit code.
 */
#include "deskengine/shell/DeskEngineApp.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <optional>
#include <string>
#include <stop_token>
#include <thread>

#include "common/base/LogNewThread.h"
#include "deskengine/base/EngineSettings.h"
#include "deskengine/engine/MainAss.h"
#include "deskengine/base/CrashHandling.h"
#include "deskengine/shell/DeskEngineDlg.h"
#include "deskengine/base/EngineLog.h"
#include "platform/bus/MessageBus.h"

namespace korvane {

namespace {

// Main blocks this set and the watcher waits on it: sigwait needs its signals blocked, so both
// must use the same one.
sigset_t EndSignals() {
    sigset_t ends;
    sigemptyset(&ends);
    sigaddset(&ends, SIGTERM);
    sigaddset(&ends, SIGINT);
    sigaddset(&ends, SIGHUP);
    return ends;
}

// WM_QUIT and WM_CLOSE carry no pointers, so other programs (and the engine's own link manager)
// may post them to the main window; the framework passes only program messages between
// programs, so they are taken here before it.
void TakeQuitAndClose() {
    platform::MessageBus& bus = platform::MessageBus::instance();
    platform::MessageBus::Dispatcher framework = bus.dispatcher();
    bus.setDispatcher([framework](const platform::MessageBus::Message& message, platform::MessageBus::Reply reply) {
        // Read afresh for each message: the number is 0 until the dialog has its window and again
        // after its destructor, and then everything goes on to the framework's dispatcher.
        const platform::WindowHandle window = GetEngineSettings().hMainWindow.load();
        if (window != 0 && message.window == window && (message.message == WM_QUIT || message.message == WM_CLOSE)) {
            if (message.message == WM_QUIT)
                PostQuitMessage(IDOK);
            else
                ::korvane::PostMessage(HwndFromNumber(window), WM_CLOSE, 0, 0);
            if (reply.expected()) reply.answer(0);
            return;
        }
        if (framework) framework(message, std::move(reply));
    });
}

}  // namespace

CDeskEngineApp::CDeskEngineApp() : CWinApp("DeskEngine") {}

BOOL CDeskEngineApp::InitInstance() {
    SetRegistryKey("Local AppWizard-Generated Applications");
    TakeQuitAndClose();
    const sigset_t ends = EndSignals();
    std::stop_source stop;
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        LogNewThread("EndSignals");
        for (;;) {
            int signal = 0;
            if (sigwait(&ends, &signal) != 0 || done.load()) return;
            // The stop comes first because it ends the dialog's wait for the engine, when no
            // message loop runs yet.
            stop.request_stop();
            PostQuitMessage(IDOK);
        }
    });

    try {
        CDeskEngineDlg dialog(stop.get_token());
        m_pMainWnd = &dialog;
        dialog.DoModal();
        m_pMainWnd = nullptr;
        if (const std::optional<std::string> failure = dialog.GetEngineFailure()) {
            EngineEventLog().LogError("DeskEngine ends with exit code " + std::to_string(CDeskEngineDlg::kEngineFailedExitCode) +
                                      ": the engine stopped: " + *failure);
            m_nExitCode = CDeskEngineDlg::kEngineFailedExitCode;
        }
    } catch (const EngineStartError& error) {
        m_pMainWnd = nullptr;
        const bool failed = error.GetExitCode() == CDeskEngineDlg::kEngineFailedExitCode;
        EngineEventLog().LogError(failed ? "DeskEngine ends with exit code " + std::to_string(error.GetExitCode()) + ": " +
                                               error.what()
                                         : std::string(error.what()));
        if (failed) m_nExitCode = error.GetExitCode();
    } catch (const std::exception& error) {
        // The engine's construction itself failed: there is nothing to run the panel for.
        m_pMainWnd = nullptr;
        EngineEventLog().LogError("DeskEngine ends with exit code " + std::to_string(CDeskEngineDlg::kEngineFailedExitCode) +
                                  ": the engine could not start: " + error.what());
        m_nExitCode = CDeskEngineDlg::kEngineFailedExitCode;
    }

    // Set before the signal, so the watcher woken by it returns instead of asking for another
    // quit. The join must come before the locals the watcher refers to go out of scope.
    done = true;
    pthread_kill(watcher.native_handle(), SIGTERM);
    watcher.join();
    // FALSE keeps the framework from starting a second message loop; it goes to ExitInstance for
    // the code.
    return FALSE;
}

int CDeskEngineApp::Main(int argc, char** argv) {
    // First, so that a crash anywhere in the start is logged and reported.
    CCrashHandling::Install();
    const sigset_t ends = EndSignals();
    // Threads inherit this mask, so it must be set before the first one starts; a thread without
    // it could take SIGTERM and end the process at once.
    pthread_sigmask(SIG_BLOCK, &ends, nullptr);
    CDeskEngineApp app;
    return AfxWinMain(argc, argv);
}

}  // namespace korvane
