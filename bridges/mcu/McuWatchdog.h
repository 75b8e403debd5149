#pragma once
// The host connection watchdog of a Mackie Control port, as a state of its own so that its
// timing is one function: four checks 500 ms apart, then one per period (10 s). A check finds
// the query sent last time either answered (the DAW link status, code 185 with the port's
// channel, and a period of 120 s) or not (1 s retries while at most four failed in a row, then
// 10 s again); then, unless the DAW's transport moves, it asks the writer for the next query.
//
// A DAW whose lamps show its transport moving and that has sent nothing for the watchdog's
// period (10 s) is gone: a running transport sends its position all the time. Its lamps would
// otherwise hold every later query back, and a DAW started again waits for a query before it
// turns its surface on. So the check reports the DAW link lost (code 185 with 255), the port
// clears the lamps and the DAW's answer, and the timetable starts again from its first check.
// A stopped DAW may be silent for as long as it likes: silence alone judges nothing. A DAW that
// starts again, or whose surface is given other ports, says so with a device query
// (CMcuReceiveRule); the port then calls Restart: the link is reported lost and the query
// follows 500 ms later, as at the start, instead of within the 120 s of the connected period.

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
    // How long a DAW whose transport moves may send nothing before it counts as gone.
    static constexpr int kSilencePeriodMs = kIdlePeriodMs;
    // The DAW link status that says the DAW is gone.
    static constexpr std::uint8_t kLinkLost = 255;

    struct Result {
        std::optional<std::uint8_t> report;  // the DAW link status to report
        bool query = false;                  // the writer is to send the host connection query
        bool dawGone = false;                // the DAW's lamps and its answer are to be cleared
    };

    // The timetable starts at startMs (the suite clock).
    explicit CMcuWatchdog(std::uint64_t startMs = 0) : m_nNextCheckMs(startMs + kFirstPauseMs), m_nQuietFromMs(startMs) {}

    // The pause after a check before the next one.
    int NextPauseMs() const { return m_nPasses < kFirstChecks ? kFirstPauseMs : m_nPeriodMs; }
    // When to look next: the next check, or sooner, when the DAW will have been silent for the
    // silence period (lastHeardMs: when its last datagram came, 0 for never).
    std::uint64_t NextWakeMs(std::uint64_t nowMs, std::uint64_t lastHeardMs) const;
    // One look at nowMs: whether the DAW is gone, and the check when its time has come.
    // hostQueryState is ConsoleImage's, as for Check.
    Result Tick(std::uint64_t nowMs, int& hostQueryState, bool hostConnected, bool transportMoving,
                std::uint64_t lastHeardMs, int midiChannel);
    // The DAW is gone or looks for a surface again: the DAW link lost is to be reported and the
    // DAW's lamps and answer cleared, and the timetable starts again from its first check.
    Result Restart(std::uint64_t nowMs, int& hostQueryState);
    // One check. hostQueryState is ConsoleImage's (2: sent), set to 1 when a query is asked
    // for, else 0 after a sent query was looked at.
    Result Check(int& hostQueryState, bool hostConnected, bool transportMoving, int midiChannel);

    int Period() const { return m_nPeriodMs; }
    int Failures() const { return m_nFailures; }

private:
    std::uint64_t SilentAtMs(std::uint64_t lastHeardMs) const;

    int m_nPasses = 0;
    int m_nFailures = 0;
    int m_nPeriodMs = kIdlePeriodMs;
    std::uint64_t m_nNextCheckMs;
    // Silence is counted from the DAW's last datagram, but never from before the timetable
    // (re)started.
    std::uint64_t m_nQuietFromMs;
};

}  // namespace korvane
