#include "deskengine/shell/DeskEngineApp.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <stop_token>
#include <thread>

#include "common/base/LogNewThread.h"
#include "deskengine/shell/CrashHandling.h"
#include "deskengine/shell/DeskEngineDlg.h"
#include "deskengine/shell/EngineLog.h"
#include "deskengine/engine/MainAss.h"

namespace korvane {

namespace {

sigset_t EndSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    return signals;
}

}  // namespace

int CDeskEngineApp::Run() {
    // First, so that a crash anywhere in the start is logged and reported.
    CCrashHandling::Install();
    const sigset_t signals = EndSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::stop_source stop;
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        LogNewThread("EndSignals");
        for (;;) {
            int signal = 0;
            if (sigwait(&signals, &signal) != 0 || done.load()) return;
            stop.request_stop();
        }
    });

    try {
        CDeskEngineDlg dialog(stop.get_token());
        dialog.DoModal();
    } catch (const EngineStartError& error) {
        EngineEventLog().LogError(error.what());
    }

    done = true;
    pthread_kill(watcher.native_handle(), SIGTERM);
    watcher.join();
    return kExitCode;
}

}  // namespace korvane
