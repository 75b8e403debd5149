#include "platform/system/EventLog.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <sys/stat.h>
#include <syslog.h>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>

#include "platform/system/SuiteRoot.h"

namespace korvane::platform {

namespace {

std::mutex g_mutex;
std::shared_ptr<const EventLog::Sink> g_sink;

// openlog keeps the ident pointer, not a copy: every source name used stays alive here for
// the life of the process (a program has one or two).
std::set<std::string, std::less<>> g_idents;
const char* g_currentIdent = nullptr;

// One logger per file: a test process may see several suite roots.
std::map<std::filesystem::path, std::shared_ptr<spdlog::logger>> g_files;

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

// With g_mutex held. nullptr when the file cannot be opened.
spdlog::logger* fileLogger(const std::string& source) {
    std::error_code ignored;
    const std::filesystem::path path = EventLog::file(source);
    auto found = g_files.find(path);
    if (found != g_files.end()) return found->second.get();
    try {
        std::filesystem::create_directories(path.parent_path(), ignored);
        auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_st>(path.string(), EventLog::kFileBytes,
                                                                           EventLog::kKeptFiles);
        auto logger = std::make_shared<spdlog::logger>(source, std::move(sink));
        logger->set_pattern("%Y-%m-%d %H:%M:%S.%e [%P] %l: %v");
        logger->set_level(spdlog::level::trace);
        // Each entry is on disk before write returns: the next moment may be a crash.
        logger->flush_on(spdlog::level::trace);
        return g_files.emplace(path, std::move(logger)).first->second.get();
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace

EventLog::EventLog(std::string source) : m_source(std::move(source)) {}

std::filesystem::path EventLog::folder() { return SuiteRoot::path() / "log"; }

std::filesystem::path EventLog::file(std::string_view source) { return folder() / (std::string(source) + ".log"); }

void EventLog::installSink(Sink sink) {
    std::lock_guard guard(g_mutex);
    g_sink = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
}

void EventLog::write(Type type, std::string_view text) const {
    std::unique_lock lock(g_mutex);
    if (const std::shared_ptr<const Sink> sink = g_sink) {
        lock.unlock();
        (*sink)(m_source, type, text);
        return;
    }

    bool written = false;
    if (spdlog::logger* logger = fileLogger(m_source)) {
        try {
            logger->log(fileLevel(type), "{}", fileText(text));
            written = true;
        } catch (const std::exception&) {
            // A full disk or a folder gone: the entry goes to standard error below.
        }
    }
    if (!written) {
        const std::string line = m_source + ": " + fileText(text) + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
    }

    if (!syslogSocketExists()) return;
    auto ident = g_idents.find(m_source);
    if (ident == g_idents.end()) ident = g_idents.insert(m_source).first;
    // One ident per process at a time: switching is cheap, and the lock keeps an entry from
    // going out under another program part's source.
    if (g_currentIdent != ident->c_str()) {
        ::openlog(ident->c_str(), LOG_PID, LOG_USER);
        g_currentIdent = ident->c_str();
    }
    ::syslog(syslogPriority(type), "%.*s", static_cast<int>(text.size()), text.data());
}

}  // namespace korvane::platform
