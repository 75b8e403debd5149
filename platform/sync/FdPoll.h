#pragma once
// Waiting for a file descriptor against a deadline of the suite's clock, so that a time-out of
// a serial read or write passes at once in a test that runs a manual clock.

#include <poll.h>

#include <cstdint>
#include <span>

#include "platform/sync/WaitDeadline.h"

namespace korvane::platform {

class FdPoll {
public:
    // Waits until fd reports one of `events` (or an error or hang-up) or the clock reaches
    // deadlineMs (in uptimeMs terms). Returns the reported events, 0 at the deadline.
    static short until(int fd, short events, std::uint64_t deadlineMs);
    // The same against any deadline, kForever's included.
    static short until(int fd, short events, const WaitDeadline& deadline);
    // Waits until any of the descriptors reports one of its events (each entry's revents says
    // which; an entry with fd -1 is passed over) or the deadline passes. Returns how many
    // reported, 0 at the deadline.
    static int untilAny(std::span<pollfd> fds, const WaitDeadline& deadline);
};

}  // namespace korvane::platform
