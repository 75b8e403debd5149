#pragma once
// A four-picture toggle button (states 0 on, 1 off, 2 pressed from on, 3 pressed from off) that
// tells its parent WM_BMBUTTON (0xB00) with its notification id and 1 (on) or 0 (off).

#include <array>

#include "deskscreen/widgets/DoubleBufferedStatic.h"

namespace korvane {

class CBMButton : public CDoubleBufferedStatic {
public:
    CBMButton(int notifyId, UINT bitmap0, UINT bitmap1, UINT bitmap2, UINT bitmap3);
    ~CBMButton() override;

    using CDoubleBufferedStatic::Create;

    void SetState(int state);
    int GetState() const { return m_nState; }
    void Toggle();
    int NotifyId() const { return m_nNotifyId; }

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);

    DECLARE_MESSAGE_MAP()

private:
    void Press();

    std::array<HBITMAP, 4> m_hBitmaps{};
    int m_nState = -1;
    std::array<UINT, 4> m_ids;
    int m_nNotifyId;
};

}  // namespace korvane
