#pragma once
// What the framework's tests share: the Qt application (made once per test program by a
// GoogleTest environment), event pumping with a deadline, firing timers on the test's manual
// clock, and access to a window's Qt widget for QTest.

#include <QCoreApplication>
#include <QWidget>

#include <functional>

#include "framework/windows/WinDefs.h"
#include "testkit/fixtures/ManualTime.h"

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

// Moves the test's manual clock on by ms and fires the timers that came due; returns how many
// fired.
int AdvanceTimers(testkit::ManualTime& time, std::uint64_t ms);

}  // namespace korvane::test
