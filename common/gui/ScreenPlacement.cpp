/*
 * Finds the screens of the PC, moves windows between them, pulls rectangles back onto a monitor,
 * and keeps window places in the registry. The stored display mode decides how the two screen
 * rectangles are worked out, and the mapping and centring methods build on those rectangles. A
 * place is saved relative to the primary screen together with a monitor number, so StorePosition
 * and RestorePosition have to stay mirror images of each other. An object kept while the monitors
 * change needs DetectDisplayMode called again before its rectangles are used.
 */
#include "common/gui/ScreenPlacement.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "common/registry/RegCU.h"
#include "common/registry/RegLM.h"
#include "common/names/RegistryNames.h"
#include "common/gui/DisplaySettingsNames.h"
#include "framework/windows/Monitors.h"
#include "framework/windows/WinConstants.h"
#include "framework/windows/Wnd.h"

namespace korvane {

namespace {

// Saved coordinates come from the registry, where anything may stand; beyond this they are
// off every screen anyway, and the clamp onto a monitor brings them back.
constexpr std::int32_t kFarthestSavedCoordinate = 1 << 20;

// Two or more monitors win over any shape. A single desktop counts as two screens only when width
// / height lies strictly between 1.95 and 2.05: 3840 x 1920 gives 2.0 and is double-wide, 1920 x
// 1080 gives about 1.78 and is not. A height of zero is caught before the division.
int DetectMode() {
    if (GetSystemMetrics(SM_CMONITORS) >= 2) return CScreenPlacement::SeveralMonitorsMode;
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (height <= 0) return CScreenPlacement::SingleScreenMode;
    const double ratio = static_cast<double>(width) / height;
    return ratio > 1.95 && ratio < 2.05 ? CScreenPlacement::DoubleWideMode : CScreenPlacement::SingleScreenMode;
}

MONITORINFO InfoOf(HMONITOR monitor) {
    MONITORINFO info;
    GetMonitorInfo(monitor, &info);
    return info;
}

bool ReadInterfaceFlag(std::string_view value) {
    bool flag = false;
    CRegCU().ReadBool(InterfaceSettingsKey, value, flag, false);
    return flag;
}

}  // namespace

CScreenPlacement::CScreenPlacement() { DetectDisplayMode(); }

CScreenPlacement::CScreenPlacement(HWND window) : m_hWnd(window) { DetectDisplayMode(); }

CScreenPlacement::CScreenPlacement(std::string_view) { DetectDisplayMode(); }

bool CScreenPlacement::DetectDisplayMode() {
    m_nDisplayMode = DetectMode();
    return m_nDisplayMode != SingleScreenMode;
}

bool CScreenPlacement::IsSingleScreen() {
    // With one screen the answer is true without a look at the registry; the stored choice matters
    // only when there is a second screen.
    if (!DetectDisplayMode()) return true;
    bool single = false;
    CRegLM().ReadBool(ScreenOrientationKey, SingleScreenValueName, single, false);
    return single;
}

CRect CScreenPlacement::GetPrimaryRect() const {
    CRect r = InfoOf(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY)).rcMonitor;
    // The primary monitor starts at x = 0, so halving the right edge yields the left half: 0..3840
    // becomes 0..1920.
    if (m_nDisplayMode == DoubleWideMode) r.right /= 2;
    return r;
}

CRect CScreenPlacement::GetSecondMonitorRect() const {
    if (m_nDisplayMode == SingleScreenMode) return GetPrimaryRect();
    if (m_nDisplayMode == DoubleWideMode) {
        const CRect p = GetPrimaryRect();
        // The right half, as wide as the left one: with 0..1920 as primary, 2 * 1920 - 0 makes it
        // 1920..3840.
        return CRect(p.right, p.top, 2 * p.right - p.left, p.bottom);
    }
    // Probe the border points of a 640 x 480 grid laid over the primary and one step beyond it,
    // column by column: the first point on a monitor other than the primary names the second
    // screen.
    const CRect primary = InfoOf(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY)).rcMonitor;
    // The extra step puts the last column and row outside the primary. For 1920 x 1080 there are 4
    // columns and 3 rows, so x runs over -1, 639, 1279, 1919, 2559 and y over -1, 479, 959, 1439;
    // x = -1 finds a screen on the left, x = 2559 one on the right.
    const int columns = primary.Width() / 640 + 1;
    const int rows = primary.Height() / 480 + 1;
    for (int i = 0; i <= columns; ++i) {
        for (int j = 0; j <= rows; ++j) {
            if (i != 0 && i != columns && j != 0 && j != rows) continue;
            // A point that lies on no monitor falls back to the primary, so the flag test below
            // skips it.
            const MONITORINFO info = InfoOf(MonitorFromPoint(POINT{i * 640 - 1, j * 480 - 1}, MONITOR_DEFAULTTOPRIMARY));
            if (!(info.dwFlags & MONITORINFOF_PRIMARY)) return info.rcMonitor;
        }
    }
    return CRect();
}

CRect CScreenPlacement::GetDesktopRect() const {
    const CRect p = GetPrimaryRect();
    CRect s = GetSecondMonitorRect();
    // Only the size of the answer is used: the screen keeps its size whatever its place (a
    // screen left of the primary that also reaches right of it included), and one above the
    // primary comes to the origin like one below it.
    if (s.left < 0)
        s.OffsetRect(-s.left, 0);
    else if (s.left >= p.right)
        s.OffsetRect(-p.right, 0);
    if (s.top != 0) s.OffsetRect(0, -s.top);
    // With equal widths the primary is returned.
    return s.Width() < p.Width() ? s : p;
}

CRect CScreenPlacement::GetMonitorRect(bool useDesktop) const {
    if (useDesktop) return GetDesktopRect();
    if (m_hWnd == nullptr) return GetPrimaryRect();
    // The system sees one monitor in this mode, so the half is chosen by the window's centre
    // instead.
    if (m_nDisplayMode == DoubleWideMode) return IsOnPrimary(WindowRect()) ? GetPrimaryRect() : GetSecondMonitorRect();
    return InfoOf(MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST)).rcMonitor;
}

bool CScreenPlacement::IsOnPrimary(const RECT& rect) const {
    // Compares the centre with the middle of the desktop: on a 3840 wide desktop a window at
    // 1800..2200 has its centre at 2000 and belongs to the second half.
    if (m_nDisplayMode == DoubleWideMode) return (rect.left + rect.right) / 2 < GetSystemMetrics(SM_CXVIRTUALSCREEN) / 2;
    return (InfoOf(MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST)).dwFlags & MONITORINFOF_PRIMARY) != 0;
}

CRect CScreenPlacement::ExcludeTaskbar(const RECT& rect) const {
    CRect r(rect);
    APPBARDATA bar;
    // An auto-hiding taskbar leaves the whole screen to the windows.
    if (SHAppBarMessage(ABM_GETSTATE, &bar) != ABS_ALWAYSONTOP) return r;
    if (!SHAppBarMessage(ABM_GETTASKBARPOS, &bar)) return r;
    bool counts = true;
    if (m_nDisplayMode == SeveralMonitorsMode)
        counts = !IsOnPrimary(bar.rc);
    else if (m_nDisplayMode == DoubleWideMode)
        counts = bar.uEdge == ABE_TOP || bar.uEdge == ABE_BOTTOM || !IsOnPrimary(bar.rc);
    if (!counts) return r;
    const int width = bar.rc.right - bar.rc.left;
    const int height = bar.rc.bottom - bar.rc.top;
    // The bar's thickness comes off the edge it is docked to: a bar 40 high at the bottom turns
    // 0..1080 into 0..1040.
    switch (bar.uEdge) {
        case ABE_LEFT: r.left += width; break;
        case ABE_TOP: r.top += height; break;
        case ABE_RIGHT: r.right -= width; break;
        case ABE_BOTTOM: r.bottom -= height; break;
        default: break;
    }
    return r;
}

CRect CScreenPlacement::FitRectToMonitor(const RECT& rect, UINT flags) const {
    const MONITORINFO info = InfoOf(MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST));
    const CRect area = (flags & FitWorkArea) ? info.rcWork : info.rcMonitor;
    CRect r(rect);
    const int width = r.Width();
    const int height = r.Height();
    if (flags & FitCentre) {
        r.MoveToXY(area.left + (area.Width() - width) / 2, area.top + (area.Height() - height) / 2);
    } else {
        // The size never changes. On a 0..1920 monitor a rectangle 800 wide at 1500 moves to 1120.
        // The outer max has the last word, so one 2000 wide, whose inner limit is -80, starts at 0
        // and keeps its top-left corner visible.
        r.MoveToXY(std::max<LONG>(area.left, std::min<LONG>(area.right - width, r.left)),
                   std::max<LONG>(area.top, std::min<LONG>(area.bottom - height, r.top)));
    }
    return r;
}

CRect CScreenPlacement::MapToPrimary(const RECT& rect) const {
    const CRect p = GetPrimaryRect();
    const CRect s = GetSecondMonitorRect();
    CRect target = p;
    // PtInRect leaves out the right and bottom edges, while BottomRight of a rectangle flush with
    // the screen lies exactly on them; without the margin such a rectangle would count as outside
    // and be shifted.
    target.InflateRect(2, 2);
    CRect r(rect);
    if (target.PtInRect(r.TopLeft()) && target.PtInRect(r.BottomRight())) return r;
    // With the second screen at 1920, a left edge of 2020 becomes 100. MapToSecond adds the same
    // difference back.
    r.OffsetRect(p.left - s.left, p.top - s.top);
    return r;
}

CRect CScreenPlacement::MapToSecond(const RECT& rect) const {
    const CRect p = GetPrimaryRect();
    const CRect s = GetSecondMonitorRect();
    CRect target = s;
    target.InflateRect(2, 2);
    CRect r(rect);
    if (target.PtInRect(r.TopLeft()) && target.PtInRect(r.BottomRight())) return r;
    r.OffsetRect(s.left - p.left, s.top - p.top);
    return r;
}

bool CScreenPlacement::PlaceWindow() {
    if (!IsWindow(m_hWnd)) return false;
    if (m_nDisplayMode != DoubleWideMode) return CentreOnPrimary();
    const CRect area = ExcludeTaskbar(GetPrimaryRect());
    const CRect w = WindowRect();
    // The limited size serves only the centring: a window larger than the area starts at the
    // area's corner. SWP_NOSIZE leaves its real size alone.
    const int width = std::min(w.Width(), area.Width());
    const int height = std::min(w.Height(), area.Height());
    return SetWindowPos(m_hWnd, nullptr, area.left + (area.Width() - width) / 2,
                        area.top + (area.Height() - height) / 2, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW) != FALSE;
}

bool CScreenPlacement::CentreOnPrimary() {
    if (!IsWindow(m_hWnd)) return false;
    const CRect primary = GetPrimaryRect();
    // Takes the whole monitor, not the half that GetPrimaryRect gives on a double-wide desktop;
    // PlaceWindow handles that mode itself.
    const CRect area = ExcludeTaskbar(InfoOf(MonitorFromRect(&primary, MONITOR_DEFAULTTOPRIMARY)).rcMonitor);
    const CRect w = WindowRect();
    return SetWindowPos(m_hWnd, nullptr, area.left + (area.Width() - w.Width()) / 2,
                        area.top + (area.Height() - w.Height()) / 2, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE) != FALSE;
}

bool CScreenPlacement::MoveToOtherScreen() {
    if (!IsWindow(m_hWnd) || m_nDisplayMode == SingleScreenMode) return false;
    CRect r = WindowRect();
    r = IsOnPrimary(r) ? MapToSecond(r) : MapToPrimary(r);
    return SetWindowPos(m_hWnd, nullptr, r.left, r.top, r.Width(), r.Height(), 0) != FALSE;
}

std::string CScreenPlacement::LocationKey(std::string_view windowName, bool forceStandard) const {
    std::string key(ReadNormalDisplaySetting() || forceStandard ? StandardDisplayLocationKey : LargeDisplayLocationKey);
    key += windowName;
    return key;
}

bool CScreenPlacement::RestorePosition(std::string_view windowName, bool forceStandard) {
    if (!IsWindow(m_hWnd)) return false;
    const std::string key = LocationKey(windowName, forceStandard);
    const CRegCU registry;
    int monitor = 0;
    std::int32_t top = 0;
    std::int32_t left = 0;
    registry.ReadInt(key, ScreenLocationMonitorValueName, monitor, 0);
    registry.ReadLong(key, ScreenLocationTopValueName, top, 0);
    registry.ReadLong(key, ScreenLocationLeftValueName, left, 0);
    // StorePosition writes 1 or 2, so 0 means that no place was saved for this name.
    if (monitor == 0) {
        PlaceWindow();
        return false;
    }
    // The limit also keeps left + width and top + height below far from 32-bit overflow.
    top = std::clamp(top, -kFarthestSavedCoordinate, kFarthestSavedCoordinate);
    left = std::clamp(left, -kFarthestSavedCoordinate, kFarthestSavedCoordinate);
    const CRect w = WindowRect();
    CRect r = FitRectToMonitor(CRect(left, top, left + w.Width(), top + w.Height()), 0);
    // The saved corner is relative to the primary, so it is fitted there first and then shifted.
    // DetectDisplayMode stands first because MapToSecond relies on a fresh mode. When the second
    // screen is gone, the window opens at the same place on the primary.
    if (DetectDisplayMode() && monitor == 2) r = MapToSecond(r);
    SetWindowPos(m_hWnd, nullptr, r.left, r.top, r.Width(), r.Height(), 0);
    return true;
}

bool CScreenPlacement::SavePosition(std::string_view windowName, const RECT& rect, bool forceStandard) {
    if (!ReadSaveScreenSetting() || CRect(rect).IsRectNull() || windowName.empty()) return false;
    return StorePosition(windowName, FitRectToMonitor(rect, 0), forceStandard);
}

bool CScreenPlacement::SaveWindowPosition(std::string_view windowName, bool forceStandard) {
    if (!ReadSaveScreenSetting() || !IsWindow(m_hWnd)) return false;
    const CRect fitted = FitRectToMonitor(WindowRect(), 0);
    // The window itself is moved back onto its monitor, even when the empty name below means that
    // nothing is stored.
    SetWindowPos(m_hWnd, nullptr, fitted.left, fitted.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Without a name the values would land in the key above every window's own.
    if (windowName.empty()) return false;
    return StorePosition(windowName, WindowRect(), forceStandard);
}

bool CScreenPlacement::StorePosition(std::string_view windowName, CRect rect, bool forceStandard) {
    int monitor = 1;
    // The mode has to be fresh before IsOnPrimary and MapToPrimary use it. With the second screen
    // at 1920, 0 a window at 2020, 50 is stored as monitor 2, left 100, top 50.
    if (DetectDisplayMode() && !IsOnPrimary(rect)) {
        monitor = 2;
        rect = MapToPrimary(rect);
    }
    const std::string key = LocationKey(windowName, forceStandard);
    const CRegCU registry;
    const bool stored = registry.WriteInt(key, ScreenLocationMonitorValueName, monitor);
    // A failed top stops the left value from being written; a failed monitor number does not stop
    // either, but still makes the answer false.
    return registry.WriteLong(key, ScreenLocationTopValueName, rect.top) &&
           registry.WriteLong(key, ScreenLocationLeftValueName, rect.left) && stored;
}

CRect CScreenPlacement::WindowRect() const {
    CRect r;
    GetWindowRect(m_hWnd, &r);
    return r;
}

bool ReadNormalDisplaySetting() { return ReadInterfaceFlag(NormalDisplayValueName); }

bool ReadSaveScreenSetting() { return ReadInterfaceFlag(SaveScreenValueName); }

BOOL SetSystemParameter(UINT action, UINT param, void* value, UINT flags) {
    return SystemParametersInfo(action, param, value, flags);
}

}  // namespace korvane
