#include "bridges/mcu/McuWatchdog.h"

namespace korvane {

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
