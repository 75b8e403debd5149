/*
 * Formats a trace in two passes, one to measure and one to fill a buffer of that size, and hands
 * it to DebugOutput.
 */
#include "common/base/DebugPrint.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "common/base/DebugOutput.h"
#include "common/base/ProgramName.h"

namespace korvane {

namespace {

// The length to assume when the format cannot be measured.
constexpr std::size_t kFallbackLength = 1024;

std::string format(const char* pattern, std::va_list arguments) {
    std::va_list measuring;
    // vsnprintf uses up the list it is given, so measuring works on a copy.
    va_copy(measuring, arguments);
    const int measured = std::vsnprintf(nullptr, 0, pattern, measuring);
    va_end(measuring);
    const std::size_t length = measured < 0 ? kFallbackLength : static_cast<std::size_t>(measured);
    // One more for the terminating null: "abc" measures 3, needs 4 and is cut back to 3.
    std::string text(length + 1, '\0');
    const int written = std::vsnprintf(text.data(), text.size(), pattern, arguments);
    text.resize(written < 0 ? 0 : std::min(length, static_cast<std::size_t>(written)));
    return text;
}

}  // namespace

void DebugPrint(const char* pattern, ...) {
    // Checked before formatting, so a switched-off trace costs little.
    if (pattern == nullptr || !DebugOutput::active()) return;
    std::va_list arguments;
    va_start(arguments, pattern);
    const std::string text = format(pattern, arguments);
    va_end(arguments);
    if (text.size() > 1) DebugOutput::write(ProgramName::current());
    DebugOutput::write(text);
}

}  // namespace korvane
