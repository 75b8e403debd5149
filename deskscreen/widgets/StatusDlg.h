#pragma once
// The modeless "Please Wait" dialog: a status text with an animated row of dots, a time-out
// after which it offers its buttons, and an automatic close 7 s after a finish that asks for
// it. All its timers run on the suite's clock; the dots rest while the dialog is hidden.

#include <string>

#include "deskscreen/widgets/KorvaneDialog.h"

namespace korvane {

class CStatusDlg : public CKorvaneDialog {
public:
    static constexpr UINT kTimeoutTimer = 0;
    static constexpr UINT kDotsTimer = 1;
    static constexpr UINT kCloseTimer = 2;
    // How long a busy status runs before it offers its buttons.
    static constexpr UINT kTimeoutMs = 120000;

    explicit CStatusDlg(CWnd* mainDialog = nullptr);

    // Creates the hidden modeless window.
    BOOL CreateHidden();
    void SetMessage(std::string_view text, std::string_view suffix, int dots);
    void ShowStatus(int command);
    void Finish(BOOL closeLater);

    const std::string& StatusText() const { return m_strStatus; }
    std::string ShownText() const;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    void OnTimer(UINT_PTR id);
    void OnShowWindow(BOOL show, UINT status);

    DECLARE_MESSAGE_MAP()

private:
    std::string m_strStatus = "Please Wait";
    // The dots stopped while the dialog is hidden before its status ended (a load reported
    // done); they go on when it is shown again.
    bool m_bDotsHeld = false;
    // Shared by every status dialog.
    static inline int s_nDots = 0;
};

}  // namespace korvane
