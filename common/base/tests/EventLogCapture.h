/*
 * Installs a sink in the event log for the object's lifetime and gathers each entry as a
 * comparable record, so a test can check a whole list at once.
 */
#pragma once
// Collects the event-log entries the process writes while it lives.

#include <mutex>
#include <string>
#include <vector>

#include "platform/system/EventLog.h"

namespace korvane::testsupport {

struct LoggedEntry {
    std::string source;
    platform::EventLog::Type type;
    std::string text;
    bool operator==(const LoggedEntry&) const = default;
};

// GoogleTest finds this by its name and prints a failed comparison in the form MixEngine/<type
// number>/"text".
inline void PrintTo(const LoggedEntry& entry, std::ostream* out) {
    *out << entry.source << '/' << static_cast<int>(entry.type) << "/\"" << entry.text << '"';
}

class EventLogCapture {
public:
    EventLogCapture() {
        platform::EventLog::installSink(
            [this](std::string_view source, platform::EventLog::Type type, std::string_view text) {
                std::lock_guard guard(m_mutex);
                // The views are copied into strings because the text behind them need not outlast
                // the call.
                m_entries.push_back({std::string(source), type, std::string(text)});
            });
    }
    // The sink holds this object's address, so it is replaced by an empty one before the members
    // go.
    ~EventLogCapture() { platform::EventLog::installSink({}); }
    EventLogCapture(const EventLogCapture&) = delete;
    EventLogCapture& operator=(const EventLogCapture&) = delete;

    std::vector<LoggedEntry> entries() const {
        std::lock_guard guard(m_mutex);
        return m_entries;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<LoggedEntry> m_entries;
};

}  // namespace korvane::testsupport
