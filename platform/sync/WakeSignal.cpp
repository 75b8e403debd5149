#include "platform/sync/WakeSignal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "platform/sync/FdPoll.h"
#include "platform/sync/WaitDeadline.h"

namespace korvane::platform {

WakeSignal::WakeSignal() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (m_fd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

WakeSignal::~WakeSignal() { ::close(m_fd); }

void WakeSignal::signal() {
    const std::uint64_t one = 1;
    // A full counter (2^64 - 2 signals untaken) is still a set signal: EAGAIN loses nothing.
    while (::write(m_fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

bool WakeSignal::take() {
    std::uint64_t count = 0;
    for (;;) {
        if (::read(m_fd, &count, sizeof count) == sizeof count) return true;
        if (errno != EINTR) return false;
    }
}

bool WakeSignal::wait(std::chrono::milliseconds timeout) { return wait(WaitDeadline(timeout)); }

bool WakeSignal::wait(const WaitDeadline& deadline) {
    // The poll comes first: a waiting signal makes it return at once, and an idle wait costs
    // one system call, not a read before and after it. A signal given as the deadline passes
    // stays set for the next wait.
    for (;;) {
        if (FdPoll::until(m_fd, POLLIN, deadline) == 0) return false;
        if (take()) return true;
    }
}

}  // namespace korvane::platform
