/*
 * Sleeps in slices towards one fixed end time, so late wake-ups do not add up.
 */
#include "deskengine/engine/StopWait.h"

#include <algorithm>

#include "platform/system/Clock.h"

namespace korvane {

bool StopWait::SleepFor(std::uint32_t milliseconds) const {
    platform::Clock& clock = platform::Clock::instance();
    const std::uint64_t end = clock.uptimeMs() + milliseconds;
    for (;;) {
        // Asked before the time check, so a stop wins even for 0 ms.
        if (m_Token.stop_requested()) return false;
        const std::uint64_t now = clock.uptimeMs();
        if (now >= end) return true;
        // 25 ms is slept as about 10, 10 and 5.
        clock.sleep(platform::Clock::Millis(std::min<std::uint64_t>(end - now, kSliceMs)));
    }
}

}  // namespace korvane
