#pragma once
// A wake-up for one waiting thread from any number of others: the threads that fill a loop's
// queues signal it, and the loop, when it has nothing left to do, waits for the next signal or
// for the time its next job falls due. Signals coalesce: one wait takes every signal given
// since the last. A signal given before the wait is never lost.
//
// It is an eventfd, so a socket wait can watch it together with the socket (TcpSocket::
// waitReadable). Time-outs run on the suite's clock: on a test's manual clock a wait ends when
// the clock has moved past its deadline, not by itself.

#include <chrono>

#include "platform/sync/WaitDeadline.h"

namespace korvane::platform {

class WakeSignal {
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // Any thread, at any time; never blocks.
    void signal();
    // True when a signal came (or was waiting) within the time-out, taking it; false at the
    // time-out. kForever waits without limit. Only one thread waits on a signal.
    bool wait(std::chrono::milliseconds timeout);
    bool wait(const WaitDeadline& deadline);
    // Takes a waiting signal without blocking; true when there was one.
    bool take();

private:
    friend class SocketHandle;  // polls the descriptor together with a socket's
    friend class SerialPort;    // and with a serial line's
    int descriptor() const { return m_fd; }

    int m_fd;
};

}  // namespace korvane::platform
