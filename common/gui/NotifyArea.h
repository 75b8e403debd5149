#pragma once
// The desktop's notification area: small icons that programs put there under (owner window,
// id), each with a tip, and the clicks on them, which come back to the owner window as the
// icon's callback message (wParam the icon's id, lParam the mouse message of the click).
//
// Where the desktop has no notification area (no tray, the offscreen platform) the icons are
// kept but never shown, and every call answers as it would with one: a program without a tray
// runs the same, only its icon is invisible.
//
// Every call may come from any thread; the work runs on the GUI thread. Without a GUI thread
// (no application object) there is no desktop, and Shell_NotifyIcon answers FALSE.

#include <QImage>

#include <string>

#include "framework/WinDefs.h"

namespace korvane {

class CNotifyArea {
public:
    enum class Click { Left, Right, Middle, Double };

    // Whether the desktop shows a notification area.
    static bool Available();

    // What the area holds for (owner, id): for the program's diagnostics and its tests.
    static bool Exists(HWND owner, UINT id);
    static bool IsShown(HWND owner, UINT id);
    static std::string TipOf(HWND owner, UINT id);
    static QImage ImageOf(HWND owner, UINT id);
    static UINT CallbackOf(HWND owner, UINT id);

    // A click on the icon, as the desktop reports it: posts the callback message (when the icon
    // has one) to the owner, the button's down and up messages for a single click and the
    // double-click message for a double click. False when there is no such icon.
    static bool Clicked(HWND owner, UINT id, Click click);
};

// NIM_ADD (fails when the icon exists), NIM_MODIFY and NIM_DELETE (fail when it does not). The
// record's uFlags say which of the callback message, the icon and the tip are taken. The icon's
// picture is copied: the caller may destroy its icon afterwards.
BOOL Shell_NotifyIcon(DWORD message, PNOTIFYICONDATA data);

}  // namespace korvane
