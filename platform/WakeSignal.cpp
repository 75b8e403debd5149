/*
 * Wakes a waiting thread through an eventfd counter: signal adds one, take empties it, and wait
 * alternates take with poll until it takes a signal or time runs out.
 */
#include "platform/WakeSignal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <system_error>

#include "platform/WaitDeadline.h"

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
        // One read returns the whole count and sets it to zero, so three signals before a take
        // wake once.
        if (::read(m_fd, &count, sizeof count) == sizeof count) return true;
        if (errno != EINTR) return false;
    }
}

bool WakeSignal::wait(std::chrono::milliseconds timeout) {
    const WaitDeadline deadline(timeout);
    for (;;) {
        // Comes before the time check, so a timeout of 0 still finds a signal already set. Poll
        // takes nothing, and another thread may get there first.
        if (take()) return true;
        const auto block = deadline.nextBlock();
        if (block && block->count() == 0) return false;
        const int pollMs = block ? static_cast<int>(std::min<std::int64_t>(block->count(), INT_MAX)) : -1;
        pollfd fd{m_fd, POLLIN, 0};
        if (::poll(&fd, 1, pollMs) < 0 && errno != EINTR)
            throw std::system_error(errno, std::generic_category(), "poll");
    }
}

}  // namespace korvane::platform
