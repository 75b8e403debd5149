#pragma once
// A named stopwatch on the high-resolution counter, started when it is made. Its report is
// "Elasped Time for <name> is <value><unit>" (the line the logs have always carried), with the
// unit "uS", "mS" or "S" chosen by size. Reports of all stopwatches are serialised, so lines of
// several threads never interleave; a stopwatch that never reported reports once as it goes.

#include <chrono>
#include <string>
#include <string_view>

namespace korvane {

struct ElapsedText {
    double value = 0;
    std::string_view unit;  // "uS", "mS" or "S"
};

class CStopwatch {
public:
    using Clock = std::chrono::steady_clock;

    CStopwatch(std::string name, bool traceToDebugger);
    ~CStopwatch();
    CStopwatch(const CStopwatch&) = delete;
    CStopwatch& operator=(const CStopwatch&) = delete;

    // Reports with no suffix.
    std::string Stop();
    // Notes the stop time and returns the report followed by the suffix and a line feed; it also
    // goes to the debugger output when the stopwatch traces there. With restart the stopwatch
    // starts again from now.
    std::string Report(std::string_view suffix, bool restart = false);

    // The time from the start to the last report (to now before the first).
    Clock::duration Elapsed() const;
    ElapsedText FormatElapsed() const { return FormatElapsed(Elapsed()); }
    static ElapsedText FormatElapsed(Clock::duration elapsed);
    // "%.2f%s" of FormatElapsed.
    static std::string ElapsedString(Clock::duration elapsed);

private:
    std::string m_strName;
    bool m_bTraceToDebugger;
    Clock::time_point m_Start;
    Clock::time_point m_LastStop{};
    bool m_bReported = false;
};

}  // namespace korvane
