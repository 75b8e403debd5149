#pragma once
// Raising and lowering a window among the others. A top-level window is restacked only where the
// platform plugin can do it: the headless ones (offscreen, minimal) keep no stacking order and
// answer every request with a warning. A child widget is restacked among its siblings by Qt
// itself, on every platform.

class QWidget;

namespace korvane {

class WindowStacking {
public:
    static void Raise(QWidget& widget);
    static void Lower(QWidget& widget);
    // Whether top-level windows have a stacking order here.
    static bool CanRestackWindows();
};

}  // namespace korvane
