/*
 * Answers Win32-style questions about screens, monitors and the taskbar from a MonitorLayout. Each
 * query that depends on the screens takes its own copy from CMonitors::Current, which returns the
 * installed layout or builds one from Qt's screens. The layouts built here put the primary monitor
 * first, and the metrics, the work area and the fallbacks rely on that order. A monitor handle is
 * no pointer but a position in the list, so it has meaning only against the layout it was taken
 * from.
 */
#include "framework/windows/Monitors.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <optional>

#include "framework/windows/GuiThread.h"
#include "framework/drawing/Rect.h"
#include "framework/windows/WinConstants.h"
#include "framework/windows/WindowGeometry.h"
#include "framework/windows/WindowRegistry.h"

namespace korvane {

namespace {

std::mutex g_mutex;
std::optional<MonitorLayout> g_installed;

constexpr int kCaptionHeight = 22;
constexpr int kFrame = 8;

// QRect::right() is the last pixel inside, while a RECT ends one past it, so the edges come from
// width and height: a QRect at 0 with width 1024 has right() 1023 and becomes right 1024.
RECT ToRect(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

MonitorLayout RealLayout() {
    MonitorLayout layout;
    auto read = [&layout] {
        const QScreen* primary = QGuiApplication::primaryScreen();
        for (const QScreen* screen : QGuiApplication::screens()) {
            MonitorDescription m;
            m.monitor = ToRect(screen->geometry());
            m.work = ToRect(screen->availableGeometry());
            m.primary = screen == primary;
            if (m.primary) layout.monitors.insert(layout.monitors.begin(), m);
            else layout.monitors.push_back(m);
        }
    };
    // read fills the local layout by reference and the next line already looks at it, so the call
    // must be finished by then. Without an application object the list stays empty.
    if (QGuiApplication::instance() != nullptr) CGuiThread::Call(read);
    if (layout.monitors.empty()) return MonitorLayout::Single(1024, 768);
    // A work area smaller than its screen leaves room for a panel: report it as the taskbar.
    const auto& p = layout.monitors.front();
    TaskbarDescription& t = layout.taskbar;
    // The first edge with a gap wins, so panels on two edges still give one taskbar. With the
    // monitor's bottom at 1080 and the work area's at 1040, the strip runs from 1040 to 1080.
    // Without a gap the state stays 0, no taskbar.
    if (p.work.bottom < p.monitor.bottom) {
        t = {ABS_ALWAYSONTOP, ABE_BOTTOM, RECT{p.monitor.left, p.work.bottom, p.monitor.right, p.monitor.bottom}};
    } else if (p.work.top > p.monitor.top) {
        t = {ABS_ALWAYSONTOP, ABE_TOP, RECT{p.monitor.left, p.monitor.top, p.monitor.right, p.work.top}};
    } else if (p.work.left > p.monitor.left) {
        t = {ABS_ALWAYSONTOP, ABE_LEFT, RECT{p.monitor.left, p.monitor.top, p.work.left, p.monitor.bottom}};
    } else if (p.work.right < p.monitor.right) {
        t = {ABS_ALWAYSONTOP, ABE_RIGHT, RECT{p.work.right, p.monitor.top, p.monitor.right, p.monitor.bottom}};
    }
    return layout;
}

// One is added so that the first monitor does not get the null handle, which means no monitor.
HMONITOR HandleOf(std::size_t index) { return reinterpret_cast<HMONITOR>(static_cast<std::uintptr_t>(index + 1)); }

// Undoes HandleOf: with two monitors, 1 and 2 give indexes 0 and 1, while 0 or 3 gives nothing. A
// handle kept across a change of layout may therefore name another monitor, or none.
std::optional<std::size_t> IndexOf(HMONITOR monitor, const MonitorLayout& layout) {
    const auto n = reinterpret_cast<std::uintptr_t>(monitor);
    if (n == 0 || n > layout.monitors.size()) return std::nullopt;
    return static_cast<std::size_t>(n - 1);
}

HMONITOR Fallback(const MonitorLayout& layout, DWORD flags, std::optional<std::size_t> nearest) {
    if (flags == MONITOR_DEFAULTTONULL || layout.monitors.empty()) return nullptr;
    if (flags == MONITOR_DEFAULTTONEAREST && nearest) return HandleOf(*nearest);
    return HandleOf(0);
}

// Zero means the point is inside. Right and bottom edges are exclusive, so x = 1024 against right
// = 1024 is 1 away. A point 3 left of and 4 above a rectangle gives 9 + 16 = 25; comparing needs
// no square root.
long long DistanceSquared(const RECT& r, POINT p) {
    const long long dx = p.x < r.left ? r.left - p.x : (p.x >= r.right ? p.x - (r.right - 1) : 0);
    const long long dy = p.y < r.top ? r.top - p.y : (p.y >= r.bottom ? p.y - (r.bottom - 1) : 0);
    return dx * dx + dy * dy;
}

RECT Union(const MonitorLayout& layout) {
    RECT u{};
    for (const auto& m : layout.monitors) UnionRect(&u, &u, &m.monitor);
    return u;
}

}  // namespace

MonitorLayout MonitorLayout::Single(int width, int height, int taskbarHeight) {
    return Several({RECT{0, 0, width, height}}, taskbarHeight);
}

MonitorLayout MonitorLayout::Several(const std::vector<RECT>& screens, int taskbarHeight) {
    MonitorLayout layout;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        MonitorDescription m;
        m.monitor = screens[i];
        m.work = screens[i];
        m.primary = i == 0;
        layout.monitors.push_back(m);
    }
    // Only the first screen gives up room: Single(1024, 768, 40) leaves a work area down to 728
    // and a taskbar from 728 to 768.
    if (taskbarHeight > 0 && !layout.monitors.empty()) {
        auto& p = layout.monitors.front();
        p.work.bottom -= taskbarHeight;
        layout.taskbar = {ABS_ALWAYSONTOP, ABE_BOTTOM,
                          RECT{p.monitor.left, p.monitor.bottom - taskbarHeight, p.monitor.right, p.monitor.bottom}};
    }
    return layout;
}

MonitorLayout MonitorLayout::DoubleWide(int halfWidth, int height, int taskbarHeight) {
    return Single(2 * halfWidth, height, taskbarHeight);
}

void CMonitors::Install(const MonitorLayout& layout) {
    std::lock_guard lock(g_mutex);
    g_installed = layout;
}

void CMonitors::Uninstall() {
    std::lock_guard lock(g_mutex);
    g_installed.reset();
}

MonitorLayout CMonitors::Current() {
    {
        // The lock ends with this block, before RealLayout turns to the GUI thread. Held across
        // that call, it could block a GUI thread that is itself asking for the layout.
        std::lock_guard lock(g_mutex);
        if (g_installed) return *g_installed;
    }
    return RealLayout();
}

int GetSystemMetrics(int index) {
    switch (index) {
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
        case SM_CYVSCROLL:
        case SM_CXHSCROLL: return 17;
        case SM_CYCAPTION: return kCaptionHeight;
        case SM_CXBORDER:
        case SM_CYBORDER: return 1;
        case SM_CXDLGFRAME:
        case SM_CYDLGFRAME: return 3;
        case SM_CXICON:
        case SM_CYICON: return 32;
        case SM_CXSMICON:
        case SM_CYSMICON: return 16;
        case SM_CYMENU: return 20;
        case SM_CXFRAME:
        case SM_CYFRAME: return kFrame;
        case SM_CXEDGE:
        case SM_CYEDGE: return 2;
        default: break;
    }
    const MonitorLayout layout = CMonitors::Current();
    if (layout.monitors.empty()) return 0;
    const auto& p = layout.monitors.front();
    const RECT all = Union(layout);
    switch (index) {
        case SM_CXSCREEN: return p.monitor.right - p.monitor.left;
        case SM_CYSCREEN: return p.monitor.bottom - p.monitor.top;
        case SM_CXFULLSCREEN: return p.work.right - p.work.left;
        // The caption comes off too: a screen 768 high with a 40 high taskbar gives 728 - 22 =
        // 706.
        case SM_CYFULLSCREEN: return p.work.bottom - p.work.top - kCaptionHeight;
        case SM_CXMAXIMIZED: return p.work.right - p.work.left + 2 * kFrame;
        // Counts the frame on both sides, so the result is larger than the work area: 728 gives
        // 728 + 2 * 8 = 744.
        case SM_CYMAXIMIZED: return p.work.bottom - p.work.top + 2 * kFrame;
        case SM_XVIRTUALSCREEN: return all.left;
        case SM_YVIRTUALSCREEN: return all.top;
        case SM_CXVIRTUALSCREEN: return all.right - all.left;
        case SM_CYVIRTUALSCREEN: return all.bottom - all.top;
        case SM_CMONITORS: return static_cast<int>(layout.monitors.size());
        default: return 0;
    }
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
    const MonitorLayout layout = CMonitors::Current();
    std::optional<std::size_t> nearest;
    long long best = LLONG_MAX;
    for (std::size_t i = 0; i < layout.monitors.size(); ++i) {
        const long long d = DistanceSquared(layout.monitors[i].monitor, point);
        // A monitor that contains the point is returned whatever the flags say; they count only
        // when the loop finds none.
        if (d == 0) return HandleOf(i);
        if (d < best) {
            best = d;
            nearest = i;
        }
    }
    return Fallback(layout, flags, nearest);
}

HMONITOR MonitorFromRect(LPCRECT rect, DWORD flags) {
    if (rect == nullptr) return nullptr;
    const MonitorLayout layout = CMonitors::Current();
    std::optional<std::size_t> best;
    long long bestArea = 0;
    for (std::size_t i = 0; i < layout.monitors.size(); ++i) {
        RECT common;
        if (!IntersectRect(&common, rect, &layout.monitors[i].monitor)) continue;
        const long long area = static_cast<long long>(common.right - common.left) * (common.bottom - common.top);
        // The largest shared area wins: a window with 100 columns on the first monitor and 200 on
        // the second belongs to the second. A tie keeps the earlier one.
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    if (best) return HandleOf(*best);
    // With no shared area the centre stands for the rectangle, and MonitorFromPoint applies the
    // flags.
    const POINT centre{(rect->left + rect->right) / 2, (rect->top + rect->bottom) / 2};
    return MonitorFromPoint(centre, flags);
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
    RECT r{};
    const bool found = CGuiThread::Call([&] {
        auto* wd = detail::WindowRegistry::Find(hwnd);
        if (wd == nullptr || !wd->widget) return false;
        QRect w = detail::WindowGeometry::WindowRect(*wd);
        // A child's corner is replaced by its widget's place on the screen, because monitors are
        // compared in screen coordinates.
        if (wd->style & WS_CHILD) w.moveTopLeft(wd->widget->mapToGlobal(QPoint(0, 0)));
        r = ToRect(w);
        return true;
    });
    // A window that is not found has no position to measure from, so MONITOR_DEFAULTTONEAREST also
    // gets the first monitor.
    if (!found) return flags == MONITOR_DEFAULTTONULL ? nullptr : HandleOf(0);
    return MonitorFromRect(&r, flags);
}

BOOL GetMonitorInfo(HMONITOR monitor, LPMONITORINFO info) {
    if (info == nullptr) return FALSE;
    const MonitorLayout layout = CMonitors::Current();
    const auto index = IndexOf(monitor, layout);
    if (!index) return FALSE;
    const auto& m = layout.monitors[*index];
    info->rcMonitor = m.monitor;
    info->rcWork = m.work;
    info->dwFlags = m.primary ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
}

BOOL SystemParametersInfo(UINT action, UINT, void* value, UINT) {
    if (value == nullptr) return FALSE;
    if (action == SPI_GETWORKAREA) {
        const MonitorLayout layout = CMonitors::Current();
        if (layout.monitors.empty()) return FALSE;
        *static_cast<RECT*>(value) = layout.monitors.front().work;
        return TRUE;
    }
    if (action == SPI_GETNONCLIENTMETRICS) {
        auto* m = static_cast<NONCLIENTMETRICS*>(value);
        *m = NONCLIENTMETRICS{};
        m->iBorderWidth = 1;
        m->iScrollWidth = m->iScrollHeight = 17;
        m->iCaptionHeight = kCaptionHeight;
        m->iMenuHeight = 20;
        LOGFONT lf;
        lf.lfHeight = -12;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = DEFAULT_CHARSET;
        std::strcpy(lf.lfFaceName, "Segoe UI");
        m->lfCaptionFont = m->lfSmCaptionFont = m->lfMenuFont = m->lfStatusFont = m->lfMessageFont = lf;
        return TRUE;
    }
    return FALSE;
}

UINT_PTR SHAppBarMessage(DWORD message, PAPPBARDATA data) {
    const MonitorLayout layout = CMonitors::Current();
    if (message == ABM_GETSTATE) return layout.taskbar.state;
    if (message == ABM_GETTASKBARPOS && data != nullptr) {
        // Without a taskbar there is no position to give, and data stays as it was.
        if (layout.taskbar.state == 0) return FALSE;
        data->uEdge = layout.taskbar.edge;
        data->rc = layout.taskbar.rect;
        return TRUE;
    }
    return 0;
}

}  // namespace korvane
