#include "common/gui/BGKorvaneDialog.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "common/gui/ColourButton.h"
#include "common/gui/DisplayScaler.h"
#include "framework/drawing/DC.h"

namespace korvane {

BEGIN_MESSAGE_MAP(CBGKorvaneDialog, CDialog)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CBGKorvaneDialog::CBGKorvaneDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {
    // A scaler loads the scheme (once per process) as it is built.
    const CDisplayScaler scheme(nullptr);
    const ColourScheme& s = CDisplayScaler::s_ColourScheme;
    m_bClassic = s.bClassicStyle;
    if (!m_bClassic) {
        m_crBack = s.crBackground;
        m_crText = s.crForeground;
    }
    m_brBackground.CreateSolidBrush(m_crBack);
}

CBGKorvaneDialog::~CBGKorvaneDialog() { m_brBackground.DeleteObject(); }

BOOL CBGKorvaneDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    return TRUE;
}

LRESULT CBGKorvaneDialog::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    const LRESULT result = CDialog::WindowProc(msg, wp, lp);
    if (msg == WM_INITDIALOG && GetSafeHwnd() != nullptr) {
        ApplySchemeToButtons();
        ScaleToMonitor();
    }
    return result;
}

namespace {

// The scheme's kind of a dialog's button, by its command or its text: OK, Cancel, Exit (or
// Close), Help; -1 for any other button.
int ButtonKind(CWnd& button) {
    switch (button.GetDlgCtrlID()) {
        case IDOK: return CDisplayScaler::OkButton;
        case IDCANCEL: return CDisplayScaler::CancelButton;
        case IDCLOSE: return CDisplayScaler::ExitButton;
        case IDHELP: return CDisplayScaler::HelpButton;
        default: break;
    }
    std::string text;
    button.GetWindowText(text);
    std::string word;
    for (const char c : text)
        if (c != '&' && c != ' ') word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (word == "ok") return CDisplayScaler::OkButton;
    if (word == "cancel") return CDisplayScaler::CancelButton;
    if (word == "exit" || word == "close") return CDisplayScaler::ExitButton;
    if (word == "help") return CDisplayScaler::HelpButton;
    return -1;
}

}  // namespace

void CBGKorvaneDialog::ApplySchemeToButtons() {
    if (m_bClassic || !CDisplayScaler::ColourButtonsEnabled()) return;
    for (CWnd* child = GetWindow(GW_CHILD); child != nullptr; child = child->GetNextWindow()) {
        auto* button = dynamic_cast<CColourButton*>(CWnd::FromHandlePermanent(child->m_hWnd));
        if (button == nullptr) continue;
        const int kind = ButtonKind(*button);
        if (kind >= 0) button->SetColours(CDisplayScaler::GetButtonTextColour(kind), CDisplayScaler::GetButtonBackColour(kind));
    }
}

void CBGKorvaneDialog::ScaleToMonitor() {
    CDisplayScaler scaler(this);
    if (CDisplayScaler::IsNormalDisplay()) return;
    // The arrangement redraws every picture control's picture at the control's grown rectangle
    // (a picture button then redraws its other states' pictures to that size too).
    LOGFONT description{};
    CFont* font = GetFont();
    if (font == nullptr || font->GetLogFont(&description) == 0) return;
    scaler.ArrangeUnlessNormal(false, 0, &m_ArrangedFont, false, false);
    if (m_ArrangedFont.GetSafeHandle() == nullptr) return;
    // The arrangement hands every control the scaler's dialog face, which grows faster than the
    // controls do (1.8 times the vertical factor over the template's 8 points): texts fitted to
    // their controls at the designed size would overflow them. The controls get the dialog's own
    // face instead, grown by the smaller of the two factors the controls grew by, and the dialog
    // takes it too, so its colour buttons draw their text in it.
    const double factor = std::min(scaler.HorizontalScale(0, false, 640), scaler.VerticalScale(0, false, 480));
    description.lfHeight = static_cast<LONG>(description.lfHeight * factor);
    description.lfWidth = static_cast<LONG>(description.lfWidth * factor);
    m_GrownFont.DeleteObject();
    if (!m_GrownFont.CreateFontIndirect(&description)) return;
    const HGDIOBJ arranged = m_ArrangedFont.GetSafeHandle();
    for (CWnd* child = GetWindow(GW_CHILD); child != nullptr; child = child->GetNextWindow()) {
        CFont* given = child->GetFont();
        if (given != nullptr && given->m_hObject == arranged) child->SetFont(&m_GrownFont, TRUE);
    }
    SetFont(&m_GrownFont, FALSE);
}

HBRUSH CBGKorvaneDialog::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    (void)CDialog::OnCtlColor(dc, wnd, ctlColor);
    dc->SetBkColor(m_crBack);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(m_crText);
    return static_cast<HBRUSH>(m_brBackground.GetSafeHandle());
}

}  // namespace korvane
