#pragma once
// How long each pass of the engine's main loop was held up: the part of a pass its thread spent
// off the processor by a wait of its own (a lock, a socket, a queue, a file), as against the time
// it ran and the time it waited for a processor that the machine gave to other work. The loop
// waits on nothing outside DeskEngine, so a pass held for longer than the limit (the shortest
// quarter frame) is a fault worth a warning in the event log: the first at once, then at most one
// line per quiet spell, counting the others. The figures come from the kernel's scheduler
// accounting of the loop's own thread (/proc/thread-self/schedstat); where the kernel keeps none,
// the time the thread waited for a processor counts as held too.

#include <cstdint>

namespace korvane {

class CEventLogEntry;

class CLoopHoldWatch {
public:
    // After a warning, held passes are only counted for this long.
    static constexpr std::uint64_t kQuietMs = 10000;

    CLoopHoldWatch(CEventLogEntry& log, double limitMs);
    ~CLoopHoldWatch();
    CLoopHoldWatch(const CLoopHoldWatch&) = delete;
    CLoopHoldWatch& operator=(const CLoopHoldWatch&) = delete;

    // Both on the loop's thread, around the part of a pass that must not wait.
    void PassStarted();
    // nowMs: the engine clock, for the quiet spell.
    void PassEnded(std::uint64_t nowMs);

    std::uint64_t HeldPasses() const { return m_nHeldPasses; }
    double LongestHeldMs() const { return m_dLongestHeldMs; }

private:
    struct Sample {
        std::uint64_t wallNs = 0;
        std::uint64_t cpuNs = 0;
        std::uint64_t queuedNs = 0;  // runnable, waiting for a processor
    };
    // The thread's time runnable and waiting for a processor so far; 0 where the kernel keeps none.
    std::uint64_t QueuedNs();

    CEventLogEntry& m_Log;
    const double m_dLimitMs;
    int m_nSchedStat = -1;
    bool m_bOpened = false;
    Sample m_Start;
    std::uint64_t m_nHeldPasses = 0;
    double m_dLongestHeldMs = 0;
    std::uint64_t m_qwLastWarning = 0;
    bool m_bWarned = false;
    std::uint64_t m_nUnreported = 0;
    double m_dUnreportedLongestMs = 0;
};

}  // namespace korvane
