/*
 * Blocks the three stop signals for the constructing thread, then collects one of them
 * synchronously with sigwait, so no signal handler is needed.
 */
#include "testkit/StopSignals.h"

#include <pthread.h>

namespace korvane::testkit {

StopSignals::StopSignals() {
    sigemptyset(&m_signals);
    sigaddset(&m_signals, SIGTERM);
    sigaddset(&m_signals, SIGINT);
    sigaddset(&m_signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &m_signals, nullptr);
}

int StopSignals::wait() {
    int signal = 0;
    while (sigwait(&m_signals, &signal) != 0) {
    }
    return signal;
}

}  // namespace korvane::testkit
