#pragma once
// The notifications DeskScreen's drawn widgets send to whichever window is their parent at
// that moment (always with SendMessage).

#include "framework/windows/WinConstants.h"

namespace korvane {

// CStaticBitmapButton: wParam the state (see the class), lParam the button object.
inline constexpr UINT WM_BITMAPBUTTON = WM_USER + 0x101;  // 0x501
// CStaticEQKnob: a double click inside the knob (wParam 0, lParam the knob object).
inline constexpr UINT WM_EQKNOB_DBLCLK = WM_USER + 0x600;  // 0xA00
// CStaticEQKnob: a drag changed the value (wParam the new value 0-255, lParam 0).
inline constexpr UINT WM_EQKNOB_CHANGED = WM_USER + 0x601;  // 0xA01
// CBMButton: wParam its notification id, lParam 1 switched on, 0 switched off.
inline constexpr UINT WM_BMBUTTON = WM_USER + 0x700;  // 0xB00

}  // namespace korvane
