#pragma once
// The USB serial options dialog's picture numbers: its three push buttons, 91 x 23, each as
// it rests and as it is pressed; the captions are in the pictures.

#include "framework/windows/WinDefs.h"

namespace korvane::res {

inline constexpr UINT IDB_USB_RESCAN = 938, IDB_USB_RESCAN_PRESSED = 939;
inline constexpr UINT IDB_USB_AUTO_INSTALL = 3150, IDB_USB_AUTO_INSTALL_PRESSED = 3152;
inline constexpr UINT IDB_USB_MANUAL_INSTALL = 3149, IDB_USB_MANUAL_INSTALL_PRESSED = 3151;
inline constexpr int kUsbButtonWidth = 91, kUsbButtonHeight = 23;

}  // namespace korvane::res
