#pragma once
// A trackbar (slider). A vertical one (TBS_VERT) has its minimum at the top. What the user does
// with it is reported to the parent as WM_HSCROLL (horizontal) or WM_VSCROLL (vertical) with
// TB_LINEUP / TB_LINEDOWN / TB_PAGEUP / TB_PAGEDOWN / TB_TOP / TB_BOTTOM, TB_THUMBTRACK while
// the thumb is dragged, TB_THUMBPOSITION when it is let go, then TB_ENDTRACK; lParam is the
// slider's window.

#include "framework/windows/Wnd.h"

namespace korvane {

class CSliderCtrl : public CWnd {
public:
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    using CWnd::Create;

    void SetRange(int minimum, int maximum, BOOL redraw = FALSE);
    void SetRangeMin(int minimum, BOOL redraw = FALSE);
    void SetRangeMax(int maximum, BOOL redraw = FALSE);
    void GetRange(int& minimum, int& maximum) const;
    int GetRangeMin() const;
    int GetRangeMax() const;
    void SetPos(int position);
    int GetPos() const;
    int SetPageSize(int size);
    int GetPageSize() const;
    int SetLineSize(int size);
    int GetLineSize() const;
    void SetTicFreq(int frequency);
};

}  // namespace korvane
