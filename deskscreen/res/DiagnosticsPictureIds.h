#pragma once
// The "System Diagnostics" dialog's pictures: its service buttons with their captions drawn in,
// three pictures each (normal, pressed, disabled) from the button's first number, and the icon of
// the updater's notices.

#include "framework/windows/WinDefs.h"

namespace korvane::res {

// By the dialog's button order: Update Firmware, Revision Notes, Panel Display, Check for Updates,
// User Manual, Restart Software, Restart PC, Turn Off Console, Exit to Windows, Close.
inline constexpr UINT IDB_DIAG_BUTTONS_FIRST = 4710;
inline constexpr int kDiagButtonPictures = 10;
constexpr UINT DiagButtonPicture(int button, int look) {
    return IDB_DIAG_BUTTONS_FIRST + static_cast<UINT>(3 * button + look);
}
inline constexpr int kDiagLookNormal = 0, kDiagLookPressed = 1, kDiagLookDisabled = 2;

inline constexpr UINT IDI_UPDATES = 951;

}  // namespace korvane::res
