/*
 * Fits an edit to its text on each update and reports its end to the parent, with one flag shared
 * by the key and focus handlers so that an ending begun by a key is not sent again when the focus
 * leaves.
 */
#include "deskscreen/pages/filing/LabelEdit.h"

#include <algorithm>
#include <string>

#include "framework/drawing/ClientDC.h"
#include "framework/drawing/Font.h"
#include "framework/windows/InputState.h"

namespace korvane {

BEGIN_MESSAGE_MAP(CLabelEdit, CEdit)
    ON_WM_KILLFOCUS()
    ON_CONTROL_REFLECT(EN_UPDATE, &CLabelEdit::OnUpdate)
END_MESSAGE_MAP()

CLabelEdit::CLabelEdit(int maxWidth) : m_nMaxWidth(maxWidth) { SetCursor(LoadCursor(IDC_IBEAM)); }

void CLabelEdit::OnUpdate() {
    std::string text;
    GetWindowText(text);
    CClientDC dc(this);
    CFont* old = dc.SelectObject(GetFont());
    const int w = dc.GetTextExtent(text + "aa").cx + 8;
    dc.SelectObject(old);
    CRect r;
    GetWindowRect(&r);
    GetParent()->ScreenToClient(&r);
    if (w == r.Width()) return;
    // With a limit of 100, a text needing 12 pixels gets 30 and one needing 140 gets 100.
    const int width = w > m_nMaxWidth ? m_nMaxWidth : std::max(w, m_nMinWidth);
    MoveWindow(r.left, r.top, width, r.Height());
}

BOOL CLabelEdit::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN) {
        if (msg->wParam == VK_RETURN || msg->wParam == VK_TAB) {
            m_bEnding = TRUE;
            // Posted, so the key message finishes before the parent acts on the edit.
            GetParent()->PostMessage(kEndEditMessage, 1);
            return TRUE;
        }
        if (msg->wParam == VK_ESCAPE) {
            m_bEnding = TRUE;
            GetParent()->PostMessage(kEndEditMessage, 0);
            return TRUE;
        }
    }
    return CEdit::PreTranslateMessage(msg);
}

void CLabelEdit::OnKillFocus(CWnd* newWnd) {
    CEdit::OnKillFocus(newWnd);
    if (m_bEnding || newWnd == this) return;
    CPoint cursor;
    GetCursorPos(&cursor);
    CRect r;
    GetWindowRect(&r);
    // Focus lost while the cursor is still over the edit does not count as leaving it.
    if (!PtInRect(&r, cursor)) GetParent()->SendMessage(kEndEditMessage, 1);
}

}  // namespace korvane
