#pragma once
// Reports what a loop caught and carried on past: one event-log error naming the kind of
// failure and its text, at most once per kind and second, so a pass that fails on every turn
// neither goes unseen nor floods the log.

#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <utility>

#include "common/base/EventLogEntry.h"

namespace korvane {

class CCaughtFailureLog {
public:
    // Every report of one kind within this time after the one logged is dropped.
    static constexpr std::uint64_t kQuietMs = 1000;

    CCaughtFailureLog(CEventLogEntry& log, std::string what) : m_Log(log), m_strWhat(std::move(what)) {}

    // Reports failure at clock time nowMs; true when it was logged. Its kind is the dynamic
    // type of what was thrown.
    bool Report(std::exception_ptr failure, std::uint64_t nowMs);

private:
    CEventLogEntry& m_Log;
    std::string m_strWhat;
    std::map<std::string, std::uint64_t> m_LastLogged;
};

}  // namespace korvane
