/*
 * Both until() forms end in untilAny(), which polls for as long as the deadline's next block
 * allows and checks the deadline again after an empty poll, so a poll that ends early is not taken
 * for a time-out.
 */
#include "platform/sync/FdPoll.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>


namespace korvane::platform {

short FdPoll::until(int fd, short events, std::uint64_t deadlineMs) {
    return until(fd, events, WaitDeadline::at(deadlineMs));
}

short FdPoll::until(int fd, short events, const WaitDeadline& deadline) {
    pollfd pfd{fd, events, 0};
    return untilAny(std::span(&pfd, 1), deadline) > 0 ? pfd.revents : 0;
}

int FdPoll::untilAny(std::span<pollfd> fds, const WaitDeadline& deadline) {
    for (;;) {
        const std::optional<std::chrono::milliseconds> block = deadline.nextBlock();
        // No block means polling without limit (-1). A long block is cut to 1 << 30 ms to fit
        // poll's int, and the loop waits out the rest.
        const int pollMs = block ? static_cast<int>(std::min<std::int64_t>(block->count(), 1 << 30)) : -1;
        for (pollfd& entry : fds) entry.revents = 0;
        const int rc = ::poll(fds.data(), static_cast<nfds_t>(fds.size()), pollMs);
        if (rc < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "poll");
        }
        if (rc > 0) return rc;
        if (deadline.passed()) return 0;
    }
}

}  // namespace korvane::platform
