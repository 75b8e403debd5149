#pragma once
// A text label in fixed colours and a fixed font that sizes itself to its text at each paint.

#include "framework/drawing/Font.h"
#include "framework/controls/Static.h"

namespace korvane {

class CODStatic : public CStatic {
public:
    CODStatic();

    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    COLORREF BackColour() const { return m_crBack; }
    COLORREF TextColour() const { return m_crText; }

protected:
    BOOL OnEraseBkgnd(CDC* dc);
    void OnPaint();
    void OnDrawItem(int id, LPDRAWITEMSTRUCT dis);

    DECLARE_MESSAGE_MAP()

private:
    COLORREF m_crBack = RGB(60, 60, 78);
    COLORREF m_crText = RGB(220, 220, 220);
    CFont m_font;
    CRect m_rcLast;
};

}  // namespace korvane
