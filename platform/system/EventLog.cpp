#include "platform/system/EventLog.h"

#include <syslog.h>

#include <memory>
#include <mutex>
#include <set>
#include <utility>

namespace korvane::platform {

namespace {

std::mutex g_mutex;
std::shared_ptr<const EventLog::Sink> g_sink;

// openlog keeps the ident pointer, not a copy: every source name used stays alive here for
// the life of the process (a program has one or two).
std::set<std::string, std::less<>> g_idents;
const char* g_currentIdent = nullptr;

int syslogPriority(EventLog::Type type) {
    switch (type) {
        case EventLog::Type::Error: return LOG_ERR;
        case EventLog::Type::Warning: return LOG_WARNING;
        case EventLog::Type::Information: break;
    }
    return LOG_INFO;
}

}  // namespace

EventLog::EventLog(std::string source) : m_source(std::move(source)) {}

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
