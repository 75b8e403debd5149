#pragma once
// Where the suite's windows go on a console PC with one monitor, several monitors, or one
// desktop about twice as wide as high (its halves are used as two screens). A small value
// object: made around a window for one or two calls, then dropped. Every query reads the
// monitors and the registry afresh; only the display mode is kept, from construction or the
// last DetectDisplayMode. Rectangles are screen coordinates, right and bottom exclusive.

#include <string>
#include <string_view>

#include "framework/drawing/Rect.h"
#include "framework/windows/WinDefs.h"

namespace korvane {

class CScreenPlacement {
public:
    enum DisplayMode : int { SingleScreenMode = 0, SeveralMonitorsMode = 1, DoubleWideMode = 2 };
    // FitRectToMonitor flags.
    static constexpr UINT FitCentre = 1;
    static constexpr UINT FitWorkArea = 2;

    CScreenPlacement();
    explicit CScreenPlacement(HWND window);
    // The settings name is accepted for the callers that pass one; it selects nothing.
    explicit CScreenPlacement(std::string_view settingsName);

    // Re-detects the mode; true for several monitors or a double-wide desktop.
    bool DetectDisplayMode();
    // Re-detects the mode; with more than one screen, the HKLM "Single Screen" choice.
    bool IsSingleScreen();

    CRect GetPrimaryRect() const;
    // The other screen (the primary itself with one screen; empty when none is found).
    CRect GetSecondMonitorRect() const;
    // The narrower of the two screens, moved to the origin.
    CRect GetDesktopRect() const;
    CRect GetMonitorRect(bool useDesktop) const;
    bool IsOnPrimary(const RECT& rect) const;

    CRect ExcludeTaskbar(const RECT& rect) const;
    CRect FitRectToMonitor(const RECT& rect, UINT flags) const;
    // The same place relative to the other screen's top-left corner, unless the rectangle
    // already lies (within 2 pixels) on the target screen.
    CRect MapToPrimary(const RECT& rect) const;
    CRect MapToSecond(const RECT& rect) const;

    // Window operations: without a window they do nothing and answer false.
    bool PlaceWindow();
    bool CentreOnPrimary();
    bool MoveToOtherScreen();
    // The saved position of the window name, clamped onto a screen; without one the window is
    // placed by PlaceWindow and the answer is false.
    bool RestorePosition(std::string_view windowName, bool forceStandard);
    // Only while the operator's "SaveScreen" is set.
    bool SavePosition(std::string_view windowName, const RECT& rect, bool forceStandard);
    bool SaveWindowPosition(std::string_view windowName, bool forceStandard);

private:
    std::string LocationKey(std::string_view windowName, bool forceStandard) const;
    bool StorePosition(std::string_view windowName, CRect rect, bool forceStandard);
    CRect WindowRect() const;

    int m_nDisplayMode = SingleScreenMode;
    HWND m_hWnd = nullptr;
};

// The operator's HKCU "NormalDisplay" and "SaveScreen" choices (both default false).
bool ReadNormalDisplaySetting();
bool ReadSaveScreenSetting();
BOOL SetSystemParameter(UINT action, UINT param, void* value, UINT flags);

}  // namespace korvane
