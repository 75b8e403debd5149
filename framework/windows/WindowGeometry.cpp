/*
 * Translates between Qt widget geometry and window rectangles, and tells windows when theirs has
 * changed. Place only moves the widget; Report compares the result with the rectangle last
 * reported and sends WM_WINDOWPOSCHANGED if they differ. ReportCreated records the first
 * rectangle, so a later Report stays silent until something really changes. A small table of
 * watched handles, separate from this, records whether a move was asked for.
 */
#include "framework/windows/WindowGeometry.h"

#include <map>

#include <QWidget>

#include "framework/windows/MessageRouter.h"
#include "framework/windows/MonitorFit.h"
#include "framework/windows/WinConstants.h"
#include "framework/windows/WindowRegistry.h"
#include "framework/windows/WndHost.h"

namespace korvane::detail {

namespace {
// An owned popup counts as top-level: its parent field is set, but it lacks WS_CHILD.
bool TopLevel(const WindowData& wd) { return !(wd.style & WS_CHILD); }
}  // namespace

// Empty once the widget is gone. The frame is included only for top-level windows.
QRect WindowGeometry::WindowRect(WindowData& wd) {
    if (!wd.widget) return QRect();
    return TopLevel(wd) ? wd.widget->frameGeometry() : wd.widget->geometry();
}

QRect WindowGeometry::ClientRect(WindowData& wd) {
    if (!wd.widget || wd.host == nullptr) return QRect();
    return QRect(QPoint(0, 0), wd.host->ClientWidget()->size());
}

QPoint WindowGeometry::ClientOrigin(WindowData& wd) {
    if (!wd.widget || wd.host == nullptr) return QPoint();
    return wd.host->ClientWidget()->mapToGlobal(QPoint(0, 0));
}

QPoint WindowGeometry::ClientPosition(WindowData& wd) {
    if (!wd.widget || wd.host == nullptr) return QPoint();
    QWidget* client = wd.host->ClientWidget();
    if (TopLevel(wd)) return client->mapToGlobal(QPoint(0, 0));
    QWidget* parent = wd.widget->parentWidget();
    // Mapped from the client rather than the outer widget, so any inset counts: a widget at (10,
    // 20) with its client 2 pixels in gives (12, 22).
    return parent != nullptr ? client->mapTo(parent, QPoint(0, 0)) : wd.widget->pos();
}

void WindowGeometry::Place(WindowData& wd, const QRect& rect) {
    if (!wd.widget) return;
    QWidget* w = wd.widget;
    if (TopLevel(wd)) {
        // Qt's move takes the frame's corner but resize takes the size without the frame. If the
        // frame adds 8 by 34, a request for 400 by 300 resizes the widget to 392 by 266.
        const QSize frameExtra = w->frameGeometry().size() - w->geometry().size();
        w->move(rect.topLeft());
        w->resize(QSize(std::max(0, rect.width() - frameExtra.width()), std::max(0, rect.height() - frameExtra.height())));
        // A shown window goes where it is put, but one made larger than its monitor is cut to it
        // and scrolls, as when it was shown so.
        if (w->isVisible()) {
            const QRect framed = MonitorFit::Framed(*w);
            const QRect area = MonitorFit::WorkArea(framed);
            // Only size matters here: a window that fits its monitor but hangs over the edge stays
            // where it was put.
            if (!area.isEmpty() && (framed.width() > area.width() || framed.height() > area.height()))
                MonitorFit::Keep(*w);
        }
    } else {
        w->setGeometry(QRect(rect.topLeft(), QSize(std::max(0, rect.width()), std::max(0, rect.height()))));
    }
}

void WindowGeometry::Report(WindowData& wd) {
    // A window the manager has just framed may reach past its monitor by the frame it got: it
    // is kept on the monitor again (a window the program or the operator moves later goes where
    // it is put).
    static bool keeping = false;
    if (TopLevel(wd) && wd.widget && wd.widget->isVisible() && !keeping) {
        const QMargins frame = MonitorFit::Margins(*wd.widget);
        if (frame != wd.keptFrame) {
            wd.keptFrame = frame;
            // Keep can move the window and so lead back into Report; the flag stops that inner
            // call from starting another Keep.
            keeping = true;
            MonitorFit::Keep(*wd.widget);
            keeping = false;
        }
    }
    // Read after Keep, so the rectangle reported is the final one.
    const QRect now = WindowRect(wd);
    const QRect old = wd.reportedGeometry;
    if (wd.geometryReported && now == old) return;
    WINDOWPOS pos;
    pos.hwnd = wd.hwnd;
    pos.x = now.x();
    pos.y = now.y();
    pos.cx = now.width();
    pos.cy = now.height();
    pos.flags = SWP_NOZORDER | SWP_NOACTIVATE;
    // From (10, 10) at 200 by 100 to 300 by 100 in the same place, only SWP_NOMOVE is added, and
    // default handling sends just WM_SIZE. A first report sets neither flag.
    if (wd.geometryReported && now.topLeft() == old.topLeft()) pos.flags |= SWP_NOMOVE;
    if (wd.geometryReported && now.size() == old.size()) pos.flags |= SWP_NOSIZE;
    // Stored before the call, because a handler may move the window again and the nested Report
    // must compare with this rectangle.
    wd.reportedGeometry = now;
    wd.geometryReported = true;
    MessageRouter::Call(wd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
}

namespace {
// The watched windows, and whether a move was asked for each (GUI thread only).
std::map<HWND, bool> g_watchedPlacement;
}  // namespace

// Starting a watch again forgets any move noted before.
void WindowGeometry::WatchPlacement(HWND hwnd) { g_watchedPlacement[hwnd] = false; }

// Handles that are not being watched are ignored, so callers need not check.
void WindowGeometry::NoteMoveAsked(HWND hwnd) {
    if (auto it = g_watchedPlacement.find(hwnd); it != g_watchedPlacement.end()) it->second = true;
}

// Ends the watch as it answers, so a second call returns false.
bool WindowGeometry::EndWatchPlacement(HWND hwnd) {
    const auto it = g_watchedPlacement.find(hwnd);
    if (it == g_watchedPlacement.end()) return false;
    const bool moved = it->second;
    g_watchedPlacement.erase(it);
    return moved;
}

void WindowGeometry::ReportCreated(WindowData& wd) {
    wd.reportedGeometry = WindowRect(wd);
    wd.geometryReported = true;
    const HWND hwnd = wd.hwnd;
    const QRect client = ClientRect(wd);
    MessageRouter::Call(wd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<DWORD>(client.width()), static_cast<DWORD>(client.height())));
    // The WM_SIZE handler may have destroyed the window; WM_MOVE is then skipped.
    if (WindowData* again = WindowRegistry::Find(hwnd)) {
        const QPoint p = ClientPosition(*again);
        MessageRouter::Call(*again, WM_MOVE, 0, MAKELPARAM(static_cast<DWORD>(p.x()), static_cast<DWORD>(p.y())));
    }
}

}  // namespace korvane::detail
