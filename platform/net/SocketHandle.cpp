/*
 * Lets threads block on a socket that another thread may close or abort. A caller takes a lease(),
 * makes its non-blocking calls on the lease's descriptor and passes the lease to wait() when it
 * must block. close() and abort() record their state first and then signal the eventfd, so a woken
 * wait finds the reason when it looks. The mutex guards the current descriptor and the abort flag,
 * and is not held during poll().
 */
#include "platform/net/SocketHandle.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <system_error>

#include "platform/system/Clock.h"

namespace korvane::platform {

// Shared by the handle and its leases; the number goes back to the system when the last of them
// lets go.
struct SocketHandle::Lease::Descriptor {
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    ~Descriptor() { ::close(fd); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    const int fd;
    // Atomic because a lease reads it without the handle's mutex.
    std::atomic<bool> closed{false};
};

int SocketHandle::Lease::fd() const { return m_descriptor->fd; }
bool SocketHandle::Lease::closed() const { return m_descriptor->closed.load(); }

// --- SocketHandle -------------------------------------------------------------------------

SocketHandle::SocketHandle() : m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (m_wakeFd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

SocketHandle::~SocketHandle() {
    close();
    ::close(m_wakeFd);
}

void SocketHandle::attach(int fd) {
    // Before the lock, since close() takes the same non-recursive mutex. An abort is not lifted by
    // attaching: m_aborted stays until resetAbort().
    close();
    std::lock_guard guard(m_mutex);
    m_current = std::make_shared<Lease::Descriptor>(fd);
}

std::optional<SocketHandle::Lease> SocketHandle::lease() const {
    std::lock_guard guard(m_mutex);
    if (!m_current) return std::nullopt;
    return Lease(m_current);
}

bool SocketHandle::isOpen() const {
    std::lock_guard guard(m_mutex);
    return m_current != nullptr;
}

void SocketHandle::close() {
    std::shared_ptr<Lease::Descriptor> released;
    {
        std::lock_guard guard(m_mutex);
        // Taken out under the lock, so of two threads closing at once only one gets the descriptor
        // and shuts it down.
        released = std::move(m_current);
        m_current.reset();
    }
    if (!released) return;
    released->closed.store(true);
    // The shutdown wakes a wait that does not watch the eventfd (a write while aborted) and
    // tells the peer at once, whoever still holds a lease.
    ::shutdown(released->fd, SHUT_RDWR);
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(m_wakeFd, &one, sizeof one);
}

void SocketHandle::abort() {
    std::lock_guard guard(m_mutex);
    m_aborted = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(m_wakeFd, &one, sizeof one);
}

void SocketHandle::resetAbort() {
    std::lock_guard guard(m_mutex);
    m_aborted = false;
    drainWakeLocked();
}

bool SocketHandle::aborted() const {
    std::lock_guard guard(m_mutex);
    return m_aborted;
}

// The read sets the eventfd's count back to 0. The eventfd is non-blocking, so with nothing to
// drain the call returns at once.
void SocketHandle::drainWakeLocked() const {
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(m_wakeFd, &count, sizeof count);
}

SocketHandle::Wait SocketHandle::wait(const Lease& lease, short events, const Deadline& deadline, bool abortable,
                                      WakeSignal* alsoWake, const Lease* alsoSocket) const {
    for (;;) {
        if (lease.closed() || (alsoSocket != nullptr && alsoSocket->closed())) return Wait::Closed;
        bool watchWake = true;
        {
            std::lock_guard guard(m_mutex);
            if (m_aborted) {
                if (abortable) return Wait::Aborted;
                // The eventfd stays readable until resetAbort(); watching it here would make
                // poll() return at once, round after round.
                watchWake = false;  // a write goes on while reads are aborted
            }
        }
        if (alsoWake != nullptr && alsoWake->take()) return Wait::Woken;
        const auto block = deadline.nextBlock();
        if (block && block->count() == 0) return Wait::TimedOut;
        // No block length means no deadline, which poll() takes as -1; a longer one is cut to
        // INT_MAX and the loop waits again.
        const int pollMs = block ? static_cast<int>(std::min<std::int64_t>(block->count(), INT_MAX)) : -1;

        // poll() skips entries with a negative descriptor, so the four positions stay fixed
        // whatever is watched.
        pollfd fds[4] = {{lease.fd(), events, 0},
                         {watchWake ? m_wakeFd : -1, POLLIN, 0},
                         {alsoWake != nullptr ? alsoWake->descriptor() : -1, POLLIN, 0},
                         {alsoSocket != nullptr ? alsoSocket->fd() : -1, events, 0}};
        const int rc = ::poll(fds, 4, pollMs);
        if (rc < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "poll");
        }
        // Whether the time is really up is decided by the deadline at the top of the loop.
        if (rc == 0) continue;
        if (watchWake && (fds[1].revents & POLLIN) != 0) {
            // Looked at before draining, so that a close is reported as such and not taken for a
            // leftover signal.
            if (lease.closed()) return Wait::Closed;
            std::lock_guard guard(m_mutex);
            if (m_aborted) {
                if (abortable) return Wait::Aborted;
                continue;
            }
            // Left over from a close of an earlier descriptor or an abort since reset.
            drainWakeLocked();
        }
        if (fds[0].revents != 0 || fds[3].revents != 0) return Wait::Ready;
        // The signal is taken at the top of the next round.
    }
}

}  // namespace korvane::platform
