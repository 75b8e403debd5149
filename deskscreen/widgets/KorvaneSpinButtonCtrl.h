#pragma once
// An up-down control drawn from six arrow pictures that keeps its own position and range and
// writes the scaled value, formatted, into a buddy window. The arrows dim at the limits.

#include <string>

#include "framework/controls/SpinButtonCtrl.h"

namespace korvane {

class CKorvaneSpinButtonCtrl : public CSpinButtonCtrl {
public:
    CKorvaneSpinButtonCtrl();
    ~CKorvaneSpinButtonCtrl() override;

    virtual void SetRange(int lower, int upper);
    virtual void SetRange32(int lower, int upper);
    void SetScale(double scale, int decimals);
    // Returns the previous position (16 bits).
    int SetPosition(int position, BOOL updateBitmaps = TRUE);
    void SetValue(double value);
    void SetBuddyWnd(CWnd* buddy);

    int Position() const { return m_nPos; }
    UINT UpBitmapId() const { return m_nUpId; }
    // The text the buddy gets for a value at the current position.
    std::string FormatValue(double value) const;

    bool m_bPlusSign = true;
    bool m_bLowerInfinity = false;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    int OnCreate(LPCREATESTRUCT cs);
    void OnPaint();
    void OnSize(UINT type, int cx, int cy);
    void OnEnable(BOOL enable);
    BOOL OnDeltaPos(NMHDR* header, LRESULT* result);

    DECLARE_MESSAGE_MAP()

private:
    void UpdateBitmaps();
    void SetArrows(UINT up, UINT down);
    void ShowValue(double value);

    HBITMAP m_hUp = nullptr;
    HBITMAP m_hDown = nullptr;
    UINT m_nUpId = 0;
    UINT m_nDownId = 0;
    CRect m_rcClient;
    CRect m_rcUpper;
    CRect m_rcLower;
    double m_dScale = 1.0;
    int m_nLower = 0;
    int m_nUpper = 0;
    int m_nPos = 0;
    CWnd* m_pBuddy = nullptr;
    int m_nDecimals = 0;
    std::string m_strFormat = "d";
    int m_nWidth = 0;
};

}  // namespace korvane
