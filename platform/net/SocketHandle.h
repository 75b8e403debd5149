#pragma once
// One socket descriptor shared by the threads of a link: one reads, another writes, and any
// thread may abort the reads or close the socket while they are blocked. The descriptor is
// released only when the last thread that uses it has left, so a close never lets a blocked
// call go on with a number the system has handed to someone else.
//
// Waits are polls of the socket together with an eventfd that abort() and close() signal,
// against a deadline read from the suite's clock.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/sync/WaitDeadline.h"
#include "platform/sync/WakeSignal.h"

namespace korvane::platform {

class SocketHandle {
public:
    static constexpr std::chrono::milliseconds kForever = platform::kForever;

    using Deadline = WaitDeadline;

    // Keeps one descriptor alive while a call uses it.
    class Lease {
    public:
        int fd() const;
        bool closed() const;  // close() was called on this descriptor

    private:
        friend class SocketHandle;
        struct Descriptor;
        explicit Lease(std::shared_ptr<Descriptor> descriptor) : m_descriptor(std::move(descriptor)) {}
        std::shared_ptr<Descriptor> m_descriptor;
    };

    // Woken: the wake signal a wait also watched was given (and is taken).
    enum class Wait { Ready, TimedOut, Aborted, Closed, Woken };

    SocketHandle();
    ~SocketHandle();  // closes; no other thread may still be using the handle
    SocketHandle(const SocketHandle&) = delete;
    SocketHandle& operator=(const SocketHandle&) = delete;

    // Takes ownership of fd, closing the descriptor held before. When it throws, fd is still
    // the caller's.
    void attach(int fd);
    // The current descriptor; nullopt when none is open.
    std::optional<Lease> lease() const;
    bool isOpen() const;

    // Shuts the socket down both ways and wakes every wait on it. The descriptor is freed
    // when the last lease goes.
    void close();

    // Ends every abortable wait, current and future, until resetAbort().
    void abort();
    void resetAbort();
    bool aborted() const;

    // Waits until the socket reports one of events (errors and hang-ups count too, so that
    // the caller's next call sees them), the deadline passes, the handle is aborted (only
    // when abortable) or the lease's descriptor is closed. With alsoWake, a signal on it ends
    // the wait as well. With alsoSocket (a lease of another handle, held by the caller), that
    // socket reporting one of events ends it Ready too, and its close ends it Closed; the caller
    // closes both handles together.
    Wait wait(const Lease& lease, short events, const Deadline& deadline, bool abortable,
              WakeSignal* alsoWake = nullptr, const Lease* alsoSocket = nullptr) const;

private:
    void drainWakeLocked() const;

    mutable std::mutex m_mutex;
    std::shared_ptr<Lease::Descriptor> m_current;
    bool m_aborted = false;
    int m_wakeFd = -1;
};

}  // namespace korvane::platform
