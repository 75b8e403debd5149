#pragma once
// An up-down (spin) control: two arrows that step a position within a range (at first 100 down
// to 0: the up arrow moves towards the upper limit). A press asks the parent first with
// WM_NOTIFY UDN_DELTAPOS (NMUPDOWN: position and proposed change; a non-zero answer refuses
// the change), then moves the position, writes it into the buddy window with
// UDS_SETBUDDYINT, and reports WM_VSCROLL (WM_HSCROLL with UDS_HORZ) SB_THUMBPOSITION. Held,
// it repeats; released, it reports SB_ENDSCROLL.

#include "framework/windows/Wnd.h"

namespace korvane {

class CSpinButtonCtrl : public CWnd {
public:
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    using CWnd::Create;

    void SetRange(short lower, short upper);
    void SetRange32(int lower, int upper);
    void GetRange(int& lower, int& upper) const;
    void GetRange32(int& lower, int& upper) const;
    // The previous position.
    int SetPos(int position);
    // The position in the low word; the high word is non-zero when the buddy's text is not a
    // number.
    int GetPos() const;
    int SetPos32(int position);
    int GetPos32(BOOL* error = nullptr) const;
    CWnd* SetBuddy(CWnd* buddy);
    CWnd* GetBuddy() const;
    int SetBase(int base);
    UINT GetBase() const;
};

}  // namespace korvane
