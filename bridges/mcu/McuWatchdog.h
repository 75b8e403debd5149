#pragma once
// The host connection watchdog of a Mackie Control port, as a state of its own so that its
// timing is one function: four checks 500 ms apart, then one per period (10 s). A check finds
// the query sent last time either answered (the DAW link status, code 185 with the port's
// channel, and a period of 120 s) or not (1 s retries while at most four failed in a row, then
// 10 s again); then, unless the DAW's transport moves, it asks the writer for the next query.

#include <cstdint>
#include <optional>

namespace korvane {

class CMcuWatchdog {
public:
    static constexpr int kFirstPauseMs = 500;
    static constexpr int kFirstChecks = 4;
    static constexpr int kIdlePeriodMs = 10000;
    static constexpr int kRetryPeriodMs = 1000;
    static constexpr int kConnectedPeriodMs = 120000;
    static constexpr int kMaxQuickRetries = 4;

    struct Result {
        std::optional<std::uint8_t> report;  // the DAW link status to report
        bool query = false;                  // the writer is to send the host connection query
    };

    // The pause before the next check.
    int NextPauseMs() const { return m_nPasses < kFirstChecks ? kFirstPauseMs : m_nPeriodMs; }
    // One check. hostQueryState is ConsoleImage's (2: sent), set to 1 when a query is asked
    // for, else 0 after a sent query was looked at.
    Result Check(int& hostQueryState, bool hostConnected, bool transportMoving, int midiChannel);

    int Period() const { return m_nPeriodMs; }
    int Failures() const { return m_nFailures; }

private:
    int m_nPasses = 0;
    int m_nFailures = 0;
    int m_nPeriodMs = kIdlePeriodMs;
};

}  // namespace korvane
