/*
 * Measures from construction and turns the time into one log line. Stop and the destructor both go
 * through Report, the destructor with the suffix "-" so that its line can be told apart. The stop
 * time is taken under the lock, so a wait for another stopwatch's report counts as elapsed time.
 */
#include "deskengine/base/Stopwatch.h"

#include <cstdio>
#include <mutex>

#include "common/base/DebugOutput.h"

namespace korvane {

namespace {

std::mutex& ReportLock() {
    static std::mutex lock;
    // Built on first use, so a stopwatch that reports during static initialisation finds it ready.
    return lock;
}

}  // namespace

CStopwatch::CStopwatch(std::string name, bool traceToDebugger)
    : m_strName(std::move(name)), m_bTraceToDebugger(traceToDebugger), m_Start(Clock::now()) {}

CStopwatch::~CStopwatch() {
    if (!m_bReported) Report("-");
}

std::string CStopwatch::Stop() { return Report(""); }

std::string CStopwatch::Report(std::string_view suffix, bool restart) {
    std::lock_guard guard(ReportLock());
    m_LastStop = Clock::now();
    m_bReported = true;
    std::string text = "Elasped Time for " + m_strName + " is " + ElapsedString(m_LastStop - m_Start);
    text += suffix;
    text += '\n';
    if (m_bTraceToDebugger) DebugOutput::write(text);
    if (restart) m_Start = Clock::now();
    return text;
}

CStopwatch::Clock::duration CStopwatch::Elapsed() const {
    return (m_bReported ? m_LastStop : Clock::now()) - m_Start;
}

ElapsedText CStopwatch::FormatElapsed(Clock::duration elapsed) {
    const double micros = std::chrono::duration<double, std::micro>(elapsed).count();
    // The unit is chosen before rounding: 999.999 prints as "1000.00uS", 1500 as "1.50mS".
    if (micros < 1000) return {micros, "uS"};
    const double millis = micros / 1000;
    if (millis < 1000) return {millis, "mS"};
    return {millis / 1000, "S"};
}

std::string CStopwatch::ElapsedString(Clock::duration elapsed) {
    const ElapsedText formatted = FormatElapsed(elapsed);
    char text[64];
    std::snprintf(text, sizeof text, "%.2f%.*s", formatted.value, static_cast<int>(formatted.unit.size()),
                  formatted.unit.data());
    return text;
}

}  // namespace korvane
