#pragma once
// Collects the engine's status trace for a test: debug mode on and every line kept, both
// undone at the end.

#include <string>
#include <string_view>
#include <vector>

#include "mixengine/base/EngineFlags.h"
#include "mixengine/base/StatusTrace.h"

namespace korvane::enginetest {

class TraceLines {
public:
    TraceLines() {
        Flags().DebugMode = true;
        SetStatusTraceSink([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~TraceLines() {
        SetStatusTraceSink(nullptr);
        Flags().DebugMode = false;
    }
    TraceLines(const TraceLines&) = delete;
    TraceLines& operator=(const TraceLines&) = delete;

    bool Contains(std::string_view text) const {
        for (const std::string& line : lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    std::vector<std::string> lines;
};

}  // namespace korvane::enginetest
