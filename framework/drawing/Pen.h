/*
 * Gives pen handles a typed owner on top of CGdiObject, which does the deleting.
 */
#pragma once
// A pen: line style, width and colour.

#include "framework/drawing/GdiObject.h"

namespace korvane {

class CPen : public CGdiObject {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF colour) { CreatePen(style, width, colour); }

    BOOL CreatePen(int style, int width, COLORREF colour);
    // The cast is unchecked, so only a pen handle may be attached to this object.
    operator HPEN() const { return static_cast<HPEN>(m_hObject); }
    static CPen* FromHandle(HPEN handle);
};

HPEN CreatePen(int style, int width, COLORREF colour);

}  // namespace korvane
