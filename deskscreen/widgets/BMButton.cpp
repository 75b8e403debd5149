/*
 * Turns mouse presses into an on/off state and shows the matching picture through the base class.
 * A press moves to a pressed state that remembers where it came from, and the release either
 * completes the change or goes back. The parent is told only when the release falls inside the
 * control; SetState and Toggle change the picture silently.
 */
#include "deskscreen/widgets/BMButton.h"

#include "deskscreen/widgets/WidgetMessages.h"
#include "framework/drawing/Bitmap.h"
#include "framework/drawing/GdiObject.h"
#include "framework/windows/InputState.h"

namespace korvane {

BEGIN_MESSAGE_MAP(CBMButton, CDoubleBufferedStatic)
    ON_WM_CREATE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CBMButton::CBMButton(int notifyId, UINT bitmap0, UINT bitmap1, UINT bitmap2, UINT bitmap3)
    : m_ids{bitmap0 & 0xFFFF, bitmap1 & 0xFFFF, bitmap2 & 0xFFFF, bitmap3 & 0xFFFF}, m_nNotifyId(notifyId) {}

CBMButton::~CBMButton() {
    for (HBITMAP& b : m_hBitmaps) {
        if (b != nullptr) DeleteObject(b);
        b = nullptr;
    }
}

int CBMButton::OnCreate(LPCREATESTRUCT cs) {
    if (CDoubleBufferedStatic::OnCreate(cs) == -1) return -1;
    // The pictures must be loaded before SetState picks one of them. The state starts at -1, so
    // the first SetState(1) isn't dropped as no change.
    for (std::size_t i = 0; i < m_hBitmaps.size(); ++i) m_hBitmaps[i] = LoadBitmap(m_ids[i]);
    SetState(1);
    return 0;
}

void CBMButton::SetState(int state) {
    if (state == m_nState) return;
    const std::size_t shown = (state >= 0 && state <= 3) ? static_cast<std::size_t>(state) : 1;
    SetBitmap(m_hBitmaps[shown]);
    m_nState = state;
}

void CBMButton::Toggle() {
    // The pressed states 2 and 3 are left alone, so a toggle can't disturb a press in progress.
    if (m_nState == 0) SetState(1);
    else if (m_nState == 1 || m_nState == -1) SetState(0);
}

void CBMButton::Press() {
    SetState(m_nState == 0 ? 2 : 3);
    // Capture brings the release here even when the mouse has left the control.
    SetCapture();
}

void CBMButton::OnLButtonDown(UINT flags, CPoint point) {
    CDoubleBufferedStatic::OnLButtonDown(flags, point);
    Press();
}

void CBMButton::OnLButtonDblClk(UINT flags, CPoint point) {
    CDoubleBufferedStatic::OnLButtonDblClk(flags, point);
    // The second press of a quick pair arrives as a double-click, so it must count as a press too.
    Press();
}

void CBMButton::OnLButtonUp(UINT flags, CPoint point) {
    CDoubleBufferedStatic::OnLButtonUp(flags, point);
    ReleaseCapture();
    CRect client;
    GetClientRect(&client);
    if (client.PtInRect(point)) {
        // State 3 was pressed from off, so it completes to on (0); state 2 completes to off (1).
        const bool on = m_nState == 3;
        SetState(on ? 0 : 1);
        if (CWnd* parent = GetParent()) parent->SendMessage(WM_BMBUTTON, static_cast<WPARAM>(m_nNotifyId), on ? 1 : 0);
    } else {
        // Released outside: 3 returns to off and 2 to on, with no message.
        SetState(m_nState == 3 ? 1 : 0);
    }
}

}  // namespace korvane
