#pragma once
// The system's event log: entries of a type under a source name (a program's file title), so
// an engineer can read the suite's history with journalctl or in the syslog files. Tests
// install a sink that receives the entries instead.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace korvane::platform {

class EventLog {
public:
    // The numbers callers store and pass on; any other value is written as information.
    enum class Type : std::uint16_t { Error = 1, Warning = 2, Information = 4 };

    using Sink = std::function<void(std::string_view source, Type type, std::string_view text)>;

    explicit EventLog(std::string source);

    const std::string& source() const { return m_source; }

    // Safe from any thread. The text is written as it stands (a '%' in it is no format).
    void write(Type type, std::string_view text) const;
    void error(std::string_view text) const { write(Type::Error, text); }
    void warning(std::string_view text) const { write(Type::Warning, text); }
    void information(std::string_view text) const { write(Type::Information, text); }

    // While a sink is installed, every entry of the process goes to it and none to syslog.
    // The sink is called outside the log's lock, so it may write entries itself. An empty
    // sink restores syslog.
    static void installSink(Sink sink);

private:
    std::string m_source;
};

}  // namespace korvane::platform
