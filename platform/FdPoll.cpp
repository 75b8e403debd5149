#include "platform/FdPoll.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/Clock.h"

namespace korvane::platform {

short FdPoll::until(int fd, short events, std::uint64_t deadlineMs) {
    Clock& clock = Clock::instance();
    // Only the real clock moves while poll sleeps; under any other clock the wait is cut into
    // short slices and the deadline is read from that clock after each one.
    const bool realTime = dynamic_cast<RealClock*>(&clock) != nullptr;
    constexpr std::uint64_t slice = 2;
    for (;;) {
        const std::uint64_t now = clock.uptimeMs();
        const std::uint64_t left = deadlineMs > now ? deadlineMs - now : 0;
        const std::uint64_t wait = realTime ? left : std::min(left, slice);
        pollfd pfd{fd, events, 0};
        const int rc = ::poll(&pfd, 1, static_cast<int>(std::min<std::uint64_t>(wait, 1u << 30)));
        if (rc < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "poll");
        }
        if (rc > 0) return pfd.revents;
        if (left == 0 || clock.uptimeMs() >= deadlineMs) return 0;
    }
}

}  // namespace korvane::platform
