/*
 * Sends the engine's report lines to the debug trace and the event log. LogMessage, LogValue and
 * LogTwoValues reach both through TraceAndLog, whatever the trace switch says. LogIfTracing puts
 * just its trace half behind IsConsoleTraceOn.
 */
#include "deskengine/base/EngineLog.h"

#include <string>

#include "deskengine/base/DebugTrace.h"

namespace korvane {

namespace {

void TraceAndLog(std::string_view text) {
    TraceLine(text);
    EngineEventLog().LogInformation(text);
}

}  // namespace

CEventLogEntry& EngineEventLog() {
    // Built on the first call; C++ lets one thread construct it while others wait.
    static CEventLogEntry log;
    return log;
}

void TraceLine(std::string_view text) {
    if (CDebugTrace* trace = GetDebugTrace()) trace->Trace(text);
}

// The debug switch alone is enough, even with no trace object; TraceLine then drops the text.
bool IsConsoleTraceOn() {
    if (IsDebugSwitchOn()) return true;
    const CDebugTrace* trace = GetDebugTrace();
    return trace != nullptr && trace->IsExternalDebug();
}

void LogMessage(std::string_view text) { TraceAndLog(text); }

void LogValue(std::string_view label, std::int32_t value) {
    TraceAndLog(std::string(label) + " " + std::to_string(value));
}

void LogTwoValues(std::string_view label1, std::int32_t value1, std::string_view label2, std::int32_t value2) {
    TraceAndLog(std::string(label1) + " " + std::to_string(value1) + " " + std::string(label2) + " " +
                std::to_string(value2));
}

void TraceIfTracing(std::string_view text) {
    if (IsConsoleTraceOn()) TraceLine(text);
}

void LogIfTracing(std::string_view text) {
    if (IsConsoleTraceOn()) TraceLine(text);
    EngineEventLog().LogInformation(text);
}

}  // namespace korvane
