#pragma once
// A point with the arithmetic the window code uses.

#include "framework/windows/WinDefs.h"

namespace korvane {

class CPoint : public POINT {
public:
    CPoint() = default;
    CPoint(int px, int py) {
        x = px;
        y = py;
    }
    CPoint(POINT p) : POINT(p) {}
    // Coordinates packed in an LPARAM (low word x, high word y, both signed).
    explicit CPoint(LPARAM packed) {
        x = GET_X_LPARAM(packed);
        y = GET_Y_LPARAM(packed);
    }

    void Offset(int dx, int dy) {
        x += dx;
        y += dy;
    }
    void SetPoint(int px, int py) {
        x = px;
        y = py;
    }
    // Free functions, one of them for two CPoints, so that C++20's reversed comparisons find
    // one best match.
    friend bool operator==(const CPoint& a, const POINT& b) { return a.x == b.x && a.y == b.y; }
    friend bool operator==(const CPoint& a, const CPoint& b) { return a.x == b.x && a.y == b.y; }
    CPoint operator+(const POINT& o) const { return CPoint(x + o.x, y + o.y); }
    CPoint operator-(const POINT& o) const { return CPoint(x - o.x, y - o.y); }
    CPoint& operator+=(const POINT& o) {
        Offset(o.x, o.y);
        return *this;
    }
    CPoint& operator-=(const POINT& o) {
        Offset(-o.x, -o.y);
        return *this;
    }
    operator LPPOINT() { return this; }
};

}  // namespace korvane
