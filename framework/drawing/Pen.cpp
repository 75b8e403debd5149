/*
 * Builds pen records, which CPen takes over through Attach.
 */
#include "framework/drawing/Pen.h"

namespace korvane {

HPEN CreatePen(int style, int width, COLORREF colour) {
    auto* data = new detail::PenData;
    data->style = style;
    data->width = width < 1 ? 1 : width;
    // Keeps the low three bytes and drops the top one: 0x01FF8040 becomes 0x00FF8040.
    data->colour = colour & 0x00FFFFFF;
    return data;
}

BOOL CPen::CreatePen(int style, int width, COLORREF colour) {
    return Attach(korvane::CreatePen(style, width, colour));
}

CPen* CPen::FromHandle(HPEN handle) { return static_cast<CPen*>(WrapperFor(handle)); }

}  // namespace korvane
