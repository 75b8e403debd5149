/*
 * Gives the main loop one true answer from IsCellDue per quarter frame, timed by received
 * positions while timecode runs and by the plain clock otherwise. SetTarget moves the target count
 * and restarts its clock; Step then brings the interpolated count up to it and past it as time
 * goes on. The counts and the period are shared between threads under m_Lock, while the
 * free-running tick time belongs to the main loop.
 */
#include "deskengine/links/MtcInterpolator.h"

#include <cmath>

#include "common/base/FastSingleLock.h"
#include "platform/system/Clock.h"

namespace korvane {

double CMtcInterpolator::QuarterFrameMs(int rateCode) {
    switch (rateCode) {
        case 1: return 1000.0 / 24 / 4;
        case 3: case 4: return 1000.0 / 30 / 4;
        case 5: return 1001.0 / 30 / 4;
        case 7: return 1001.0 / 24 / 4;
        default: return 10.0;
    }
}

CMtcInterpolator::CMtcInterpolator() : m_dQuarterFrameMs(QuarterFrameMs(3)) {
    const std::uint64_t now = platform::uptimeMs();
    m_Start.startMs = m_Target.startMs = m_Interpolated.startMs = now;
}

void CMtcInterpolator::SetTarget(std::int32_t frames) {
    CFastSingleLock lock(m_Lock);
    m_Target.count = static_cast<std::int64_t>(frames) * 4;
    m_Target.startMs = platform::uptimeMs();
}

void CMtcInterpolator::Advance() {
    CFastSingleLock lock(m_Lock);
    ++m_Interpolated.count;
    m_Interpolated.startMs = platform::uptimeMs();
}

bool CMtcInterpolator::Step() {
    CFastSingleLock lock(m_Lock);
    if (m_Interpolated.count < m_Target.count) {
        // Advance takes m_Lock again, so the lock has to be re-entrant on one thread.
        Advance();
        return true;
    }
    const std::uint64_t now = platform::uptimeMs();
    const auto elapsed = static_cast<double>(now >= m_Target.startMs ? now - m_Target.startMs : 0);
    // Adding 0.5 rounds to the nearest quarter frame, so the count moves on half a period early:
    // with a target of 400 and 8.33 ms, due is 400 at 4 ms and 401 at 5 ms. An interpolated count
    // already ahead of due is left to wait, not set back.
    const auto due = m_Target.count + static_cast<std::int64_t>(elapsed / m_dQuarterFrameMs + 0.5);
    if (m_Interpolated.count < due) {
        Advance();
        return true;
    }
    return false;
}

bool CMtcInterpolator::IsCellDue() {
    if (IsTimecodeRunning()) return Step();
    const std::uint64_t now = platform::uptimeMs();
    if (!m_qwTickTime) m_qwTickTime = now;
    // Signed: after a skip the tick time stands one period ahead of now.
    const std::int64_t elapsed = static_cast<std::int64_t>(now) - static_cast<std::int64_t>(*m_qwTickTime);
    // A loop held up for a second skips the missed cells instead of running them in a burst.
    if (elapsed > 1000) m_qwTickTime = now;
    // The cast drops the fraction, so 8.33 ms ticks at 8 ms.
    const auto period = static_cast<std::int64_t>(GetQuarterFramePeriodMs());
    if (elapsed < period) return false;
    *m_qwTickTime += period;
    return true;
}

void CMtcInterpolator::RestartClocks(std::int32_t frames) {
    CFastSingleLock lock(m_Lock);
    const std::uint64_t now = platform::uptimeMs();
    for (Counter* counter : {&m_Start, &m_Target, &m_Interpolated}) {
        counter->count = static_cast<std::int64_t>(frames) * 4;
        counter->startMs = now;
    }
}

double CMtcInterpolator::GetQuarterFramePeriodMs() const {
    CFastSingleLock lock(m_Lock);
    return m_dQuarterFrameMs;
}

void CMtcInterpolator::SetQuarterFramePeriodMs(double ms) {
    CFastSingleLock lock(m_Lock);
    // A period of 0 or less would make every poll a new cell; the 25 fps period stands in.
    m_dQuarterFrameMs = ms > 0 ? ms : 10.0;
}

std::int64_t CMtcInterpolator::GetTargetCount() const {
    CFastSingleLock lock(m_Lock);
    return m_Target.count;
}

std::int64_t CMtcInterpolator::GetInterpolatedCount() const {
    CFastSingleLock lock(m_Lock);
    return m_Interpolated.count;
}

std::int64_t CMtcInterpolator::GetStartCount() const {
    CFastSingleLock lock(m_Lock);
    return m_Start.count;
}

}  // namespace korvane
