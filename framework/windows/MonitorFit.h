#pragma once
// Keeps a top-level window inside the monitor it is shown on, counting the frame the window
// manager puts around it: the title bar and borders of a captioned window. A window is moved
// in as far as it lies out, onto the monitor that holds most of it; one that does not fit the
// monitor's work area with its frame keeps the frame (its title bar and close box) and is cut to
// the area, scrolling over the rest (WindowScroller).

#include <QMargins>
#include <QRect>

class QWidget;

namespace korvane::detail {

class MonitorFit {
public:
    // The frame around a window's own rectangle: the one the window manager drew; before it
    // has framed the window, or where none frames windows, the one it gave the last window it
    // framed, or a title bar and a dialog frame before any. None for a window without a frame.
    static QMargins Margins(const QWidget& window);
    // The work area of the monitor nearest to a rectangle on the screen.
    static QRect WorkArea(const QRect& rect);
    // Where a window's own rectangle goes so that, with its frame, it lies inside the area.
    static QRect Fit(const QRect& rect, const QMargins& frame, const QRect& area);
    // Moves (and where need be cuts) a top-level window so that it lies, framed, inside its
    // monitor's work area.
    static void Keep(QWidget& window);
    // The window on the screen with its frame.
    static QRect Framed(const QWidget& window);
};

}  // namespace korvane::detail
