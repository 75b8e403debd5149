#pragma once
// A size grip in the bottom-right corner of any window. SubclassSizeGripWindow puts
// SizeGripWindowProc in front of the window's previous procedure (the object that received its
// messages, or the window class's own procedure): every message still reaches that procedure,
// and the grip is painted over its painting and answers the hit test of its corner. At
// WM_DESTROY the window gets its previous procedure back. One process-wide table of the
// subclassed windows serves them all; like every window, they live on the GUI thread.

#include "framework/WinDefs.h"

namespace korvane {

// Hit testing's message and the answer for the bottom-right sizing corner, as the system
// numbers them; the window framework does not name them.
namespace sizegrip {
inline constexpr UINT WM_NCHITTEST = 0x0084;
inline constexpr LRESULT HTBOTTOMRIGHT = 17;
}  // namespace sizegrip

// False for a window that does not live or already has the grip.
bool SubclassSizeGripWindow(HWND window);
// Whether the window is subclassed now.
bool HasSizeGrip(HWND window);
LRESULT SizeGripWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace korvane
