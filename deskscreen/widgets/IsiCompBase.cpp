#include "deskscreen/widgets/IsiCompBase.h"

namespace korvane {

CIsiCompBase::CIsiCompBase() { m_bDirty = TRUE; }

void CIsiCompBase::CopyFrom(const CIsiCompBase& other) {
    m_bDirty = other.m_bDirty;
    m_dMin = other.m_dMin;
    m_dMax = other.m_dMax;
    m_dValue = other.m_dValue;
    m_nProperty1 = other.m_nProperty1;
    m_nProperty2 = other.m_nProperty2;
    m_nPairA = other.m_nPairA;
    m_nPairB = other.m_nPairB;
    m_nGlossAlpha = other.m_nGlossAlpha;
    m_nDigits = other.m_nDigits;
    m_nDecimals = other.m_nDecimals;
    m_nBackStyle = other.m_nBackStyle;
}

void CIsiCompBase::SetValue(double value) {
    m_dValue = value;
    if (m_hWnd != nullptr) Invalidate(FALSE);
}

BOOL CIsiCompBase::Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create("Static", text, style, rect, parent, id);
}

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

void CIsiCompBase::SetRange(double minimum, double maximum, BOOL redraw) {
    m_dMin = minimum;
    m_dMax = maximum;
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

void CIsiCompBase::SetGloss(int alpha, BOOL redraw) {
    m_nGlossAlpha = alpha;
    if (redraw && m_hWnd != nullptr) Invalidate(FALSE);
}

void CIsiCompBase::SetGlossCorner(int size, BOOL redraw) {
    m_nGlossCorner = size;
    if (redraw && m_hWnd != nullptr) Invalidate(FALSE);
}

}  // namespace korvane
