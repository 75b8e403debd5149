/*
 * Sets up the paint structure from the window's active session, or from its whole client area when
 * there is none.
 */
#include "framework/drawing/PaintDC.h"

#include "framework/drawing/PaintSession.h"
#include "framework/windows/Wnd.h"

namespace korvane {

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd != nullptr ? wnd->GetSafeHwnd() : nullptr) {
    AttachWindow(m_hWnd);
    m_ps.hdc = this;
    if (auto* session = detail::PaintSession::Active(m_hWnd)) {
        const QRect r = session->Region().boundingRect();
        // QRect::right() is left + width - 1, so the exclusive edges are computed from the width
        // and height.
        m_ps.rcPaint = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    } else if (wnd != nullptr && m_hWnd != nullptr) {
        wnd->GetClientRect(&m_ps.rcPaint);
        wnd->Invalidate(FALSE);
    }
}

CPaintDC::~CPaintDC() { ReleaseSurface(); }

}  // namespace korvane
