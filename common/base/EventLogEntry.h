#pragma once
// A program's writer to the system's event log: error, warning and information entries under
// the program's own source name, each also traced to the debugger output.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

class CEventLogEntry {
public:
    // The event types entries carry.
    static constexpr std::uint16_t kError = 1;
    static constexpr std::uint16_t kWarning = 2;
    static constexpr std::uint16_t kInformation = 4;
    // One entry carries this many insertion strings, no more and no fewer.
    static constexpr std::size_t kInsertionStrings = 10;

    static constexpr const char* kSourcesKey = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\";
    // The message library the source registration names; none exists, and readers of the log
    // see the insertion strings as they stand.
    static constexpr const char* kEventMessageFile = "C:\\Korvane\\EventMessages";
    static constexpr std::uint32_t kTypesSupported = 7;

    // The source is the program's name (ProgramName); registers it unless it is registered.
    CEventLogEntry();

    const std::string& GetSourceName() const { return m_strSourceName; }

    // Writes the source's registration under HKLM when the key is new or force is set. A key
    // that cannot be made is passed over: entries are written without a registration.
    void RegisterSource(bool force);

    // Traces "[source] ERROR:text" (type 1), "[source] WARN:text" (type 2) or "[source] text"
    // to the debugger output and writes the text, without the prefix, as one entry.
    bool Log(std::string_view text, std::uint16_t type);
    // One entry of the given type with the first ten strings as its insertion strings, the
    // missing ones empty. An empty list writes nothing. True when the entry was written.
    bool ReportStrings(const std::vector<std::string>& strings, std::uint16_t type);

    bool LogError(std::string_view text) { return Log(text, kError); }
    bool LogWarning(std::string_view text) { return Log(text, kWarning); }
    bool LogInformation(std::string_view text) { return Log(text, kInformation); }
    bool ReportError(const std::vector<std::string>& strings) { return ReportStrings(strings, kError); }
    bool ReportWarning(const std::vector<std::string>& strings) { return ReportStrings(strings, kWarning); }
    bool ReportInformation(const std::vector<std::string>& strings) {
        return ReportStrings(strings, kInformation);
    }

private:
    std::string m_strSourceName;
};

}  // namespace korvane
