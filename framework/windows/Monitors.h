#pragma once
// The screens the suite's windows are placed on: their rectangles, work areas, which one is
// primary, and the taskbar. Programs see the real screens; tests install a layout (one
// screen, several, or one double-wide desktop) and every query below answers from it.

#include <vector>

#include "framework/windows/WinDefs.h"

namespace korvane {

struct MonitorDescription {
    RECT monitor;
    RECT work;
    bool primary = false;
};

struct TaskbarDescription {
    // 0 none or hidden, ABS_ALWAYSONTOP, ABS_AUTOHIDE ...
    UINT state = 0;
    UINT edge = 3;  // ABE_BOTTOM
    RECT rect;
};

struct MonitorLayout {
    std::vector<MonitorDescription> monitors;
    TaskbarDescription taskbar;

    // One screen; with a taskbar height, an always-on-top taskbar along its bottom edge that
    // the work area leaves out.
    static MonitorLayout Single(int width, int height, int taskbarHeight = 0);
    // Several screens; the first is primary and carries the taskbar.
    static MonitorLayout Several(const std::vector<RECT>& screens, int taskbarHeight = 0);
    // One desktop about twice as wide as high (two screens driven as one).
    static MonitorLayout DoubleWide(int halfWidth, int height, int taskbarHeight = 0);
};

class CMonitors {
public:
    // Answers every query from layout until Uninstall.
    static void Install(const MonitorLayout& layout);
    static void Uninstall();
    // The installed layout, or the real screens.
    static MonitorLayout Current();
};

int GetSystemMetrics(int index);
HMONITOR MonitorFromPoint(POINT point, DWORD flags);
HMONITOR MonitorFromRect(LPCRECT rect, DWORD flags);
HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags);
BOOL GetMonitorInfo(HMONITOR monitor, LPMONITORINFO info);
// SPI_GETWORKAREA (RECT*) and SPI_GETNONCLIENTMETRICS (NONCLIENTMETRICS*).
BOOL SystemParametersInfo(UINT action, UINT param, void* value, UINT winIni);
// ABM_GETSTATE (the taskbar's state) and ABM_GETTASKBARPOS (its edge and rectangle).
UINT_PTR SHAppBarMessage(DWORD message, PAPPBARDATA data);

}  // namespace korvane
