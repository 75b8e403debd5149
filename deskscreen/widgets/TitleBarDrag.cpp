/*
 * Turns a press, moves and a release of the pointer into moves of a dialog. TakeBounds has to run
 * first, since Move clamps to the rectangle it stores. Press records the pointer and the window
 * rectangle, and Move shifts that rectangle by the distance from the last held point. All of this
 * is in screen coordinates, because client coordinates travel with the dialog.
 */
#include "deskscreen/widgets/TitleBarDrag.h"

#include "framework/windows/Monitors.h"
#include "framework/windows/WinApp.h"

namespace korvane {

namespace {
constexpr int kInset = 2;
}  // namespace

void CTitleBarDrag::TakeBounds(const CWnd& dialog) {
    if (CWnd* main = AfxGetMainWnd(); main != nullptr && main != &dialog && main->GetSafeHwnd() != nullptr) {
        main->GetWindowRect(&m_rcMain);
    } else {
        RECT work{};
        SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
        m_rcMain = work;
    }
}

bool CTitleBarDrag::Press(CWnd& dialog, const CRect& band, CPoint point) {
    if (!band.PtInRect(point)) return false;
    m_bDragging = true;
    m_ptLast = point;
    dialog.ClientToScreen(&m_ptLast);
    dialog.GetWindowRect(&m_rcDragWindow);
    dialog.SetCapture();
    return true;
}

bool CTitleBarDrag::Move(CWnd& dialog, WPARAM keys, CPoint point) {
    // An exact comparison: holding Shift or Ctrl pauses the drag, and the next plain move catches
    // up from the last held point.
    if (keys != MK_LBUTTON || !m_bDragging) return false;
    CPoint cursor = point;
    dialog.ClientToScreen(&cursor);
    int dx = 0;
    // With a left bound of 100 and the cursor at 95, dx is 100 - 95 + 2 = 7, which holds the point
    // at 102.
    if (cursor.x < m_rcMain.left + kInset) dx = m_rcMain.left - cursor.x + kInset;
    else if (cursor.x > m_rcMain.right - kInset) dx = m_rcMain.right - cursor.x - kInset;
    int dy = 0;
    if (cursor.y < m_rcMain.top + kInset) dy = m_rcMain.top - cursor.y + kInset;
    else if (cursor.y > m_rcMain.bottom - kInset) dy = m_rcMain.bottom - cursor.y - kInset;
    const CPoint held(cursor.x + dx, cursor.y + dy);
    m_rcDragWindow.OffsetRect(held.x - m_ptLast.x, held.y - m_ptLast.y);
    dialog.MoveWindow(&m_rcDragWindow, TRUE);
    m_ptLast = held;
    return dx != 0 || dy != 0;
}

bool CTitleBarDrag::Release() {
    const bool was = m_bDragging;
    m_bDragging = false;
    return was;
}

}  // namespace korvane
