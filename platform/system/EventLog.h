#pragma once
// The system's event log: entries of a type under a source name (a program's file title), so
// an engineer can read the suite's history. Every entry goes to the source's own file in the
// suite root, <root>/log/<source>.log (size-bounded and rotated), and to syslog when the
// machine has a syslog socket (journalctl -t <source>). Tests install a sink that receives the
// entries instead.
//
// The file and syslog are written by the log's own thread, from a bounded queue: a caller only
// enqueues and never waits, not for the disk and not for a log daemon that stalls. An entry that
// finds the queue full is dropped and counted; once there is room again the count is written as
// an entry of its own. The process's end waits (kExitFlushBound at most) for the queue to be
// written, and so does a crash report before it ends the process.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace korvane::platform {

class EventLog {
public:
    // The numbers callers store and pass on; any other value is written as information.
    enum class Type : std::uint16_t { Error = 1, Warning = 2, Information = 4 };

    // A log file grows to this size, then it becomes <source>.1.log (the older ones move up to
    // <source>.<kKeptFiles>.log, the oldest is dropped) and a new one begins.
    static constexpr std::size_t kFileBytes = 1024 * 1024;
    static constexpr std::size_t kKeptFiles = 3;
    // Entries go to syslog only where this socket exists: without it nothing waits for one.
    static constexpr const char* kSyslogSocket = "/dev/log";

    // The entries that wait for the log's thread at most; past them an entry is dropped.
    static constexpr std::size_t kQueueEntries = 4096;
    // How long the process's end waits for the queue to be written.
    static constexpr std::chrono::milliseconds kExitFlushBound{2000};

    using Sink = std::function<void(std::string_view source, Type type, std::string_view text)>;

    explicit EventLog(std::string source);

    const std::string& source() const { return m_source; }

    // Safe from any thread; never waits for the file or syslog. The text is written as it stands
    // (a '%' in it is no format). An entry that cannot go to its file goes to standard error
    // instead.
    void write(Type type, std::string_view text) const;
    void error(std::string_view text) const { write(Type::Error, text); }
    void warning(std::string_view text) const { write(Type::Warning, text); }
    void information(std::string_view text) const { write(Type::Information, text); }

    // <root>/log, where every program's log file lives.
    static std::filesystem::path folder();
    // <root>/log/<source>.log
    static std::filesystem::path file(std::string_view source);

    // While a sink is installed, every entry of the process goes to it and to neither file nor
    // syslog, on the writing thread before write returns (so tests see each entry at once). The
    // sink is called outside the log's lock, so it may write entries itself. An empty sink
    // restores the file and syslog.
    static void installSink(Sink sink);

    // Blocks until every entry enqueued before the call is written (at most bound); false when
    // some still wait.
    static bool flush(std::chrono::milliseconds bound);
    // How many entries found the queue full since the process began.
    static std::uint64_t droppedEntries();
    // For a fatal signal's handler: waits up to bound for the queue to be written, sleeping and
    // reading counters only (async-signal-safe). Returns at once on the log's own thread.
    static void drainFromSignalHandler(std::chrono::milliseconds bound) noexcept;

private:
    std::string m_source;
};

}  // namespace korvane::platform
