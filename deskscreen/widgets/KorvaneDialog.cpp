/*
 * Runs a dialog that paints its own caption bar and can be dragged by it. The constructor loads
 * bitmaps and fonts, OnInitDialog creates the buttons once a window exists, and OnPaint draws from
 * the state left by SetActiveLook and SetCaption. Button clicks return as WM_BITMAPBUTTON and end
 * in OnBitmapButton, while WindowProc feeds the mouse to the drag helper before the base class.
 */
#include "deskscreen/widgets/KorvaneDialog.h"

#include <cstring>

#include "deskscreen/res/BitmapIds.h"
#include "deskscreen/widgets/WidgetMessages.h"
#include "framework/drawing/Brush.h"
#include "framework/windows/InputState.h"
#include "framework/windows/Monitors.h"
#include "framework/drawing/PaintDC.h"
#include "framework/windows/WinApp.h"

namespace korvane {

BEGIN_MESSAGE_MAP(CKorvaneDialog, CDialog)
    ON_WM_ACTIVATE()
    ON_MESSAGE(WM_BITMAPBUTTON, &CKorvaneDialog::OnBitmapButtonMessage)
    ON_WM_CTLCOLOR()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CKorvaneDialog::CKorvaneDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {
    m_bmpActive.LoadBitmap(res::IDB_CAPTION_ACTIVE);
    m_bmpInactive.LoadBitmap(res::IDB_CAPTION_INACTIVE);
    m_pCaptionBitmap = &m_bmpActive;
    // The size comes from the active bitmap, yet OnPaint applies it to whichever one is current,
    // so both need the same dimensions.
    m_bmpActive.GetBitmap(&m_bmCaption);
    LOGFONT lf{};
    lf.lfHeight = 12;
    lf.lfWeight = FW_NORMAL;
    std::strncpy(lf.lfFaceName, "Tahoma", sizeof lf.lfFaceName - 1);
    m_fontText.CreateFontIndirect(&lf);
    lf.lfWeight = FW_BOLD;
    m_fontCaption.CreateFontIndirect(&lf);
}

CKorvaneDialog::~CKorvaneDialog() {
    m_btnClose.DestroyWindow();
    m_btnOK.DestroyWindow();
    m_btnCancel.DestroyWindow();
    m_bmpActive.DeleteObject();
    m_bmpInactive.DeleteObject();
    m_fontCaption.DeleteObject();
    m_fontText.DeleteObject();
}

BOOL CKorvaneDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    GetClientRect(&m_rcClient);
    m_Drag.TakeBounds(*this);
    m_rcTitle.SetRect(m_rcClient.left + 1, m_rcClient.top + 1, m_rcClient.right - 1, m_nCaptionHeight - 1);

    // Centres the 11-pixel button in the caption: at a caption height of 21, o is 5, which is also
    // the gap to the right edge.
    const int o = (m_nCaptionHeight - 11) / 2;
    const int closeX = m_rcClient.right + m_rcClient.left - o - 11;
    const int closeY = m_rcClient.top + o + 1;
    m_btnClose.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(closeX, closeY, closeX + 11, closeY + 11), this,
                      kCloseId);
    m_btnClose.LoadBitmaps(res::IDB_CLOSE, res::IDB_CLOSE_PRESSED);

    // Two 55-pixel buttons and a 5-pixel gap make 115. In a client area 300 wide, x0 is 92, so OK
    // spans 92 to 147 and Cancel 152 to 207.
    const int x0 = m_rcClient.left + (m_rcClient.Width() - 115) / 2;
    const int top = static_cast<int>(m_rcClient.bottom - 28.5);
    m_btnOK.Create("", WS_CHILD | SS_BITMAP, CRect(x0, top, x0 + 55, top + 19), this, IDOK);
    m_btnOK.LoadBitmaps(res::IDB_OK, res::IDB_OK_PRESSED, 0, 0, 0, res::IDB_OK_FOCUS);
    m_btnCancel.Create("", WS_CHILD | SS_BITMAP, CRect(x0 + 60, top, x0 + 115, top + 19), this, IDCANCEL);
    m_btnCancel.LoadBitmaps(res::IDB_CANCEL, res::IDB_CANCEL_PRESSED, 0, 0, 0, res::IDB_CANCEL_FOCUS);

    // Both buttons were created without WS_VISIBLE, so these calls apply flags that may have been
    // set before the window existed.
    ShowOkButton(m_bOkVisible);
    ShowCancelButton(m_bCancelVisible);
    return TRUE;
}

// Refreshes the cached client rectangle that painting and erasing use, so it must run after a size
// change.
void CKorvaneDialog::FollowClientSize() {
    GetClientRect(&m_rcClient);
    m_rcTitle.right = m_rcClient.right - 1;
    const int o = (m_nCaptionHeight - 11) / 2;
    if (m_btnClose.m_hWnd != nullptr)
        m_btnClose.SetWindowPos(nullptr, m_rcClient.right + m_rcClient.left - o - 11, m_rcClient.top + o + 1, 0, 0,
                                SWP_NOSIZE | SWP_NOZORDER);
    Invalidate();
}

// The sender's address identifies the button. The qualified base calls bypass virtual dispatch, so
// a derived OnOK or OnCancel is not reached from here.
BOOL CKorvaneDialog::OnBitmapButton(WPARAM, CStaticBitmapButton* button) {
    if (button == nullptr) return TRUE;
    if (button == &m_btnClose) CDialog::OnCancel();
    else if (button == &m_btnOK) CDialog::OnOK();
    return TRUE;
}

LRESULT CKorvaneDialog::OnBitmapButtonMessage(WPARAM wp, LPARAM lp) {
    return OnBitmapButton(wp, reinterpret_cast<CStaticBitmapButton*>(lp));
}

// OnPaint draws the stored copy, so a caption set before the window exists still appears.
void CKorvaneDialog::SetCaption(std::string_view text) {
    if (m_hWnd != nullptr) SetWindowText(text);
    m_strCaption = std::string(text);
}

namespace {
void ShowButton(CStaticBitmapButton& button, BOOL show, CWnd* dialog) {
    if (button.m_hWnd == nullptr) return;
    button.ShowWindow(show ? SW_SHOW : SW_HIDE);
    dialog->Invalidate();
}
}  // namespace

void CKorvaneDialog::ShowCloseButton(BOOL show) {
    ShowButton(m_btnClose, show, this);
}

void CKorvaneDialog::ShowOkButton(BOOL show) {
    m_bOkVisible = show;
    ShowButton(m_btnOK, show, this);
}

void CKorvaneDialog::ShowCancelButton(BOOL show) {
    m_bCancelVisible = show;
    ShowButton(m_btnCancel, show, this);
}

void CKorvaneDialog::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    SetActiveLook(state == WA_INACTIVE ? FALSE : TRUE);
    CDialog::OnActivate(state, other, minimized);
}

void CKorvaneDialog::SetActiveLook(BOOL active) {
    // A disabled dialog, such as one behind a modal child, takes the inactive look whatever the
    // caller asked for.
    const BOOL effective = (m_hWnd != nullptr && !IsWindowEnabled()) ? FALSE : active;
    if (effective == m_bActive) return;
    m_bActive = effective;
    m_pCaptionBitmap = effective ? &m_bmpActive : &m_bmpInactive;
    m_crCaptionText = effective ? RGB(221, 240, 255) : RGB(100, 130, 153);
    if (m_hWnd != nullptr) Invalidate();
}

HBRUSH CKorvaneDialog::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    // The base runs first so that the colour and mode set below for static controls are the ones
    // that last.
    HBRUSH brush = CDialog::OnCtlColor(dc, wnd, ctlColor);
    if (ctlColor != CTLCOLOR_STATIC) return brush;
    dc->SetTextColor(RGB(2, 20, 40));
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(GetStockObject(HOLLOW_BRUSH));
}

BOOL CKorvaneDialog::OnEraseBkgnd(CDC* dc) {
    dc->FillSolidRect(&m_rcClient, m_crBack);
    return TRUE;
}

void CKorvaneDialog::OnPaint() {
    CPaintDC dc(this);
    CDC memory;
    memory.CreateCompatibleDC(&dc);
    CFont* oldFont = dc.SelectObject(&m_fontCaption);
    CBitmap* oldBitmap = memory.SelectObject(m_pCaptionBitmap);
    dc.StretchBlt(1, 1, m_rcClient.right - 2, m_nCaptionHeight, &memory, 0, 0, m_bmCaption.bmWidth,
                  m_bmCaption.bmHeight, SRCCOPY);
    CRect text = m_rcTitle;
    text.left += 3;
    // Keeps long captions clear of the close button's area.
    text.right -= 20;
    dc.SetTextColor(m_crCaptionText);
    dc.SetBkMode(TRANSPARENT);
    dc.DrawText(m_strCaption, &text, DT_VCENTER | DT_SINGLELINE);
    // The old objects go back before the memory context is deleted, since a GDI object should not
    // be deleted while selected.
    if (oldFont != nullptr) dc.SelectObject(oldFont);
    if (oldBitmap != nullptr) memory.SelectObject(oldBitmap);
    memory.DeleteDC();
}

LRESULT CKorvaneDialog::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    // Decoded for every message, but meaningful only in the mouse cases.
    const CPoint point(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
    switch (msg) {
        case WM_LBUTTONDOWN: m_Drag.Press(*this, m_rcTitle, point); break;
        case WM_MOUSEMOVE:
            // A move consumed by the drag stops here and never reaches the base class.
            if (m_Drag.Move(*this, wp, point)) return 1;
            break;
        case WM_LBUTTONUP:
            m_Drag.Release();
            ReleaseCapture();
            break;
        default: break;
    }
    return CDialog::WindowProc(msg, wp, lp);
}

}  // namespace korvane
