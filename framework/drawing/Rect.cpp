/*
 * Does the arithmetic on rectangles as free functions, which CRect's methods call on themselves.
 * The functions that write return FALSE on a null pointer and leave the target alone. IsRectEmpty
 * alone decides what is empty, and both IntersectRect and UnionRect build on it.
 */
#include "framework/drawing/Rect.h"

#include <algorithm>

namespace korvane {

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) {
    if (rect == nullptr) return FALSE;
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL SetRectEmpty(LPRECT rect) { return SetRect(rect, 0, 0, 0, 0); }

BOOL CopyRect(LPRECT dest, LPCRECT source) {
    if (dest == nullptr || source == nullptr) return FALSE;
    *dest = *source;
    return TRUE;
}

BOOL IsRectEmpty(LPCRECT rect) {
    // A null pointer and crossed edges count as empty too.
    return rect == nullptr || rect->right <= rect->left || rect->bottom <= rect->top;
}

BOOL EqualRect(LPCRECT a, LPCRECT b) {
    if (a == nullptr || b == nullptr) return FALSE;
    return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

BOOL PtInRect(LPCRECT rect, POINT p) {
    if (rect == nullptr) return FALSE;
    // With left 0 and right 10, x 9 is inside and x 10 is not, so adjoining rectangles share no
    // point.
    return p.x >= rect->left && p.x < rect->right && p.y >= rect->top && p.y < rect->bottom;
}

BOOL OffsetRect(LPRECT rect, int dx, int dy) {
    if (rect == nullptr) return FALSE;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return TRUE;
}

// Negative amounts shrink. Nothing stops the edges from crossing: left 10 and right 20 with dx -6
// become 16 and 14, which IsRectEmpty reports as empty.
BOOL InflateRect(LPRECT rect, int dx, int dy) {
    if (rect == nullptr) return FALSE;
    rect->left -= dx;
    rect->right += dx;
    rect->top -= dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL IntersectRect(LPRECT dest, LPCRECT a, LPCRECT b) {
    if (dest == nullptr || a == nullptr || b == nullptr) return FALSE;
    // Built in a local first, so dest may be a or b. Edges that only touch, such as right 10 and
    // left 10, give an empty result.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        *dest = RECT{};
        return FALSE;
    }
    *dest = r;
    return TRUE;
}

BOOL UnionRect(LPRECT dest, LPCRECT a, LPCRECT b) {
    if (dest == nullptr || a == nullptr || b == nullptr) return FALSE;
    const bool emptyA = IsRectEmpty(a) != FALSE;
    const bool emptyB = IsRectEmpty(b) != FALSE;
    if (emptyA && emptyB) {
        *dest = RECT{};
        return FALSE;
    }
    // An empty operand must stay out of the minimum and maximum below: an all-zero one would
    // stretch the result to the origin.
    if (emptyA) {
        *dest = *b;
        return TRUE;
    }
    if (emptyB) {
        *dest = *a;
        return TRUE;
    }
    *dest = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                 std::max(a->bottom, b->bottom)};
    return TRUE;
}

void CRect::NormalizeRect() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
}

}  // namespace korvane
