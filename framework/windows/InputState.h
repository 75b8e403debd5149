#pragma once
// The keyboard and mouse state as the window code asks for it: which keys are down now
// (GetAsyncKeyState), the cursor position, mouse capture, hover and leave reports, cursors.
// Key states follow the input events the program's windows receive.

#include <QPoint>
#include <Qt>

#include "framework/windows/WinDefs.h"

namespace korvane {

class CWnd;

// Bit 15 set when the key is down.
std::int16_t GetAsyncKeyState(int vk);
std::int16_t GetKeyState(int vk);
BOOL GetCursorPos(LPPOINT point);
// Asks for WM_MOUSEHOVER (after dwHoverTime ms without leaving) and WM_MOUSELEAVE reports;
// each request gives one report.
BOOL TrackMouseEvent(LPTRACKMOUSEEVENT request);
HCURSOR LoadCursor(UINT standardId);
// Shows the cursor over the window under the pointer; returns the previous one.
HCURSOR SetCursor(HCURSOR cursor);
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();

namespace detail {

class InputState {
public:
    // The key code of a Qt key (0 when the suite has none for it).
    static int VirtualKey(int qtKey, Qt::KeyboardModifiers modifiers);
    static void KeyDown(int vk);
    static void KeyUp(int vk);
    static void Update(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);
    // Where the last mouse event happened on the screen.
    static void NoteCursor(const QPoint& global);
    // That place, without asking the display server ((0, 0) before the first mouse event).
    static POINT LastCursor();
    // MK_ flags of the current modifiers and the given buttons.
    static UINT MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
};

}  // namespace detail
}  // namespace korvane
