/*
 * Sends each left press or release on to the notify window before the trackbar handles the message
 * itself.
 */
#include "deskengine/shell/FaderCtrl.h"

namespace korvane {

LRESULT CFaderCtrl::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    if ((msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP) && m_pNotifyWnd != nullptr)
        m_pNotifyWnd->SendMessage(kTouchMessage, static_cast<WPARAM>(m_nFaderIndex), msg == WM_LBUTTONDOWN ? 1 : 0);
    return CSliderCtrl::WindowProc(msg, wp, lp);
}

}  // namespace korvane
