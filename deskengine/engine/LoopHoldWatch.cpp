#include "deskengine/engine/LoopHoldWatch.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <string>

#include "common/base/EventLogEntry.h"

namespace korvane {

namespace {

std::uint64_t Ns(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u + static_cast<std::uint64_t>(now.tv_nsec);
}

std::string Ms(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", ms);
    return text;
}

}  // namespace

CLoopHoldWatch::CLoopHoldWatch(CEventLogEntry& log, double limitMs) : m_Log(log), m_dLimitMs(limitMs) {}

CLoopHoldWatch::~CLoopHoldWatch() {
    if (m_nSchedStat >= 0) ::close(m_nSchedStat);
}

std::uint64_t CLoopHoldWatch::QueuedNs() {
    if (m_nSchedStat < 0) return 0;
    // "<ns on a processor> <ns runnable and waiting for one> <time slices>"; the second is brought
    // up to date each time the thread gets a processor, so it is whole when the thread reads it.
    char text[96];
    const ssize_t got = ::pread(m_nSchedStat, text, sizeof text - 1, 0);
    if (got > 0) {
        const char* const end = text + got;
        std::uint64_t cpu = 0;
        std::uint64_t queued = 0;
        const auto first = std::from_chars(text, end, cpu);
        if (first.ec == std::errc() && first.ptr != end && *first.ptr == ' ' &&
            std::from_chars(first.ptr + 1, end, queued).ec == std::errc())
            return queued;
    }
    ::close(m_nSchedStat);
    m_nSchedStat = -1;
    return 0;
}

void CLoopHoldWatch::PassStarted() {
    if (!m_bOpened) {
        // thread-self names the calling thread's own figures: opened on the loop's thread.
        m_nSchedStat = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
        m_bOpened = true;
    }
    m_Start.wallNs = Ns(CLOCK_MONOTONIC);
    m_Start.cpuNs = Ns(CLOCK_THREAD_CPUTIME_ID);
    m_Start.queuedNs = QueuedNs();
}

void CLoopHoldWatch::PassEnded(std::uint64_t nowMs) {
    const auto since = [](std::uint64_t later, std::uint64_t earlier) { return later > earlier ? later - earlier : 0; };
    const std::uint64_t wall = since(Ns(CLOCK_MONOTONIC), m_Start.wallNs);
    const std::uint64_t ran = since(Ns(CLOCK_THREAD_CPUTIME_ID), m_Start.cpuNs);
    // The time off the processor bounds the time held: while it is within the limit, as in nearly
    // every pass, the pass is settled without a second look at the kernel's accounting.
    if (static_cast<double>(since(wall, ran)) / 1e6 <= m_dLimitMs) return;
    const std::uint64_t queued = m_nSchedStat >= 0 ? since(QueuedNs(), m_Start.queuedNs) : 0;
    const double heldMs = static_cast<double>(since(wall, ran + queued)) / 1e6;
    if (heldMs <= m_dLimitMs) return;
    ++m_nHeldPasses;
    m_dLongestHeldMs = std::max(m_dLongestHeldMs, heldMs);
    if (m_bWarned && nowMs - m_qwLastWarning < kQuietMs) {
        ++m_nUnreported;
        m_dUnreportedLongestMs = std::max(m_dUnreportedLongestMs, heldMs);
        return;
    }
    // Not "A pass of the engine's main loop ...", the start of the lines that report a failed pass.
    std::string text = "The engine's main loop was held " + Ms(heldMs) + " ms waiting in one pass (the limit is " +
                       Ms(m_dLimitMs) + " ms)";
    if (m_nUnreported > 0)
        text += "; " + std::to_string(m_nUnreported) + " more since the last report, the longest " +
                Ms(m_dUnreportedLongestMs) + " ms";
    m_Log.LogWarning(text);
    m_bWarned = true;
    m_qwLastWarning = nowMs;
    m_nUnreported = 0;
    m_dUnreportedLongestMs = 0;
}

}  // namespace korvane
