#include "platform/system/EventLog.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <sys/stat.h>
#include <syslog.h>

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/system/SuiteRoot.h"

namespace korvane::platform {

namespace {

struct Queued {
    std::string source;
    std::filesystem::path file;  // named when the entry was made: the suite root may change
    EventLog::Type type;
    std::string text;
};

// Never destroyed: the log's thread may still be writing as the process ends.
struct LogState {
    std::mutex mutex;  // guards sink, queue and started
    std::shared_ptr<const EventLog::Sink> sink;
    std::deque<Queued> queue;
    bool started = false;
    std::condition_variable entryQueued;
    std::condition_variable entryWritten;

    // The log's thread alone uses these.
    std::uint64_t droppedTold = 0;
    // openlog keeps the ident pointer, not a copy: every source name used stays alive here for
    // the life of the process (a program has one or two).
    std::set<std::string, std::less<>> idents;
    const char* currentIdent = nullptr;
    // One logger per file: a test process may see several suite roots.
    std::map<std::filesystem::path, std::shared_ptr<spdlog::logger>> files;
};

LogState& state() {
    static auto* instance = new LogState;
    return *instance;
}

// What a fatal signal's handler reads: constant-initialised, so that reading them allocates
// nothing even in a process that never logged.
std::atomic<std::uint64_t> g_queued{0};
std::atomic<std::uint64_t> g_written{0};
std::atomic<std::uint64_t> g_dropped{0};
std::atomic<pid_t> g_logThread{0};

static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "the crash handler reads the counters");

int syslogPriority(EventLog::Type type) {
    switch (type) {
        case EventLog::Type::Error: return LOG_ERR;
        case EventLog::Type::Warning: return LOG_WARNING;
        case EventLog::Type::Information: break;
    }
    return LOG_INFO;
}

spdlog::level::level_enum fileLevel(EventLog::Type type) {
    switch (type) {
        case EventLog::Type::Error: return spdlog::level::err;
        case EventLog::Type::Warning: return spdlog::level::warn;
        case EventLog::Type::Information: break;
    }
    return spdlog::level::info;
}

bool syslogSocketExists() {
    struct stat status {};
    return ::stat(EventLog::kSyslogSocket, &status) == 0 && S_ISSOCK(status.st_mode);
}

// One line per entry in the file, so a reader can follow it with tail and grep: the lines of
// a text of several go on indented, and its trailing line ends are dropped.
std::string fileText(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    std::string line;
    line.reserve(text.size());
    for (const char c : text) {
        if (c == '\r') continue;
        line += c;
        if (c == '\n') line += "    ";
    }
    return line;
}

// On the log's thread. nullptr when the file cannot be opened.
spdlog::logger* fileLogger(LogState& log, const std::string& source, const std::filesystem::path& path) {
    std::error_code ignored;
    auto found = log.files.find(path);
    if (found != log.files.end()) return found->second.get();
    try {
        std::filesystem::create_directories(path.parent_path(), ignored);
        auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_st>(path.string(), EventLog::kFileBytes,
                                                                           EventLog::kKeptFiles);
        auto logger = std::make_shared<spdlog::logger>(source, std::move(sink));
        logger->set_pattern("%Y-%m-%d %H:%M:%S.%e [%P] %l: %v");
        logger->set_level(spdlog::level::trace);
        // Each entry is in the file once the log's thread is past it: the next moment may be a crash.
        logger->flush_on(spdlog::level::trace);
        return log.files.emplace(path, std::move(logger)).first->second.get();
    } catch (const std::exception&) {
        return nullptr;
    }
}

// On the log's thread: the entry to its file (standard error when it cannot go there) and syslog.
void writeOut(LogState& log, const Queued& entry) {
    bool written = false;
    if (spdlog::logger* logger = fileLogger(log, entry.source, entry.file)) {
        try {
            logger->log(fileLevel(entry.type), "{}", fileText(entry.text));
            written = true;
        } catch (const std::exception&) {
            // A full disk or a folder gone: the entry goes to standard error below.
        }
    }
    if (!written) {
        const std::string line = entry.source + ": " + fileText(entry.text) + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
    }

    if (!syslogSocketExists()) return;
    auto ident = log.idents.find(entry.source);
    if (ident == log.idents.end()) ident = log.idents.insert(entry.source).first;
    // One ident per process at a time: switching is cheap, and only this thread calls syslog.
    if (log.currentIdent != ident->c_str()) {
        ::openlog(ident->c_str(), LOG_PID, LOG_USER);
        log.currentIdent = ident->c_str();
    }
    ::syslog(syslogPriority(entry.type), "%.*s", static_cast<int>(entry.text.size()), entry.text.data());
}

void writeQueue() {
    LogState& log = state();
    ::pthread_setname_np(::pthread_self(), "EventLog");
    g_logThread = ::gettid();
    for (;;) {
        Queued entry;
        {
            std::unique_lock lock(log.mutex);
            log.entryQueued.wait(lock, [&] { return !log.queue.empty(); });
            entry = std::move(log.queue.front());
            log.queue.pop_front();
        }
        // There is room again: the entries that found none are told of first.
        const std::uint64_t dropped = g_dropped.load();
        if (dropped != log.droppedTold) {
            writeOut(log, {entry.source, entry.file, EventLog::Type::Warning,
                           std::to_string(dropped - log.droppedTold) +
                               " event-log entries were dropped: the log's queue was full"});
            log.droppedTold = dropped;
        }
        writeOut(log, entry);
        {
            std::lock_guard guard(log.mutex);
            g_written.fetch_add(1);
        }
        log.entryWritten.notify_all();
    }
}

}  // namespace

EventLog::EventLog(std::string source) : m_source(std::move(source)) {}

std::filesystem::path EventLog::folder() { return SuiteRoot::path() / "log"; }

std::filesystem::path EventLog::file(std::string_view source) { return folder() / (std::string(source) + ".log"); }

void EventLog::installSink(Sink sink) {
    LogState& log = state();
    std::lock_guard guard(log.mutex);
    log.sink = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
}

void EventLog::write(Type type, std::string_view text) const {
    LogState& log = state();
    std::unique_lock lock(log.mutex);
    if (const std::shared_ptr<const Sink> sink = log.sink) {
        lock.unlock();
        (*sink)(m_source, type, text);
        return;
    }
    if (log.queue.size() >= kQueueEntries) {
        g_dropped.fetch_add(1);
        return;
    }
    log.queue.push_back({m_source, file(m_source), type, std::string(text)});
    g_queued.fetch_add(1);
    if (!log.started) {
        log.started = true;
        std::thread(writeQueue).detach();
        std::atexit([] { flush(kExitFlushBound); });
    }
    lock.unlock();
    log.entryQueued.notify_one();
}

bool EventLog::flush(std::chrono::milliseconds bound) {
    LogState& log = state();
    std::unique_lock lock(log.mutex);
    if (g_logThread.load() == ::gettid()) return log.queue.empty();
    const std::uint64_t target = g_queued.load();
    return log.entryWritten.wait_for(lock, bound, [&] { return g_written.load() >= target; });
}

std::uint64_t EventLog::droppedEntries() { return g_dropped.load(); }

void EventLog::drainFromSignalHandler(std::chrono::milliseconds bound) noexcept {
    if (g_logThread.load() == ::gettid()) return;
    const std::uint64_t target = g_queued.load();
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    const long long boundNs = static_cast<long long>(bound.count()) * 1000000LL;
    while (g_written.load() < target) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const long long spent = (now.tv_sec - start.tv_sec) * 1000000000LL + (now.tv_nsec - start.tv_nsec);
        if (spent >= boundNs) return;
        const timespec pause{0, 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
}

}  // namespace korvane::platform
