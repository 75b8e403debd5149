#pragma once
// The engineers' traces: StatusTrace goes to the scrolling status window while debug mode is on
// (the application hands in the window's line sink); DebugTrace to the debugger output.

#include <functional>
#include <string>
#include <string_view>

namespace korvane {

using StatusTraceSink = std::function<void(std::string_view line)>;

// nullptr: StatusTrace writes nothing.
void SetStatusTraceSink(StatusTraceSink sink);
void StatusTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "%s : %d\n" in debug mode.
void TraceValue(std::string_view text, long long number);
// The text in lines of at most 1023 characters, in debug mode.
void TraceText(std::string_view text);

}  // namespace korvane
