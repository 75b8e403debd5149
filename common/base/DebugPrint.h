#pragma once
// A printf-style trace to the debugger output. A text longer than one character is preceded
// by a line holding only the program's name, so a reader of a mixed trace knows whose it is.
// The text is formatted whole (fmt's printf), never cut, and only while the output is on.

#include <string_view>

#include <fmt/printf.h>

#include "common/base/DebugOutput.h"

namespace korvane {

// Writes an already formatted text as DebugPrint does.
void DebugPrintText(std::string_view text);

template <typename... Args>
void DebugPrint(const char* format, const Args&... args) {
    if (format == nullptr || !DebugOutput::active()) return;
    DebugPrintText(fmt::sprintf(format, args...));
}

}  // namespace korvane
