#pragma once
// A dialog in the suite's fixed dark scheme: every control gets the dark background, a
// transparent text background and light text. The settings dialogs derive from it.

#include "framework/drawing/Brush.h"
#include "framework/dialogs/Dialog.h"

namespace korvane {

class CBGKorvaneDialog : public CDialog {
public:
    static constexpr COLORREF kBackColour = RGB(49, 56, 57);
    static constexpr COLORREF kTextColour = RGB(181, 199, 214);

    CBGKorvaneDialog(UINT templateId, CWnd* parent = nullptr);
    ~CBGKorvaneDialog() override;

    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange*) override {}
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);

    DECLARE_MESSAGE_MAP()

    CBrush m_brBackground;
};

}  // namespace korvane
