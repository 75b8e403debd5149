#pragma once
// The signals that end a simulator program (SIGTERM, SIGINT, SIGHUP), taken by one wait instead
// of ending the program wherever it is, so that it can shut down in order.

#include <signal.h>

namespace korvane::testkit {

class StopSignals {
public:
    // Blocks the signals on this thread. Make it before any thread starts: threads inherit the
    // mask, so none of them is interrupted and the signal waits for wait().
    StopSignals();

    // Waits for one of the signals; returns its number.
    int wait();

private:
    sigset_t m_signals;
};

}  // namespace korvane::testkit
