#pragma once
// DeskEngine's one-line reports: each goes to the engine's debug trace and, as information, to
// DeskEngine's event log. Callers never talk to the trace object or the event-log writer for
// these lines themselves. No line ending is added.

#include <cstdint>
#include <string_view>

#include "common/base/EventLogEntry.h"

namespace korvane {

void LogMessage(std::string_view text);
// "label value"
void LogValue(std::string_view label, std::int32_t value);
// "label1 value1 label2 value2"
void LogTwoValues(std::string_view label1, std::int32_t value1, std::string_view label2, std::int32_t value2);
// To the trace only while console tracing is on; to the event log always.
void LogIfTracing(std::string_view text);
// To the trace only, while console tracing is on: the routine lines of an idle console (its
// periodic snapshots, lamp changes), which would otherwise fill the event log.
void TraceIfTracing(std::string_view text);

// Whether the console's trace lines are worth building: the debug switch or the trace
// object's external-debugger flag is set.
bool IsConsoleTraceOn();
// Hands the text to the engine's trace object, when one exists.
void TraceLine(std::string_view text);

// DeskEngine's own event-log writer, for the whole run.
CEventLogEntry& EngineEventLog();

}  // namespace korvane
