#pragma once
// A push or toggle button made of up to seven pictures, one per state. A click goes to the
// parent as WM_BITMAPBUTTON (0x501) with lParam the button object. A picture given to it from
// outside (STM_SETIMAGE with none of its own: a dialog's arrangement redrawing the shown picture
// at the control's grown size) sets the size of all its pictures: each state's picture is
// redrawn to it, so the button shows whole pictures in every state.

#include "deskscreen/widgets/DoubleBufferedStatic.h"

namespace korvane {

class CStaticBitmapButton : public CDoubleBufferedStatic {
public:
    enum State { Off = 0, OffPressed = 1, On = 2, OnPressed = 3, Extra = 4, Disabled = 5 };

    CStaticBitmapButton() = default;
    ~CStaticBitmapButton() override;

    // Resource ids; 0 means none, except offPressed, which is required.
    BOOL LoadBitmaps(UINT off, UINT offPressed, UINT on = 0, UINT onPressed = 0, UINT disabled = 0, UINT focus = 0);
    BOOL LoadBitmapsEx(UINT off, UINT offPressed, UINT on, UINT onPressed, UINT disabled, UINT focus, UINT extra);
    // The same from picture files; the off-pressed path is required.
    BOOL LoadBitmapsFromFiles(const char* off, const char* offPressed, const char* on, const char* onPressed,
                              const char* disabled, const char* extra);

    void SetState(int state);
    int GetState() const { return m_nState; }
    void SetCheck(BOOL on) { SetState(on ? On : Off); }
    void SetFocusLook(BOOL on);
    BOOL HasFocusLook() const { return m_bFocusLook; }
    void SetNotifyOnPress(BOOL on) { m_bNotifyOnPress = on; }
    HBITMAP StateBitmap(int state) const;

    // The button latches (on and on-pressed pictures are loaded); an owner may clear it.
    bool m_bToggle = false;

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    static bool Replace(HBITMAP& slot, UINT id);
    bool IsStatePicture(HBITMAP bitmap) const;
    // Redraws every state picture at the size of the one given and shows the current state's.
    LRESULT TakePictureSize(HBITMAP given);
    void ShowKeepingSize(HBITMAP bitmap);
    void Notify(WPARAM wp);

    HBITMAP m_hOff = nullptr;
    HBITMAP m_hOffPressed = nullptr;
    HBITMAP m_hOn = nullptr;
    HBITMAP m_hOnPressed = nullptr;
    HBITMAP m_hDisabled = nullptr;
    HBITMAP m_hFocus = nullptr;
    HBITMAP m_hExtra = nullptr;
    int m_nState = Off;
    CRect m_rcHit;
    bool m_bFocusLook = false;
    bool m_bNotifyOnPress = false;
};

// A copy of bitmap with every colour channel moved 10 % of the way to black.
HBITMAP MakeDarkenedBitmap(HBITMAP bitmap);

}  // namespace korvane
