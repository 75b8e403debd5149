#pragma once
// The limit of every wait of the platform layer (events, named events, named locks, sockets,
// serial lines): a time-out in milliseconds, or kForever when the caller asked for no limit. Deadlines are read from Clock::instance(),
// so a test's ManualClock ends long waits at once.

#include <chrono>
#include <cstdint>
#include <optional>

namespace korvane::platform {

// Any negative time-out means "no limit" (the callers' -1).
inline constexpr std::chrono::milliseconds kForever{-1};

class WaitDeadline {
public:
    explicit WaitDeadline(std::chrono::milliseconds timeout);
    // A deadline at a point of Clock::uptimeMs().
    static WaitDeadline at(std::uint64_t uptimeMs);

    bool isForever() const { return m_forever; }
    // The deadline in Clock::uptimeMs() terms; meaningless when isForever().
    std::uint64_t atMs() const { return m_atMs; }
    bool passed() const;

    // How long a thread may block in real time before it must look at the clock again:
    // nullopt without limit, zero once the deadline has passed. On the real clock that is the
    // time left; on any other clock it is a short slice, since nothing wakes a blocked thread
    // when a test moves its clock.
    std::optional<std::chrono::milliseconds> nextBlock() const;

private:
    bool m_forever;
    std::uint64_t m_atMs = 0;
};

}  // namespace korvane::platform
