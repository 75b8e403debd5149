/*
 * Keeps position, range and scale in its own fields and draws the arrows itself, leaving the base
 * control to turn clicks into steps. A step comes back as a reflected notification to OnDeltaPos,
 * which clamps it and calls SetPosition; that stores the position and sends the scaled text to the
 * buddy through ShowValue. Arrow pictures are loaded in SetArrows alone, while UpdateBitmaps
 * chooses normal or dim ones from the limits after a range change, a position change that asks for
 * it, or the release of the mouse button.
 */
#include "deskscreen/widgets/KorvaneSpinButtonCtrl.h"

#include <fmt/printf.h>

#include "deskscreen/res/BitmapIds.h"
#include "framework/drawing/Bitmap.h"
#include "framework/drawing/GdiObject.h"
#include "framework/windows/InputState.h"
#include "framework/drawing/PaintDC.h"

namespace korvane {

BEGIN_MESSAGE_MAP(CKorvaneSpinButtonCtrl, CSpinButtonCtrl)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_SIZE()
    ON_WM_ENABLE()
    ON_NOTIFY_REFLECT_EX(UDN_DELTAPOS, &CKorvaneSpinButtonCtrl::OnDeltaPos)
END_MESSAGE_MAP()

CKorvaneSpinButtonCtrl::CKorvaneSpinButtonCtrl() = default;

CKorvaneSpinButtonCtrl::~CKorvaneSpinButtonCtrl() {
    if (m_hUp != nullptr) DeleteObject(m_hUp);
    if (m_hDown != nullptr) DeleteObject(m_hDown);
}

// The ids act as a cache key, so a picture is reloaded only when its id changes. The control owns
// both handles and frees the old one before replacing it. Passing the current id for one arrow
// leaves that arrow as it is.
void CKorvaneSpinButtonCtrl::SetArrows(UINT up, UINT down) {
    if (up != m_nUpId) {
        if (m_hUp != nullptr) DeleteObject(m_hUp);
        m_hUp = LoadBitmap(up);
        m_nUpId = up;
    }
    if (down != m_nDownId) {
        if (m_hDown != nullptr) DeleteObject(m_hDown);
        m_hDown = LoadBitmap(down);
        m_nDownId = down;
    }
    if (m_hWnd != nullptr) Invalidate();
}

int CKorvaneSpinButtonCtrl::OnCreate(LPCREATESTRUCT cs) {
    if (CSpinButtonCtrl::OnCreate(cs) == -1) return -1;
    m_nWidth = cs->cx;
    const bool disabled = (cs->style & WS_DISABLED) != 0;
    SetArrows(disabled ? res::IDB_SPIN_UP_DIM : res::IDB_SPIN_UP, disabled ? res::IDB_SPIN_DOWN_DIM : res::IDB_SPIN_DOWN);
    CRect client;
    GetClientRect(&client);
    // Puts back the requested width when the client area came out different after the base
    // control's own creation.
    if (client.Width() != m_nWidth) SetWindowPos(nullptr, 0, 0, m_nWidth, client.Height(), SWP_NOMOVE | SWP_NOZORDER);
    GetClientRect(&m_rcClient);
    return 0;
}

void CKorvaneSpinButtonCtrl::OnSize(UINT type, int cx, int cy) {
    CSpinButtonCtrl::OnSize(type, cx, cy);
    GetClientRect(&m_rcClient);
    m_rcUpper = m_rcClient;
    // PtInRect leaves out the bottom edge, so the shared middle row belongs to the lower arrow
    // only: at height 17 the halves are rows 0 to 7 and 8 to 16.
    m_rcUpper.bottom = m_rcClient.Height() / 2;
    m_rcLower = m_rcClient;
    m_rcLower.top = m_rcClient.Height() / 2;
}

void CKorvaneSpinButtonCtrl::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CDC memory;
    memory.CreateCompatibleDC(&dc);
    const int half = client.Height() / 2;
    if (CBitmap* up = CBitmap::FromHandle(m_hUp)) {
        CBitmap* old = memory.SelectObject(up);
        dc.StretchBlt(0, 0, client.Width(), half, &memory, 0, 0, 12, 8, SRCCOPY);
        // The picture has to leave the memory DC here, because GDI cannot delete a bitmap that is
        // still selected and SetArrows may delete this one later.
        if (old != nullptr) memory.SelectObject(old);
    }
    if (CBitmap* down = CBitmap::FromHandle(m_hDown)) {
        CBitmap* old = memory.SelectObject(down);
        dc.StretchBlt(0, half, client.Width(), half, &memory, 0, 0, 12, 8, SRCCOPY);
        if (old != nullptr) memory.SelectObject(old);
    }
    memory.DeleteDC();
}

void CKorvaneSpinButtonCtrl::UpdateBitmaps() {
    // With equal limits and the position on them, both arrows are dim.
    SetArrows(m_nPos == m_nUpper ? res::IDB_SPIN_UP_DIM : res::IDB_SPIN_UP,
              m_nPos == m_nLower ? res::IDB_SPIN_DOWN_DIM : res::IDB_SPIN_DOWN);
}

void CKorvaneSpinButtonCtrl::OnEnable(BOOL enable) {
    CSpinButtonCtrl::OnEnable(enable);
    if (enable) SetArrows(res::IDB_SPIN_UP, res::IDB_SPIN_DOWN);
    else SetArrows(res::IDB_SPIN_UP_DIM, res::IDB_SPIN_DOWN_DIM);
}

void CKorvaneSpinButtonCtrl::SetRange(int lower, int upper) {
    // UDM_SETRANGE wants the upper limit in the low word and the lower in the high word, 16 bits
    // each; the fields below keep the full values. The current position is not clamped to the new
    // range.
    SendMessage(UDM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(upper), static_cast<WORD>(lower)));
    m_nLower = lower;
    m_nUpper = upper;
    UpdateBitmaps();
}

void CKorvaneSpinButtonCtrl::SetRange32(int lower, int upper) {
    SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(lower), static_cast<LPARAM>(upper));
    m_nLower = lower;
    m_nUpper = upper;
    UpdateBitmaps();
}

void CKorvaneSpinButtonCtrl::SetScale(double scale, int decimals) {
    m_dScale = scale;
    m_nDecimals = decimals;
    // Builds the format without its percent sign, which FormatValue puts in front: 2 decimals give
    // ".2f". The buddy's text changes only at the next ShowValue.
    m_strFormat = fmt::sprintf(".%df", decimals);
}

int CKorvaneSpinButtonCtrl::SetPosition(int position, BOOL updateBitmaps) {
    const auto previous = static_cast<std::int16_t>(m_nPos);
    SendMessage(UDM_SETPOS, 0, MAKELPARAM(static_cast<WORD>(position), 0));
    // Must be stored before the two calls below, since UpdateBitmaps compares it with the limits
    // and FormatValue tests it for the infinity sign.
    m_nPos = position;
    if (updateBitmaps) UpdateBitmaps();
    ShowValue(position * m_dScale);
    return previous;
}

void CKorvaneSpinButtonCtrl::SetValue(double value) {
    SetPosition(static_cast<int>(value / m_dScale), TRUE);
    // The position was cut toward zero, so the buddy is written again with the exact value: 1.3 at
    // scale 0.5 gives position 2 and first shows 1.0, then 1.3.
    ShowValue(value);
}

void CKorvaneSpinButtonCtrl::SetBuddyWnd(CWnd* buddy) {
    m_pBuddy = buddy;
    ShowValue(m_nPos * m_dScale);
}

std::string CKorvaneSpinButtonCtrl::FormatValue(double value) const {
    // Only the lowest position has an infinity (the 2-track mixer's levels); every other value shows
    // in the display format, so no owner needs a whole-number display cut to 8 bits.
    if (m_nPos == m_nLower && m_bLowerInfinity) return "\xE2\x88\x9E";
    std::string result = m_strFormat == "d" ? fmt::sprintf("%d", static_cast<int>(value))
                                            : fmt::sprintf("%" + m_strFormat, value);
    // Zero and negative values get no added sign; 2.5 with one decimal becomes "+2.5".
    if (value > 0 && m_bPlusSign) result.insert(result.begin(), '+');
    return result;
}

void CKorvaneSpinButtonCtrl::ShowValue(double value) {
    if (m_pBuddy == nullptr || m_pBuddy->m_hWnd == nullptr) return;
    m_pBuddy->SetWindowText(FormatValue(value));
}

BOOL CKorvaneSpinButtonCtrl::OnDeltaPos(NMHDR* header, LRESULT* result) {
    const auto* updown = reinterpret_cast<NMUPDOWN*>(header);
    int next = m_nPos + updown->iDelta;
    // A step that would jump past a limit lands on it: from 3 in the range 0 to 10, a delta of -5
    // gives 0. When already at the limit, next stays outside and the step is dropped below.
    if (m_nPos > m_nLower && next < m_nLower) next = m_nLower;
    if (m_nPos < m_nUpper && next > m_nUpper) next = m_nUpper;
    if (next >= m_nLower && next <= m_nUpper) {
        // Leaving a limit brings back the arrow that was dim there, and the other arrow keeps its
        // present picture.
        if (m_nPos == m_nUpper && next < m_nUpper) SetArrows(res::IDB_SPIN_UP, m_nDownId);
        if (m_nPos == m_nLower && next > m_nLower) SetArrows(m_nUpId, res::IDB_SPIN_DOWN);
        // FALSE keeps a pressed picture in place while the button is held; the release in
        // WindowProc sets the pictures from the limits.
        SetPosition(next, FALSE);
    }
    // The control never moves its own position; the parent sees the notification as well.
    *result = 1;
    return FALSE;
}

LRESULT CKorvaneSpinButtonCtrl::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) {
        CSpinButtonCtrl::WindowProc(msg, wp, lp);
        const CPoint point(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
        if (m_rcUpper.PtInRect(point) && m_nPos < m_nUpper) SetArrows(res::IDB_SPIN_UP_PRESSED, m_nDownId);
        else if (m_rcLower.PtInRect(point) && m_nLower < m_nPos) SetArrows(m_nUpId, res::IDB_SPIN_DOWN_PRESSED);
        Invalidate();
        // Capture brings the button release here even when the mouse has left the control, so the
        // pressed picture does not stay.
        SetCapture();
        return 1;
    }
    if (msg == WM_LBUTTONUP) {
        CSpinButtonCtrl::WindowProc(msg, wp, lp);
        ReleaseCapture();
        UpdateBitmaps();
        return 1;
    }
    return CSpinButtonCtrl::WindowProc(msg, wp, lp);
}

}  // namespace korvane
