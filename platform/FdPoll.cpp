/*
 * Waits for events on one descriptor until a deadline, polling again after a signal or a shortened
 * block, and returns the events found or 0.
 */
#include "platform/FdPoll.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/WaitDeadline.h"

namespace korvane::platform {

short FdPoll::until(int fd, short events, std::uint64_t deadlineMs) {
    const WaitDeadline deadline = WaitDeadline::at(deadlineMs);
    for (;;) {
        const std::chrono::milliseconds block = deadline.nextBlock().value_or(std::chrono::milliseconds(0));
        pollfd pfd{fd, events, 0};
        const int rc = ::poll(&pfd, 1, static_cast<int>(std::min<std::int64_t>(block.count(), 1 << 30)));
        if (rc < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "poll");
        }
        if (rc > 0) return pfd.revents;
        // Tested after the poll, so a deadline already past still gets one look at the descriptor.
        if (deadline.passed()) return 0;
    }
}

}  // namespace korvane::platform
