#pragma once
// Where a window is: child windows in their parent's client coordinates, top-level windows
// on the screen (their outer frame). Report tells the window of a change it has not been
// told of yet (WM_WINDOWPOSCHANGED, whose default handling sends WM_MOVE and WM_SIZE).

#include <QPoint>
#include <QRect>

#include "framework/windows/WindowData.h"

namespace korvane::detail {

class WindowGeometry {
public:
    static QRect WindowRect(WindowData& wd);
    static QRect ClientRect(WindowData& wd);
    // The client area's top-left corner on the screen.
    static QPoint ClientOrigin(WindowData& wd);
    // The client area's top-left corner in the parent's client coordinates (screen for
    // top-level windows): what WM_MOVE reports.
    static QPoint ClientPosition(WindowData& wd);
    // Moves and sizes the widget without telling the window.
    static void Place(WindowData& wd, const QRect& windowRect);
    static void Report(WindowData& wd);
    // WM_SIZE and WM_MOVE of a new window.
    static void ReportCreated(WindowData& wd);
    // Whether the program places a window itself while it is watched (a dialog initialising):
    // SetWindowPos and MoveWindow note every move they are asked for, to the same place too.
    static void WatchPlacement(HWND hwnd);
    static void NoteMoveAsked(HWND hwnd);
    static bool EndWatchPlacement(HWND hwnd);
};

}  // namespace korvane::detail
