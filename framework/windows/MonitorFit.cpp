#include "framework/windows/MonitorFit.h"

#include <QWidget>

#include <algorithm>

#include "framework/windows/Monitors.h"
#include "framework/windows/WinConstants.h"
#include "framework/windows/WindowScroller.h"

namespace korvane::detail {

namespace {

// The frame of the last window the window manager framed (GUI thread only).
QMargins g_lastFrame;
bool g_frameSeen = false;

bool Frameless(const QWidget& window) {
    const Qt::WindowFlags flags = window.windowFlags();
    return (flags & Qt::FramelessWindowHint) || (flags & Qt::WindowType_Mask) == Qt::Popup ||
           (flags & Qt::WindowType_Mask) == Qt::ToolTip || (flags & Qt::WindowType_Mask) == Qt::SplashScreen;
}

QMargins Between(const QRect& outer, const QRect& inner) {
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

}  // namespace

QMargins MonitorFit::Margins(const QWidget& window) {
    if (Frameless(window)) return {};
    const QMargins drawn = Between(window.frameGeometry(), window.geometry());
    // A frame with a title bar: one the manager drew (the offscreen platform's thin border is none).
    if (window.isVisible() && drawn.top() > drawn.bottom()) {
        g_lastFrame = drawn;
        g_frameSeen = true;
        return drawn;
    }
    if (g_frameSeen) return g_lastFrame;
    // A dialog's frame: no thinner than a platform's own thin border (one that keeps a window's
    // border on the screen would move a window put closer to the edge).
    const int border = GetSystemMetrics(SM_CXDLGFRAME);
    return QMargins(border, GetSystemMetrics(SM_CYCAPTION) + border, border, border);
}

QRect MonitorFit::WorkArea(const QRect& rect) {
    const RECT r{rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
    MONITORINFO info;
    if (!GetMonitorInfo(MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST), &info)) return {};
    return QRect(info.rcWork.left, info.rcWork.top, info.rcWork.right - info.rcWork.left,
                 info.rcWork.bottom - info.rcWork.top);
}

QRect MonitorFit::Fit(const QRect& rect, const QMargins& frame, const QRect& area) {
    if (area.isEmpty()) return rect;
    QRect outer = rect.marginsAdded(frame);
    outer.setWidth(std::min(outer.width(), area.width()));
    outer.setHeight(std::min(outer.height(), area.height()));
    outer.moveLeft(std::max(area.left(), std::min(outer.left(), area.right() + 1 - outer.width())));
    outer.moveTop(std::max(area.top(), std::min(outer.top(), area.bottom() + 1 - outer.height())));
    return outer.marginsRemoved(frame);
}

QRect MonitorFit::Framed(const QWidget& window) { return window.geometry().marginsAdded(Margins(window)); }

void MonitorFit::Keep(QWidget& window) {
    if (!window.isWindow()) return;
    // The frame stays: its title bar holds the close box, the one way out the operator knows.
    const QMargins frame = Margins(window);
    const QRect own = window.geometry();
    const QRect area = WorkArea(own.marginsAdded(frame));
    if (area.isEmpty()) return;
    const QRect fitted = Fit(own, frame, area);
    if (fitted != own) window.setGeometry(fitted);
    if (fitted.width() >= own.width() && fitted.height() >= own.height()) return;
    // Cut to the monitor: the rest of it is scrolled into view, as far as its controls reach
    // (those it shows later counted), so a margin past the last of them costs no scroll bar.
    QSize reach(0, 0);
    const WindowScroller* scroller = WindowScroller::Of(window);
    const QPoint scrolled = scroller != nullptr ? scroller->Offset() : QPoint();
    for (QWidget* child : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->isWindow() || WindowScroller::IsBar(*child)) continue;
        const QRect placed = child->geometry().translated(scrolled);
        reach = reach.expandedTo(QSize(placed.right() + 1, placed.bottom() + 1));
    }
    reach = reach.expandedTo(fitted.size()).boundedTo(own.size());
    if (scroller != nullptr || reach.width() > fitted.width() || reach.height() > fitted.height())
        WindowScroller::Attach(window, reach);
}

}  // namespace korvane::detail
