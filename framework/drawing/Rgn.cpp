/*
 * Builds rectangular and elliptic regions as painter paths and answers hit tests and bounding
 * boxes from them. Each creator fills a new RgnData and returns what Attach makes of it; the
 * queries read the path back through m_hObject. An empty or inverted rectangle still gives a
 * region, one with an empty path.
 */
#include "framework/drawing/Rgn.h"

#include <cmath>

namespace korvane {

namespace {
detail::RgnData* NewRegion() { return new detail::RgnData; }
}  // namespace

BOOL CRgn::CreateRectRgn(int left, int top, int right, int bottom) {
    auto* data = NewRegion();
    if (right > left && bottom > top) data->path.addRect(QRectF(left, top, right - left, bottom - top));
    return Attach(data);
}

BOOL CRgn::CreateRectRgnIndirect(LPCRECT rect) {
    if (rect == nullptr) return FALSE;
    return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

BOOL CRgn::CreateEllipticRgn(int left, int top, int right, int bottom) {
    auto* data = NewRegion();
    if (right > left && bottom > top) data->path.addEllipse(QRectF(left, top, right - left, bottom - top));
    return Attach(data);
}

BOOL CRgn::CreateEllipticRgnIndirect(LPCRECT rect) {
    if (rect == nullptr) return FALSE;
    return CreateEllipticRgn(rect->left, rect->top, rect->right, rect->bottom);
}

BOOL CRgn::PtInRegion(int x, int y) const {
    auto* data = static_cast<detail::RgnData*>(m_hObject);
    if (data == nullptr) return FALSE;
    // A pixel belongs to the region when its centre does.
    return data->path.contains(QPointF(x + 0.5, y + 0.5)) ? TRUE : FALSE;
}

int CRgn::GetRgnBox(LPRECT rect) const {
    auto* data = static_cast<detail::RgnData*>(m_hObject);
    if (data == nullptr || rect == nullptr) return 0;
    // Rounding goes outwards so that the box covers the whole shape: a left edge of 2.3 gives 2, a
    // right edge of 5.2 gives 6.
    const QRectF box = data->path.boundingRect();
    *rect = RECT{static_cast<LONG>(std::floor(box.left())), static_cast<LONG>(std::floor(box.top())),
                 static_cast<LONG>(std::ceil(box.right())), static_cast<LONG>(std::ceil(box.bottom()))};
    // 1 stands for an empty path, 2 for a filled one.
    return data->path.isEmpty() ? 1 : 2;
}

CRgn* CRgn::FromHandle(HRGN handle) { return static_cast<CRgn*>(WrapperFor(handle)); }

}  // namespace korvane
