#pragma once
// A size grip in the bottom-right corner of any window. SubclassSizeGripWindow puts
// SizeGripWindowProc in front of the window's previous procedure (the object that received its
// messages, or the window class's own procedure): every message still reaches that procedure,
// and the grip is painted over its painting and answers the hit test of its corner. At
// WM_DESTROY the window gets its previous procedure back. One process-wide table of the
// subclassed windows serves them all; like every window, they live on the GUI thread.

#include "framework/windows/WinDefs.h"

namespace korvane {

// False for a window that does not live or already has the grip.
bool SubclassSizeGripWindow(HWND window);
// Whether the window is subclassed now.
bool HasSizeGrip(HWND window);
LRESULT SizeGripWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace korvane
