/*
 * Paints and colours an edit control in one of two ways, chosen by m_bDisplayLook. In the plain
 * look the base control paints, and CtlColor supplies the text colour and the background brush; in
 * the display look OnPaint draws the whole client area itself. The font setters read the current
 * LOGFONT, change part of it and pass it to ApplyFont, which works with or without a window. The
 * font and the brushes belong to the object, while the window merely holds their handles.
 */
#include "deskscreen/widgets/KorvaneEdit.h"

#include <cstring>

#include "framework/drawing/Bitmap.h"
#include "framework/windows/InputState.h"
#include "framework/drawing/PaintDC.h"

namespace korvane {

BEGIN_MESSAGE_MAP(CKorvaneEdit, CEdit)
    ON_WM_CREATE()
    ON_WM_CTLCOLOR_REFLECT()
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
END_MESSAGE_MAP()

CKorvaneEdit::CKorvaneEdit() {
    LOGFONT lf{};
    lf.lfHeight = 10;
    lf.lfWeight = FW_BOLD;
    std::strncpy(lf.lfFaceName, "Tahoma", sizeof lf.lfFaceName - 1);
    m_font.CreateFontIndirect(&lf);
    m_brNormal.CreateSolidBrush(RGB(255, 255, 255));
    m_brReadOnly.CreateSolidBrush(RGB(210, 220, 225));
    m_hArrow = LoadCursor(IDC_ARROW);
}

CKorvaneEdit::~CKorvaneEdit() {
    m_font.DeleteObject();
    m_brNormal.DeleteObject();
    m_brReadOnly.DeleteObject();
}

int CKorvaneEdit::OnCreate(LPCREATESTRUCT cs) {
    if (CEdit::OnCreate(cs) == -1) return -1;
    // A font changed before the window existed takes effect here, since ApplyFont sends WM_SETFONT
    // only when there is a window.
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_font.GetSafeHandle()), TRUE);
    return 0;
}

void CKorvaneEdit::ApplyFont(const LOGFONT& lf) {
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&lf);
    if (m_hWnd != nullptr) SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_font.GetSafeHandle()), TRUE);
}

// Switches the whole look, not just the weight, and overwrites any height or weight set earlier.
// Asking for the look already in force returns before the font is touched.
void CKorvaneEdit::SetBold(BOOL on) {
    if (on == m_bDisplayLook) return;
    m_bDisplayLook = on;
    LOGFONT lf{};
    m_font.GetLogFont(&lf);
    lf.lfHeight = on ? 10 : 11;
    lf.lfWeight = on ? FW_BOLD : FW_NORMAL;
    ApplyFont(lf);
    if (m_hWnd != nullptr) Invalidate();
}

void CKorvaneEdit::SetFontHeight(int height) {
    LOGFONT lf{};
    m_font.GetLogFont(&lf);
    lf.lfHeight = height;
    ApplyFont(lf);
}

void CKorvaneEdit::SetFontWeight(int weight) {
    LOGFONT lf{};
    m_font.GetLogFont(&lf);
    lf.lfWeight = weight;
    ApplyFont(lf);
}

void CKorvaneEdit::SetFontHeightAndWeight(int height, int weight) {
    LOGFONT lf{};
    m_font.GetLogFont(&lf);
    lf.lfHeight = height;
    lf.lfWeight = weight;
    ApplyFont(lf);
}

void CKorvaneEdit::SetTextColour(COLORREF colour) {
    if (colour == m_crText) return;
    m_crText = colour;
    if (m_hWnd != nullptr) Invalidate();
}

void CKorvaneEdit::SetReadOnlyColour(COLORREF colour) {
    m_brReadOnly.DeleteObject();
    m_brReadOnly.CreateSolidBrush(colour);
    // The repaint makes the control ask CtlColor again, which then hands out the new brush in
    // place of the deleted one.
    if (m_hWnd != nullptr) Invalidate();
}

HBRUSH CKorvaneEdit::CtlColor(CDC* dc, UINT) {
    dc->SetTextColor(m_crText);
    if (!IsWindowEnabled() || (GetStyle() & ES_READONLY)) {
        dc->SetBkMode(TRANSPARENT);
        return static_cast<HBRUSH>(m_brReadOnly.GetSafeHandle());
    }
    dc->SetBkMode(OPAQUE);
    return static_cast<HBRUSH>(m_brNormal.GetSafeHandle());
}

BOOL CKorvaneEdit::OnEraseBkgnd(CDC* dc) {
    // The bitmap OnPaint copies covers the whole client area, so erasing first would only add
    // flicker.
    if (m_bDisplayLook) return TRUE;
    return CEdit::OnEraseBkgnd(dc);
}

void CKorvaneEdit::OnPaint() {
    if (!m_bDisplayLook) {
        CEdit::OnPaint();
        return;
    }
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CDC memory;
    memory.CreateCompatibleDC(&dc);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&dc, client.Width(), client.Height());
    CBitmap* oldBitmap = memory.SelectObject(&bitmap);
    memory.FillSolidRect(&client, RGB(50, 58, 63));
    memory.Draw3dRect(&client, RGB(160, 180, 195), RGB(160, 180, 195));
    CFont* oldFont = memory.SelectObject(&m_font);
    memory.SetBkMode(TRANSPARENT);
    memory.SetTextColor(RGB(105, 255, 55));
    std::string text;
    GetWindowText(text);
    CRect inside = client;
    inside.DeflateRect(2, 0, 2, 0);
    memory.DrawText(text, &inside, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    dc.BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
    // The old font and bitmap go back in first, because GDI does not delete a bitmap that is still
    // selected into a device context.
    memory.SelectObject(oldFont);
    memory.SelectObject(oldBitmap);
    memory.DeleteDC();
}

BOOL CKorvaneEdit::PreTranslateMessage(MSG* msg) {
    // The range runs from mouse move through the left button messages to right button up.
    // Swallowing them keeps the caret and the selection still, and the arrow is set here because
    // the control no longer sees the move.
    if ((GetStyle() & ES_READONLY) && msg->message >= WM_MOUSEMOVE && msg->message <= WM_RBUTTONUP) {
        SetCursor(m_hArrow);
        return TRUE;
    }
    return CEdit::PreTranslateMessage(msg);
}

}  // namespace korvane
