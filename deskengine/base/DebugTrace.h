#pragma once
// The engine's debug trace: what DeskEngine says about its console traffic goes to the debugger
// output while the external-debugger flag is set and, time-stamped, to the status window while
// the debug switch is set. One object exists per engine, published through SetDebugTrace; the
// switches are process-wide words read without a lock, so a line racing with a switch change
// may or may not appear.

#include <atomic>
#include <string>
#include <string_view>

#include "deskengine/base/DebugTraceWindow.h"

namespace korvane {

class CDebugTrace {
public:
    static constexpr std::string_view DebugOnValueName = "DebugON";
    static constexpr std::string_view ExtDebugOnValueName = "ExtDebugON";

    // Reads "DebugON" into the debug switch; when it is set, writes it back and opens the
    // window (when one is given).
    explicit CDebugTrace(std::string name, DebugTraceWindow* window = nullptr);
    CDebugTrace(const CDebugTrace&) = delete;
    CDebugTrace& operator=(const CDebugTrace&) = delete;

    void Trace(std::string_view text);
    // Sets the debug switch, stores it and opens the window.
    void TurnOn();
    // Asks an open window to close, then DebugTraceOff.
    void TurnOff();
    void SetExternalDebug(bool on);
    bool IsExternalDebug() const { return m_bExternalDebug.load(std::memory_order_relaxed); }
    const std::string& GetName() const { return m_strName; }

    // "[hh:mm:ss.mmm] " of the local time now.
    static std::string TimeStamp();

private:
    void OpenWindow();

    std::string m_strName;
    DebugTraceWindow* m_pWindow;
    std::atomic<bool> m_bExternalDebug{false};
};

// The process-wide debug switch.
bool IsDebugSwitchOn();
void SetDebugSwitch(bool on);
// Clears the debug switch and stores "DebugON" = 0; the window's close callback.
void DebugTraceOff();

// The engine's trace object; nullptr until the engine root publishes one.
CDebugTrace* GetDebugTrace();
void SetDebugTrace(CDebugTrace* trace);

}  // namespace korvane
