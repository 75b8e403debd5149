#pragma once
// A rectangle (right and bottom exclusive) with the operations the window code uses, and the
// free rectangle functions of the same meaning.

#include "framework/drawing/Point.h"
#include "framework/drawing/Size.h"
#include "framework/windows/WinDefs.h"

namespace korvane {

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom);
BOOL SetRectEmpty(LPRECT rect);
BOOL CopyRect(LPRECT dest, LPCRECT source);
BOOL IsRectEmpty(LPCRECT rect);
BOOL EqualRect(LPCRECT a, LPCRECT b);
BOOL PtInRect(LPCRECT rect, POINT point);
BOOL OffsetRect(LPRECT rect, int dx, int dy);
BOOL InflateRect(LPRECT rect, int dx, int dy);
// The common part of a and b; an empty (all zero) rectangle and FALSE when they do not meet.
BOOL IntersectRect(LPRECT dest, LPCRECT a, LPCRECT b);
// The smallest rectangle holding both; empty operands are ignored.
BOOL UnionRect(LPRECT dest, LPCRECT a, LPCRECT b);

class CRect : public RECT {
public:
    CRect() = default;
    CRect(int l, int t, int r, int b) {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    CRect(const RECT& r) : RECT(r) {}
    CRect(LPCRECT r) : RECT(r != nullptr ? *r : RECT{}) {}
    CRect(POINT topLeft, SIZE size) : CRect(topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy) {}
    CRect(POINT topLeft, POINT bottomRight)
        : CRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y) {}

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return CSize(Width(), Height()); }
    CPoint TopLeft() const { return CPoint(left, top); }
    CPoint BottomRight() const { return CPoint(right, bottom); }
    CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }

    BOOL IsRectEmpty() const { return korvane::IsRectEmpty(this); }
    BOOL IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    BOOL PtInRect(POINT p) const { return korvane::PtInRect(this, p); }
    void SetRect(int l, int t, int r, int b) { korvane::SetRect(this, l, t, r, b); }
    void SetRectEmpty() { korvane::SetRectEmpty(this); }
    void CopyRect(LPCRECT source) { korvane::CopyRect(this, source); }
    BOOL EqualRect(LPCRECT other) const { return korvane::EqualRect(this, other); }

    void InflateRect(int dx, int dy) { korvane::InflateRect(this, dx, dy); }
    void InflateRect(int l, int t, int r, int b) {
        left -= l;
        top -= t;
        right += r;
        bottom += b;
    }
    void DeflateRect(int dx, int dy) { korvane::InflateRect(this, -dx, -dy); }
    void DeflateRect(int l, int t, int r, int b) { InflateRect(-l, -t, -r, -b); }
    void OffsetRect(int dx, int dy) { korvane::OffsetRect(this, dx, dy); }
    void OffsetRect(POINT p) { OffsetRect(p.x, p.y); }
    void MoveToX(int x) {
        right = x + Width();
        left = x;
    }
    void MoveToY(int y) {
        bottom = y + Height();
        top = y;
    }
    void MoveToXY(int x, int y) {
        MoveToX(x);
        MoveToY(y);
    }
    void NormalizeRect();
    BOOL IntersectRect(LPCRECT a, LPCRECT b) { return korvane::IntersectRect(this, a, b); }
    BOOL UnionRect(LPCRECT a, LPCRECT b) { return korvane::UnionRect(this, a, b); }

    // Free functions, one of them for two CRects, so that C++20's reversed comparisons find
    // one best match.
    friend bool operator==(const CRect& a, const RECT& b) { return a.EqualRect(&b) != FALSE; }
    friend bool operator==(const CRect& a, const CRect& b) { return a.EqualRect(&b) != FALSE; }
    CRect& operator=(const RECT& o) {
        RECT::operator=(o);
        return *this;
    }
    operator LPRECT() { return this; }
    operator LPCRECT() const { return this; }
};

}  // namespace korvane
