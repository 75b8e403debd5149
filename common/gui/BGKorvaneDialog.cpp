#include "common/gui/BGKorvaneDialog.h"

#include "framework/drawing/DC.h"

namespace korvane {

BEGIN_MESSAGE_MAP(CBGKorvaneDialog, CDialog)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CBGKorvaneDialog::CBGKorvaneDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {
    m_brBackground.CreateSolidBrush(kBackColour);
}

CBGKorvaneDialog::~CBGKorvaneDialog() { m_brBackground.DeleteObject(); }

BOOL CBGKorvaneDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    return TRUE;
}

HBRUSH CBGKorvaneDialog::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    (void)CDialog::OnCtlColor(dc, wnd, ctlColor);
    dc->SetBkColor(kBackColour);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(kTextColour);
    return static_cast<HBRUSH>(m_brBackground.GetSafeHandle());
}

}  // namespace korvane
