#pragma once
// A static control: a text (SS_LEFT, SS_CENTER, SS_RIGHT ...), a picture (SS_BITMAP, SS_ICON),
// a frame or rectangle, or owner-drawn (SS_OWNERDRAW: DrawItem). Without SS_NOTIFY the mouse
// goes through it to its parent (its own child windows still get theirs); with it, clicks report STN_CLICKED / STN_DBLCLK.
// A bitmap static takes the size of its picture unless SS_REALSIZECONTROL (the picture is then
// stretched to the control) or SS_CENTERIMAGE (centred). Its colours come from the parent's
// WM_CTLCOLORSTATIC.

#include <string_view>

#include "framework/windows/Wnd.h"

namespace korvane {

class CStatic : public CWnd {
public:
    virtual BOOL Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);
    using CWnd::Create;

    // The previous picture; the control does not own the picture it shows.
    HBITMAP SetBitmap(HBITMAP bitmap);
    HBITMAP GetBitmap() const;
    HICON SetIcon(HICON icon);
    HICON GetIcon() const;

    virtual void DrawItem(LPDRAWITEMSTRUCT dis);
    BOOL OnChildNotify(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;
};

}  // namespace korvane
