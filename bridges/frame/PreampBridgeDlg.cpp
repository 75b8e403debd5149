#include "bridges/frame/PreampBridgeDlg.h"

#include "common/gui/ProgressWnd.h"
#include "common/process/ProcessControl.h"
#include "framework/drawing/Resources.h"

namespace korvane {

CPreampBridgeDlg::CPreampBridgeDlg(Setup setup, CWnd* parent)
    : CDialog(setup.dialogTemplate != nullptr ? setup.dialogTemplate->id : 0, parent), m_Setup(setup) {
    m_nShowHideMessage = RegisterWindowMessage(m_Setup.showHideMessage);
}

void CPreampBridgeDlg::EndOlderCopies(std::string_view image) {
    // Waits until they have ended: only then have they let go of the serial line and the desk
    // links this copy opens next (a 1 ms wait let a copy that took longer to die keep the line,
    // and the new one ran without it).
    KillProgram(static_cast<std::uint32_t>(kProgramKillWait.count()), std::string(image));
}

BOOL CPreampBridgeDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_hIcon = korvane::LoadIcon(m_Setup.iconId);
    if (m_hIcon != nullptr) {
        SetIcon(m_hIcon, TRUE);
        SetIcon(m_hIcon, FALSE);
    }
    if (m_Setup.popupTitle.empty()) {
        BuildLinks();
    } else {
        // The popup lives only while the links are built: its end enables the dialog again
        // whatever became of its posted close.
        CProgressWnd progress(CProgressWnd::Look::Bridge);
        progress.Create(this, m_Setup.popupTitle, TRUE);
        progress.BeginModal("Progress", TRUE);
        progress.SetText(m_Setup.popupText);
        m_bBuiltUnderPopup = progress.IsModal() && !IsWindowEnabled();
        BuildLinks();
        progress.OnCancel();
    }
    ShowWindow(SW_MINIMIZE);
    PostMessage(m_nShowHideMessage, 0, 0);
    return TRUE;
}

LRESULT CPreampBridgeDlg::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    if (m_nShowHideMessage != 0 && msg == m_nShowHideMessage) return OnShowHide(wp, lp);
    return CDialog::WindowProc(msg, wp, lp);
}

LRESULT CPreampBridgeDlg::OnShowHide(WPARAM wp, LPARAM) {
    ShowWindow(wp != 0 ? SW_SHOW : SW_HIDE);
    CenterWindow();
    return 0;
}

}  // namespace korvane
