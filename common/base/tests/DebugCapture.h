/*
 * Hooks into DebugOutput for the object's lifetime and copies each text it is handed into a list,
 * of which texts returns a snapshot.
 */
#pragma once
// Collects what the process writes to the debugger output while it lives.

#include <mutex>
#include <string>
#include <vector>

#include "common/base/DebugOutput.h"

namespace korvane::testsupport {

class DebugCapture {
public:
    DebugCapture() {
        DebugOutput::installCapture([this](std::string_view text) {
            std::lock_guard guard(m_mutex);
            m_texts.emplace_back(text);
        });
    }
    // The installed function holds this object's address, so it must be replaced before the
    // members go.
    ~DebugCapture() { DebugOutput::installCapture({}); }
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    std::vector<std::string> texts() const {
        std::lock_guard guard(m_mutex);
        return m_texts;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_texts;
};

}  // namespace korvane::testsupport
