#pragma once
// The front panel's fader: a trackbar that tells a window when the mouse takes hold of it and
// lets go, as a fader's touch sense would. The owner hears WM_USER + 1 with the fader's number
// and 1 (pressed) before the slider moves, then the same with 0 at the release.

#include "framework/controls/SliderCtrl.h"

namespace korvane {

class CFaderCtrl : public CSliderCtrl {
public:
    static constexpr UINT kTouchMessage = WM_USER + 1;

    // Without a notify window the fader is a plain slider.
    void SetNotify(int faderIndex, CWnd* notify) {
        m_nFaderIndex = faderIndex;
        m_pNotifyWnd = notify;
    }
    int GetFaderIndex() const { return m_nFaderIndex; }

protected:
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    CWnd* m_pNotifyWnd = nullptr;
    int m_nFaderIndex = -1;
};

}  // namespace korvane
