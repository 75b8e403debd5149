#pragma once
// A brush: a solid colour, or hollow (paints nothing). Also the system colours and their
// shared brushes.

#include "framework/drawing/GdiObject.h"

namespace korvane {

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    explicit CBrush(COLORREF colour) { CreateSolidBrush(colour); }

    BOOL CreateSolidBrush(COLORREF colour);
    BOOL CreateBrushIndirect(const LOGBRUSH* logBrush);
    int GetLogBrush(LOGBRUSH* logBrush) const;
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
    static CBrush* FromHandle(HBRUSH handle);
};

HBRUSH CreateSolidBrush(COLORREF colour);
// The colours of the system scheme (COLOR_BTNFACE ...), black for an unknown index.
COLORREF GetSysColor(int index);
// A shared brush of a system colour; never deleted.
HBRUSH GetSysColorBrush(int index);

}  // namespace korvane
