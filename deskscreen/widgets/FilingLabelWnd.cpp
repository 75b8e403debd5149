/*
 * Draws a single line of text with a font and colours the label holds itself. Colour setters
 * invalidate the window, while font changes rebuild the font and hand it to the control. A text
 * change goes through WindowProc, which has the parent repaint the area beneath before the label
 * draws over it.
 */
#include "deskscreen/widgets/FilingLabelWnd.h"

#include <cstring>

#include "framework/drawing/PaintDC.h"

namespace korvane {

BEGIN_MESSAGE_MAP(CFilingLabelWnd, CStatic)
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
END_MESSAGE_MAP()

CFilingLabelWnd::CFilingLabelWnd() {
    LOGFONT lf{};
    lf.lfHeight = 12;
    lf.lfWeight = FW_NORMAL;
    // The structure starts zeroed and the last byte is never written, so the face name stays
    // terminated.
    std::strncpy(lf.lfFaceName, "Tahoma", sizeof lf.lfFaceName - 1);
    m_font.CreateFontIndirect(&lf);
}

CFilingLabelWnd::~CFilingLabelWnd() { m_font.DeleteObject(); }

void CFilingLabelWnd::PreSubclassWindow() {
    CStatic::PreSubclassWindow();
    if (m_hWnd != nullptr) SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_font.GetSafeHandle()), TRUE);
}

void CFilingLabelWnd::SetBkColour(COLORREF colour) {
    if (colour == m_crBack) return;
    m_crBack = colour;
    if (m_hWnd != nullptr) Invalidate(TRUE);
}

void CFilingLabelWnd::SetTextColour(COLORREF colour) {
    if (colour == m_crText) return;
    m_crText = colour;
    if (m_hWnd != nullptr) Invalidate(TRUE);
}

void CFilingLabelWnd::ApplyFont(const LOGFONT& lf) {
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&lf);
    // The old font handle is gone by now, so the control must be given the new one; TRUE asks it
    // to redraw.
    if (m_hWnd != nullptr) SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_font.GetSafeHandle()), TRUE);
}

void CFilingLabelWnd::SetFontHeight(int height) {
    LOGFONT lf{};
    // Starting from the current font's description keeps its face and weight when only the height
    // changes.
    m_font.GetLogFont(&lf);
    lf.lfHeight = height;
    ApplyFont(lf);
}

void CFilingLabelWnd::SetFontWeight(int weight) {
    LOGFONT lf{};
    m_font.GetLogFont(&lf);
    lf.lfWeight = weight;
    ApplyFont(lf);
}

BOOL CFilingLabelWnd::OnEraseBkgnd(CDC* dc) {
    // Without a fill, the parent's pixels stay visible behind the text, and so would old text if
    // the parent weren't repainted.
    if (GetStyle() & kNoBackground) return TRUE;
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, m_crBack);
    return TRUE;
}

void CFilingLabelWnd::OnPaint() {
    CPaintDC dc(this);
    CFont* old = dc.SelectObject(&m_font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(m_crText);
    std::string text;
    GetWindowText(text);
    CRect client;
    GetClientRect(&client);
    const DWORD style = GetStyle();
    if (style & SS_CENTER) {
        dc.DrawText(text, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    } else {
        // Left and right text keeps 3 pixels clear at each side: a 100-pixel label draws between 3
        // and 97. Centred text uses the full width.
        client.DeflateRect(3, 0, 3, 0);
        dc.DrawText(text, &client, ((style & SS_RIGHT) ? DT_RIGHT : DT_LEFT) | DT_VCENTER | DT_SINGLELINE);
    }
    if (old != nullptr) dc.SelectObject(old);
}

LRESULT CFilingLabelWnd::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg != WM_SETTEXT) return CStatic::WindowProc(msg, wp, lp);
    // The base class stores the text first, so the repaint below reads the new one.
    const LRESULT result = CStatic::WindowProc(msg, wp, lp);
    if (CWnd* parent = GetParent()) {
        CRect under;
        GetWindowRect(&under);
        // GetWindowRect answers in screen coordinates, but InvalidateRect expects the parent's
        // client coordinates.
        parent->ScreenToClient(&under);
        parent->InvalidateRect(&under, TRUE);
        // The parent paints at once, before the label is invalidated, so the new text lands on a
        // fresh background.
        parent->UpdateWindow();
    }
    Invalidate(TRUE);
    return result;
}

}  // namespace korvane
