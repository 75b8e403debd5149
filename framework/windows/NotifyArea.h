#pragma once
// The notification area (tray): icons a window adds under an id, with a tip and a callback
// message. Mouse actions on an icon reach its window as the callback message, wParam the
// icon's id and lParam the mouse message (WM_LBUTTONDBLCLK, WM_RBUTTONUP ...). Where the
// platform has no tray the icons are kept but not shown, and everything else works the same.

#include <QImage>

#include <string>
#include <vector>

#include "framework/windows/WinDefs.h"

namespace korvane {

BOOL Shell_NotifyIcon(DWORD message, PNOTIFYICONDATA data);

class CNotifyArea {
public:
    struct Icon {
        HWND owner = nullptr;
        UINT id = 0;
        UINT callbackMessage = 0;
        std::string tip;
        bool hasIcon = false;
        // Shown on screen (the platform has a tray).
        bool visible = false;
    };
    // Whether this platform shows tray icons.
    static bool Available();
    static std::vector<Icon> Icons();
    // A mouse action on an icon, as the platform reports it; false when there is no such icon.
    static bool MouseAction(HWND owner, UINT id, UINT mouseMessage);

    // One icon's state, for programs that check what they show; empty or 0 without the icon.
    static bool Exists(HWND owner, UINT id);
    static bool IsShown(HWND owner, UINT id);
    static std::string TipOf(HWND owner, UINT id);
    static QImage ImageOf(HWND owner, UINT id);
    static UINT CallbackOf(HWND owner, UINT id);

    // A whole click as the operator makes it: the button's down and up (one message for a
    // double click). False when there is no such icon.
    enum class Click { Left, Right, Middle, Double };
    static bool Clicked(HWND owner, UINT id, Click click);
};

}  // namespace korvane
