/*
 * Stores the value and the look settings of a value display and asks for a repaint when a window
 * exists. A set m_bDirty means the background layer must be drawn again as well.
 */
#include "deskscreen/widgets/IsiCompBase.h"

namespace korvane {

CIsiCompBase::CIsiCompBase() { m_bDirty = TRUE; }

void CIsiCompBase::SetValue(double value) {
    m_dValue = value;
    if (m_hWnd != nullptr) Invalidate(FALSE);
}

BOOL CIsiCompBase::Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create("Static", text, style, rect, parent, id);
}

// Marks the background even when redraw is FALSE, so the change appears at the next paint.
void CIsiCompBase::Changed(BOOL redraw) {
    m_bDirty = TRUE;
    if (redraw && m_hWnd != nullptr) Invalidate(FALSE);
}

void CIsiCompBase::SetBackColour(COLORREF colour, BOOL redraw) {
    m_crBack = colour;
    Changed(redraw);
}

void CIsiCompBase::SetBackStyle(int style, BOOL redraw) {
    m_nBackStyle = style;
    Changed(redraw);
}

void CIsiCompBase::SetDigits(int digits, int decimals, BOOL redraw) {
    m_nDigits = digits;
    m_nDecimals = decimals;
    if (redraw && m_hWnd != nullptr) {
        m_bDirty = TRUE;
        Invalidate(FALSE);
    }
}

// Leaves m_bDirty alone: the LCD display paints its gloss along with the value.
void CIsiCompBase::SetGloss(int alpha, BOOL redraw) {
    m_nGlossAlpha = alpha;
    if (redraw && m_hWnd != nullptr) Invalidate(FALSE);
}

void CIsiCompBase::SetGlossCorner(int size, BOOL redraw) {
    m_nGlossCorner = size;
    if (redraw && m_hWnd != nullptr) Invalidate(FALSE);
}

}  // namespace korvane
