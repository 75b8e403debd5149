/*
 * Turns a relative time-out into one fixed point on the suite's uptime clock, so a wait that
 * blocks in several pieces still has a single limit. The point is set at construction or by at();
 * a waiter then asks nextBlock() how long to sleep and looks at the clock again afterwards.
 */
#include "platform/sync/WaitDeadline.h"

#include <algorithm>

#include "platform/system/Clock.h"

namespace korvane::platform {

namespace {
// Longer time-outs are clipped so that deadline arithmetic never overflows; a wait of this
// length (about 35 years) is as good as none.
constexpr std::int64_t kLongestTimeoutMs = std::int64_t{1} << 40;
constexpr std::chrono::milliseconds kManualClockSlice{2};
}  // namespace

WaitDeadline::WaitDeadline(std::chrono::milliseconds timeout) : m_forever(timeout.count() < 0) {
    if (!m_forever) {
        m_atMs = Clock::instance().uptimeMs() +
                 static_cast<std::uint64_t>(std::min<std::int64_t>(timeout.count(), kLongestTimeoutMs));
    }
}

WaitDeadline WaitDeadline::at(std::uint64_t uptimeMs) {
    // The zero time-out only makes the deadline a finite one; the point it computes is overwritten
    // next.
    WaitDeadline deadline(std::chrono::milliseconds(0));
    deadline.m_atMs = uptimeMs;
    return deadline;
}

bool WaitDeadline::passed() const { return !m_forever && Clock::instance().uptimeMs() >= m_atMs; }

std::optional<std::chrono::milliseconds> WaitDeadline::nextBlock() const {
    if (m_forever) return std::nullopt;
    const Clock& clock = Clock::instance();
    const std::uint64_t now = clock.uptimeMs();
    // Both values are unsigned, so the comparison must come first: a subtraction past the deadline
    // would wrap to a huge time.
    const std::chrono::milliseconds left(now >= m_atMs ? 0 : static_cast<std::int64_t>(m_atMs - now));
    if (dynamic_cast<const RealClock*>(&clock) != nullptr) return left;
    // With 30000 ms left this gives 2 ms, with 1 ms left 1 ms.
    return std::min(left, kManualClockSlice);
}

}  // namespace korvane::platform
