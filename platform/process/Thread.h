#pragma once
// Names and scheduling priorities of threads. Names show in debuggers, top -H and crash logs;
// priorities are best effort: an unprivileged user may lower a thread's priority but usually
// not raise it, and a program must run the same either way.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace korvane::platform {

class Thread {
public:
    // The priority levels the programs ask for, relative to their process.
    enum class Priority { Idle, BelowNormal, Normal, AboveNormal, Highest };
    enum class ProcessPriority { Normal, High };

    // The kernel keeps at most 15 bytes of a thread name; a longer name is cut at the last
    // whole UTF-8 character that fits.
    static constexpr std::size_t kMaxNameLength = 15;

    static void setCurrentName(std::string_view name);
    static std::string currentName();
    // The name as the kernel will keep it.
    static std::string truncatedName(std::string_view name);

    // Returns whether the system applied the priority; a refusal is not an error. Highest is
    // the lowest real-time level (round robin) where the user may have it, so that such a
    // thread always takes a processor from fair threads when it wakes; else ten niceness steps
    // up. The other levels are niceness steps from the process's base (Idle: the idle class).
    static bool setCurrentPriority(Priority priority);
    // Asks for turns of at most slice for the calling thread, which wakes, works briefly and
    // sleeps again: where the system takes a thread's own slice, a woken thread whose slice is
    // shorter than the running one's takes the processor at once instead of waiting out that
    // thread's turn. The system keeps slices of 0.1 to 100 ms. The thread's class and niceness
    // stay. Returns whether the system took it.
    static bool setCurrentSlice(std::chrono::microseconds slice);
    // Moves every thread of the process, and the threads it starts later, by the class's step.
    static bool setProcessPriority(ProcessPriority priority);
};

}  // namespace korvane::platform
