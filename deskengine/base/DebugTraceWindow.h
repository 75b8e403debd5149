#pragma once
// What the debug trace needs of its scrolling status window. The window itself belongs to the
// engine's GUI; it implements this and hands itself to CDebugTrace, so the trace never depends
// on the window framework and runs the same without a window (headless, tests).

#include <functional>
#include <string_view>

namespace korvane {

class DebugTraceWindow {
public:
    virtual ~DebugTraceWindow() = default;

    // Opens the window with the title unless it is open. onClosed runs once the window is gone,
    // whether the operator closed it or RequestClose did.
    virtual void Open(std::string_view title, std::function<void()> onClosed) = 0;
    virtual bool IsOpen() const = 0;
    // Appends one line; safe from any thread.
    virtual void AddLine(std::string_view line) = 0;
    virtual void RequestClose() = 0;
};

}  // namespace korvane
