#include "bridges/mcu/McuWatchdog.h"

#include <algorithm>

namespace korvane {

std::uint64_t CMcuWatchdog::SilentAtMs(std::uint64_t lastHeardMs) const {
    return std::max(lastHeardMs, m_nQuietFromMs) + kSilencePeriodMs;
}

std::uint64_t CMcuWatchdog::NextWakeMs(std::uint64_t nowMs, std::uint64_t lastHeardMs) const {
    const std::uint64_t silentAt = SilentAtMs(lastHeardMs);
    // Once that moment has passed with the transport stopped, look again a period later: the
    // lamps may light meanwhile.
    return std::min(m_nNextCheckMs, silentAt > nowMs ? silentAt : nowMs + kSilencePeriodMs);
}

CMcuWatchdog::Result CMcuWatchdog::Tick(std::uint64_t nowMs, int& hostQueryState, bool hostConnected,
                                        bool transportMoving, std::uint64_t lastHeardMs, int midiChannel) {
    if (transportMoving && nowMs >= SilentAtMs(lastHeardMs)) return Restart(nowMs, hostQueryState);
    if (nowMs < m_nNextCheckMs) return {};
    Result result = Check(hostQueryState, hostConnected, transportMoving, midiChannel);
    m_nNextCheckMs = nowMs + static_cast<std::uint64_t>(NextPauseMs());
    return result;
}

CMcuWatchdog::Result CMcuWatchdog::Restart(std::uint64_t nowMs, int& hostQueryState) {
    Result gone;
    gone.dawGone = true;
    gone.report = kLinkLost;
    // As at the start: the DAW's earlier answer no longer stands, and the query sent, if any,
    // is not looked at.
    *this = CMcuWatchdog(nowMs);
    hostQueryState = 0;
    return gone;
}

CMcuWatchdog::Result CMcuWatchdog::Check(int& hostQueryState, bool hostConnected, bool transportMoving,
                                         int midiChannel) {
    Result result;
    ++m_nPasses;
    if (hostQueryState == 2) {
        if (hostConnected) {
            result.report = static_cast<std::uint8_t>(midiChannel & 0xFF);
            m_nPeriodMs = kConnectedPeriodMs;
            m_nFailures = 0;
        } else {
            m_nPeriodMs = m_nFailures < kMaxQuickRetries ? kRetryPeriodMs : kIdlePeriodMs;
            ++m_nFailures;
        }
        hostQueryState = 0;
    }
    // The next query goes with this check, so each check after the first finds one to look at:
    // an answered DAW is reported once per period.
    if (hostQueryState == 0 && !transportMoving) {
        hostQueryState = 1;
        result.query = true;
    }
    return result;
}

}  // namespace korvane
