#pragma once
// What the framework's tests share: the Qt application (made once per test program by a
// GoogleTest environment), event pumping with a deadline, a manual clock for timers and
// time-outs, and access to a window's Qt widget for QTest.

#include <QCoreApplication>
#include <QWidget>

#include <functional>

#include "framework/windows/WinDefs.h"
#include "platform/system/Clock.h"

namespace korvane {
class CWnd;
}

namespace korvane::test {

// Handles pending events until pred holds or deadlineMs of real time pass; returns pred().
bool PumpUntil(const std::function<bool()>& pred, int deadlineMs = 5000);
// Handles the events pending now (and posted messages they cause).
void Pump();
QWidget* WidgetOf(const CWnd& wnd);
QWidget* WidgetOf(HWND hwnd);
// The client-area widget (the viewport of scrolling controls).
QWidget* ClientOf(HWND hwnd);

// Installs a manual clock for the test's life; Advance moves it and fires due timers.
class ManualTime {
public:
    ManualTime();
    ~ManualTime();
    ManualTime(const ManualTime&) = delete;
    ManualTime& operator=(const ManualTime&) = delete;
    // Returns how many timers fired.
    int Advance(std::uint64_t ms);
    platform::ManualClock& Clock() { return m_clock; }

private:
    platform::ManualClock m_clock{1000};
};

}  // namespace korvane::test
