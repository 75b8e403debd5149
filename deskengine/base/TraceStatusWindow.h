#pragma once
// The debug trace's window: the program's one scrolling status window, opened with the trace's
// name as its title and the styles of an application tool window. Closed by the operator, it
// runs the trace's close callback (the debug switch cleared and "DebugON" = 0 stored); a close
// the trace asked for (which cleared the switch itself) does not run it again, so a quick
// close and open leave the switch on. An open asked for while a close is under way waits for
// that close first. A window still open when this object goes is closed without the callback,
// so the switch survives the end of the program.
//
// Open on the GUI thread; AddLine and RequestClose from any thread.

#include <functional>
#include <string_view>

#include "common/gui/ScrollingStatusWindow.h"
#include "deskengine/base/DebugTraceWindow.h"

namespace korvane {

class CTraceStatusWindow : public DebugTraceWindow {
public:
    CTraceStatusWindow();
    ~CTraceStatusWindow() override;
    CTraceStatusWindow(const CTraceStatusWindow&) = delete;
    CTraceStatusWindow& operator=(const CTraceStatusWindow&) = delete;

    void Open(std::string_view title, std::function<void()> onClosed) override;
    bool IsOpen() const override { return m_Window.GetSafeHwnd() != nullptr; }
    void AddLine(std::string_view line) override { m_Window.AddLine(line); }
    void RequestClose() override;

    CScrollingStatusWindow& Window() { return m_Window; }

private:
    static void OnClosed(DWORD argument);

    // How long an open waits for a close under way.
    static constexpr int kCloseWaitMs = 2000;
    CScrollingStatusWindow m_Window;
};

}  // namespace korvane
