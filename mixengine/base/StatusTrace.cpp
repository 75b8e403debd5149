/*
 * Formats trace lines and hands them to one sink shared by the process. The other trace functions
 * go through StatusTrace, which returns before any formatting while debug mode is off.
 */
#include "mixengine/base/StatusTrace.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

#include "mixengine/base/EngineFlags.h"

namespace korvane {

namespace {

std::mutex g_sinkMutex;
StatusTraceSink g_sink;

void Emit(std::string_view line) {
    if (!Flags().DebugMode) return;
    // The lock is held while the sink runs, so a sink must not trace or replace the sink itself:
    // the mutex is not recursive.
    std::lock_guard lock(g_sinkMutex);
    if (g_sink) g_sink(line);
}

}  // namespace

void SetStatusTraceSink(StatusTraceSink sink) {
    std::lock_guard lock(g_sinkMutex);
    g_sink = std::move(sink);
}

void StatusTrace(const char* format, ...) {
    if (!Flags().DebugMode) return;
    va_list args;
    va_start(args, format);
    // The first vsnprintf only measures, but it uses up its argument list, so it works on a copy
    // and the original serves the real formatting.
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0) {
        va_end(args);
        return;
    }
    std::vector<char> text(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    Emit(std::string_view(text.data(), static_cast<std::size_t>(length)));
}

void TraceValue(std::string_view text, long long number) {
    StatusTrace("%.*s : %lld\n", static_cast<int>(text.size()), text.data(), number);
}

void TraceText(std::string_view text) {
    constexpr std::size_t kPiece = 1023;
    if (text.empty()) {
        StatusTrace("\n");
        return;
    }
    // A text of 1500 characters goes out as two lines, of 1023 and 477.
    for (std::size_t at = 0; at < text.size(); at += kPiece) {
        const std::string_view piece = text.substr(at, kPiece);
        StatusTrace("%.*s\n", static_cast<int>(piece.size()), piece.data());
    }
}

}  // namespace korvane
