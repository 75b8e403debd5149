#pragma once
// The in-place edit of a file list: a one-line edit over an item that grows with its text
// (never narrower than 30 pixels nor wider than the list) and tells its list when the operator
// is done: Enter or Tab accept, Escape cancels, leaving it for another window accepts
// (message 0x601 to the list, wParam 1 accept, 0 cancel).

#include "framework/controls/Edit.h"

namespace korvane {

class CLabelEdit : public CEdit {
public:
    static constexpr UINT kEndEditMessage = 0x601;
    static constexpr int kMinWidth = 30;

    explicit CLabelEdit(int maxWidth);

    BOOL PreTranslateMessage(MSG* msg) override;
    int GetMaxWidth() const { return m_nMaxWidth; }
    BOOL IsEnding() const { return m_bEnding; }
    void SetEnding(BOOL ending) { m_bEnding = ending; }

protected:
    void OnKillFocus(CWnd* newWnd);
    void OnUpdate();

    DECLARE_MESSAGE_MAP()

private:
    int m_nMaxWidth;
    int m_nMinWidth = kMinWidth;
    bool m_bEnding = false;
};

}  // namespace korvane
