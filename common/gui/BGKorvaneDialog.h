#pragma once
// The dialog of the screen's settings: every control gets the dialog's background, a transparent
// text background and its text colour. In the classic style (the operator's default) these are
// the suite's fixed dark colours; with the classic style turned off they are the colour scheme's
// background and foreground, and the OK, Cancel, Close and Help colour buttons wear the scheme's
// button colours while colour buttons are on. Once the dialog has set itself up it is scaled
// from its 640 x 480 design to its monitor, unless the operator chose the normal display.

#include "framework/drawing/Brush.h"
#include "framework/drawing/Font.h"
#include "framework/dialogs/Dialog.h"

namespace korvane {

class CBGKorvaneDialog : public CDialog {
public:
    static constexpr COLORREF kBackColour = RGB(49, 56, 57);
    static constexpr COLORREF kTextColour = RGB(181, 199, 214);

    CBGKorvaneDialog(UINT templateId, CWnd* parent = nullptr);
    ~CBGKorvaneDialog() override;

    BOOL OnInitDialog() override;

    COLORREF BackColour() const { return m_crBack; }
    COLORREF TextColour() const { return m_crText; }

protected:
    void DoDataExchange(CDataExchange*) override {}
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);

    DECLARE_MESSAGE_MAP()

    CBrush m_brBackground;

private:
    // After the derived dialog's own set-up: the scheme's button colours, then the scaling.
    void ApplySchemeToButtons();
    void ScaleToMonitor();

    COLORREF m_crBack = kBackColour;
    COLORREF m_crText = kTextColour;
    bool m_bClassic = true;
    CFont m_ArrangedFont;
    CFont m_GrownFont;
};

}  // namespace korvane
