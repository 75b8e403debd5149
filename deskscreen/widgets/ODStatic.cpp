/*
 * Measures the text in the label's font at each paint, resizes the window if needed, then draws
 * through a memory bitmap and copies the result in one step.
 */
#include "deskscreen/widgets/ODStatic.h"

#include "framework/drawing/Bitmap.h"
#include "framework/drawing/PaintDC.h"

namespace korvane {

BEGIN_MESSAGE_MAP(CODStatic, CStatic)
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
    ON_WM_DRAWITEM()
END_MESSAGE_MAP()

CODStatic::CODStatic() {
    m_font.CreateFont(11, 0, 0, 0, 600, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                      ANTIALIASED_QUALITY, VARIABLE_PITCH | FF_SWISS, "Tahoma");
    m_rcLast.SetRectEmpty();
}

void CODStatic::DrawItem(LPDRAWITEMSTRUCT) {}

// Reports the background as erased, since OnPaint fills it together with the text; erasing first
// would flicker.
BOOL CODStatic::OnEraseBkgnd(CDC*) { return TRUE; }

void CODStatic::OnDrawItem(int id, LPDRAWITEMSTRUCT dis) { CStatic::OnDrawItem(id, dis); }

void CODStatic::OnPaint() {
    CPaintDC dc(this);
    CRect window;
    GetWindowRect(&window);
    if (CWnd* parent = GetParent()) parent->ScreenToClient(&window);
    CDC memory;
    memory.CreateCompatibleDC(&dc);
    // The font must be selected before measuring, or the extent would be that of the DC's default
    // font.
    CFont* oldFont = memory.SelectObject(&m_font);
    std::string text;
    GetWindowText(text);
    const CSize extent = memory.GetTextExtent(text);
    const CRect wanted(window.left, window.top, window.left + extent.cx, window.top + extent.cy);
    // Resizing only on a change keeps a paint from setting off another one endlessly. The
    // rectangle is in parent coordinates, so a moved label also counts as changed.
    if (wanted != m_rcLast) {
        m_rcLast = wanted;
        SetWindowPos(nullptr, 0, 0, extent.cx, extent.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_SHOWWINDOW);
    }
    // A text with no extent needs no bitmap and draws nothing.
    if (extent.cx > 0 && extent.cy > 0) {
        CBitmap bitmap;
        bitmap.CreateCompatibleBitmap(&dc, extent.cx, extent.cy);
        CBitmap* oldBitmap = memory.SelectObject(&bitmap);
        memory.SetTextColor(m_crText);
        memory.SetBkMode(TRANSPARENT);
        memory.FillSolidRect(0, 0, extent.cx, extent.cy, m_crBack);
        memory.TextOut(0, 0, text);
        dc.BitBlt(0, 0, extent.cx, extent.cy, &memory, 0, 0, SRCCOPY);
        if (oldBitmap != nullptr) memory.SelectObject(oldBitmap);
    }
    if (oldFont != nullptr) memory.SelectObject(oldFont);
    memory.DeleteDC();
}

}  // namespace korvane
