/*
 * Runs a status dialog whose text, dots and buttons follow a busy period from start to finish.
 * ShowStatus starts or stops the timers, OnTimer drives the dots, the time-out and the delayed
 * close, and Finish ends the busy period and brings the buttons back. SetMessage keeps the text
 * even without a window, so it may be called before creation.
 */
#include "deskscreen/widgets/StatusDlg.h"

#include "deskscreen/res/DialogIds.h"
#include "framework/windows/TimerQueue.h"

namespace korvane {

BEGIN_MESSAGE_MAP(CStatusDlg, CKorvaneDialog)
    ON_WM_TIMER()
    ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CStatusDlg::CStatusDlg(CWnd* mainDialog) : CKorvaneDialog(res::IDD_STATUS, mainDialog) { ShowCloseButton(FALSE); }

BOOL CStatusDlg::CreateHidden() { return Create(res::IDD_STATUS, m_pParentWnd); }

BOOL CStatusDlg::OnInitDialog() {
    CKorvaneDialog::OnInitDialog();
    SetCaption("Status");
    // Puts up the text stored before the window existed.
    SetMessage(m_strStatus, "", 0);
    CRect ok;
    m_btnOK.GetWindowRect(&ok);
    m_btnOK.MoveWindow(m_rcClient.Width() - 71, static_cast<int>(m_rcClient.Height() - 28.5), ok.Width(), ok.Height());
    return TRUE;
}

// An empty text appends the suffix to the stored status. The dots are added only to the shown
// string, so they don't pile up.
void CStatusDlg::SetMessage(std::string_view text, std::string_view suffix, int dots) {
    if (!text.empty()) m_strStatus = std::string(text) + std::string(suffix);
    else m_strStatus += std::string(suffix);
    if (m_hWnd == nullptr) return;
    const std::string shown = m_strStatus + std::string(static_cast<std::size_t>(std::max(0, dots)), '.');
    if (CWnd* control = GetDlgItem(res::IDC_STATUS_TEXT)) {
        control->SetWindowText(shown);
        CRect r;
        control->GetWindowRect(&r);
        ScreenToClient(&r);
        InvalidateRect(&r);
    }
}

std::string CStatusDlg::ShownText() const {
    std::string text;
    if (CWnd* control = GetDlgItem(res::IDC_STATUS_TEXT)) control->GetWindowText(text);
    return text;
}

// SW_SHOW starts the time-out and the dots; SW_SHOWNORMAL shows the dialog without starting
// either. SW_HIDE stops the dots before hiding, so OnShowWindow does not mark them as held.
void CStatusDlg::ShowStatus(int command) {
    if (command == SW_SHOW) {
        CenterWindow();
        SetTimer(kTimeoutTimer, kTimeoutMs);
        SetTimer(kDotsTimer, 250);
        ShowCloseButton(FALSE);
        ShowOkButton(FALSE);
    } else if (command == SW_SHOWNORMAL) {
        CenterWindow();
        ShowCloseButton(FALSE);
        ShowOkButton(FALSE);
    } else if (command == SW_HIDE) {
        m_bDotsHeld = false;
        KillTimer(kDotsTimer);
        KillTimer(kTimeoutTimer);
    }
    ShowWindow(command);
}

void CStatusDlg::Finish(BOOL closeLater) {
    // Cleared so that a dialog finished while hidden does not start its dots again when shown.
    m_bDotsHeld = false;
    if (closeLater) SetTimer(kCloseTimer, 7000);
    KillTimer(kDotsTimer);
    KillTimer(kTimeoutTimer);
    ShowCloseButton(TRUE);
    ShowOkButton(TRUE);
}

void CStatusDlg::OnTimer(UINT_PTR id) {
    switch (id) {
        case kTimeoutTimer:
            SetMessage("", " - Timeout!", 0);
            KillTimer(kDotsTimer);
            KillTimer(kTimeoutTimer);
            Finish(FALSE);
            break;
        case kDotsTimer:
            // Cycles through 0 to 4 dots.
            s_nDots = (s_nDots + 1) % 5;
            SetMessage(m_strStatus, "", s_nDots);
            break;
        case kCloseTimer:
            ShowStatus(SW_HIDE);
            KillTimer(kCloseTimer);
            break;
        default: break;
    }
}

// Hiding with the dots still running pauses them, and the next show resumes them; the time-out
// keeps running meanwhile.
void CStatusDlg::OnShowWindow(BOOL show, UINT status) {
    CKorvaneDialog::OnShowWindow(show, status);
    if (!show && CTimerQueue::IsSet(m_hWnd, kDotsTimer)) {
        KillTimer(kDotsTimer);
        m_bDotsHeld = true;
    } else if (show && m_bDotsHeld) {
        m_bDotsHeld = false;
        SetTimer(kDotsTimer, 250);
    }
}

BOOL CStatusDlg::PreTranslateMessage(MSG* msg) {
    // Swallows Escape, which would otherwise cancel the dialog.
    if (msg->message == WM_KEYDOWN && msg->wParam == static_cast<WPARAM>(VK_ESCAPE)) return TRUE;
    return CKorvaneDialog::PreTranslateMessage(msg);
}

}  // namespace korvane
