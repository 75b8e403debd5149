#pragma once
// An edit control: single-line, or multi-line with ES_MULTILINE. Every change of its text,
// typed or set, reports EN_UPDATE and EN_CHANGE to the parent; focus changes report
// EN_SETFOCUS / EN_KILLFOCUS. Its colours come from the parent's WM_CTLCOLOREDIT
// (WM_CTLCOLORSTATIC while it is read-only or disabled).

#include "framework/windows/Wnd.h"

namespace korvane {

class CEdit : public CWnd {
public:
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    using CWnd::Create;

    // start 0 and end -1 select everything; start -1 removes the selection.
    void SetSel(int start, int end, BOOL noScroll = FALSE);
    void SetSel(DWORD selection, BOOL noScroll = FALSE);
    void GetSel(int& start, int& end) const;
    DWORD GetSel() const;
    void ReplaceSel(const char* text, BOOL canUndo = FALSE);
    BOOL SetReadOnly(BOOL readOnly = TRUE);
    void LimitText(int maximum = 0);
    void SetLimitText(UINT maximum) { LimitText(static_cast<int>(maximum)); }
    UINT GetLimitText() const;
    int GetLineCount() const;
    BOOL GetModify() const;
    void SetModify(BOOL modified = TRUE);
};

}  // namespace korvane
