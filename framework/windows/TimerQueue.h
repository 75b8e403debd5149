#pragma once
// The window timers (SetTimer / KillTimer). A timer is due on the suite's clock
// (platform::Clock), so a test that installs a manual clock moves time and then calls RunDue;
// on the real clock the framework runs them from the event loop. A timer late by less than a
// period keeps its times; one late by more fires once, not once per missed period, and then
// waits a full period again. On the real clock a timer of a longer period may fire a little
// late (a twentieth of its period, at most the 10 ms of the shortest), so that timers due
// close together share one wake-up of the program.

#include <cstdint>
#include <optional>

#include "framework/windows/WinDefs.h"

namespace korvane {

class CTimerQueue {
public:
    // Starts or restarts timer id of the window; returns id, or 0 for no such window.
    static UINT_PTR Set(HWND hwnd, UINT_PTR id, UINT elapseMs);
    static BOOL Kill(HWND hwnd, UINT_PTR id);
    static void KillAll(HWND hwnd);
    static bool IsSet(HWND hwnd, UINT_PTR id);
    // Sends WM_TIMER for every timer that is due now; returns how many fired. GUI thread.
    static int RunDue();
    // When the next timer is due (clock milliseconds), if any.
    static std::optional<std::uint64_t> NextDue();
    // The latest time (clock milliseconds) the event loop is to wake up for the timers, if any.
    static std::optional<std::uint64_t> NextWakeUp();
    // When timer id of the window is due next (clock milliseconds), if it is set.
    static std::optional<std::uint64_t> DueOf(HWND hwnd, UINT_PTR id);
};

}  // namespace korvane
