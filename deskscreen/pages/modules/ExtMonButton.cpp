/*
 * Paints a picture with up to two centred lines of text, or one at the right edge, and passes left
 * clicks to the parent window. CreateButton keeps the page rectangle and texts, then loads the
 * pictures and font that OnPaint uses. SetLit switches the picture and asks for a repaint; the
 * click handler does not call it.
 */
#include "deskscreen/pages/modules/ExtMonButton.h"

#include "framework/drawing/Bitmap.h"
#include "framework/drawing/DC.h"
#include "framework/drawing/PaintDC.h"

namespace korvane {

BEGIN_MESSAGE_MAP(CExtMonButton, CDoubleBufferedStatic)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CExtMonButton::CExtMonButton() = default;

CExtMonButton::~CExtMonButton() {
    // The window goes first, while the members its handlers use still exist. The bitmaps stay null
    // if window creation failed.
    DestroyWindow();
    if (m_hLit != nullptr) DeleteObject(m_hLit);
    if (m_hUnlit != nullptr) DeleteObject(m_hUnlit);
}

BOOL CExtMonButton::CreateButton(const CRect& rect, CWnd* parent, UINT id, UINT lit, UINT unlit, std::string first,
                                 std::string second) {
    m_rcPage = rect;
    m_First = std::move(first);
    m_Second = std::move(second);
    if (!CDoubleBufferedStatic::Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, rect, parent, id)) return FALSE;
    m_hLit = LoadBitmap(lit);
    m_hUnlit = LoadBitmap(unlit);
    m_Font.CreateFont(18, 5, 0, 0, 550, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                      CLEARTYPE_QUALITY, FF_SWISS, "Tahoma");
    return TRUE;
}

void CExtMonButton::SetLit(bool lit) {
    m_bLit = lit;
    if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

// Reports the background as erased, since OnPaint covers the client area itself; this avoids
// flicker.
BOOL CExtMonButton::OnEraseBkgnd(CDC*) { return TRUE; }

void CExtMonButton::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CDC picture;
    picture.CreateCompatibleDC(&dc);
    HGDIOBJ old = picture.SelectObject(m_bLit ? m_hLit : m_hUnlit);
    dc.StretchBlt(0, 0, client.Width(), client.Height(), &picture, 0, 0, client.Width(), client.Height(), SRCCOPY);
    // Puts the DC's own bitmap back, because a bitmap still selected into a DC cannot be deleted.
    picture.SelectObject(old);
    picture.DeleteDC();
    if (m_First.empty()) return;
    CFont* oldFont = dc.SelectObject(&m_Font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
    const CSize first = dc.GetTextExtent(m_First);
    if (!m_Second.empty()) {
        const CSize second = dc.GetTextExtent(m_Second);
        dc.TextOut((client.Width() - first.cx) / 2, client.Height() / 2 - first.cy + 1, m_First);
        dc.TextOut((client.Width() - second.cx - 1) / 2, second.cy, m_Second);
    } else {
        dc.TextOut(client.Width() - first.cx - 2, (client.Height() - first.cy - 2) / 2, m_First);
    }
    if (oldFont != nullptr) dc.SelectObject(oldFont);
}

void CExtMonButton::OnLButtonDown(UINT flags, CPoint point) {
    CWnd* parent = GetParent();
    if (parent == nullptr) return;
    // Adds the button's corner to the client point: with left at 200, a click at x 5 reaches the
    // parent as 205.
    parent->SendMessage(WM_LBUTTONDOWN, flags,
                        MAKELPARAM(static_cast<WORD>(point.x + m_rcPage.left), static_cast<WORD>(point.y + m_rcPage.top)));
}

}  // namespace korvane
