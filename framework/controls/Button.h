#pragma once
// A button: push button (BS_PUSHBUTTON, BS_DEFPUSHBUTTON), owner-drawn push button
// (BS_OWNERDRAW: the parent's WM_DRAWITEM reaches DrawItem), check box and radio button
// (automatic ones change their state when clicked), or group box. A click reports BN_CLICKED
// to the parent.

#include "framework/windows/Wnd.h"

namespace korvane {

class CButton : public CWnd {
public:
    virtual BOOL Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    using CWnd::Create;

    int GetCheck() const;
    void SetCheck(int check);
    UINT GetState() const;
    void SetState(BOOL pushed);
    UINT GetButtonStyle() const;
    void SetButtonStyle(UINT style, BOOL redraw = TRUE);

    virtual void DrawItem(LPDRAWITEMSTRUCT dis);
    BOOL OnChildNotify(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;
};

}  // namespace korvane
