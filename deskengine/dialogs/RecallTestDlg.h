#pragma once
// The recall test dialog (template 132, "Recall"): starts and stops the snapshot store's recall on
// one snapshot path (a channel, a Rev/Aux strip or the monitor panel) and steps one pot's value of
// the last recall reply up or down, showing it on DeskScreen's recall page. Leaving it leaves a
// recall that is running. Modal; the front panel opens it with
//     CRecallTestDlg dialog(root, this); dialog.DoModal();

#include <memory>

#include "deskengine/shell/DialogEngineHost.h"
#include "framework/controls/ComboBox.h"
#include "framework/dialogs/Dialog.h"

namespace korvane {

class CEngineRoot;

class CRecallTestDlg : public CDialog {
public:
    static constexpr UINT IDD = 132;
    enum : int {
        IDC_POT = 1082,
        IDC_PATH = 1110,
        IDC_POT_DOWN = 1111,
        IDC_POT_UP = 1112,
        IDC_RUN = 1113,
    };
    static constexpr UINT_PTR kTimer = 0;
    static constexpr UINT kTimerMs = 250;
    static constexpr int kPots = 12;

    CRecallTestDlg(CEngineRoot* root, CWnd* parent = nullptr);
    // Tests give their own engine.
    CRecallTestDlg(DialogEngineHost* host, CWnd* parent = nullptr);
    ~CRecallTestDlg() override;

    // The snapshot path of the channel/panel entry (-1 for none).
    int PathOfEntry(int entry) const;
    void OnPathChange();
    void OnPotUp();
    void OnPotDown();

protected:
    BOOL OnInitDialog() override;
    void OnTimer(UINT_PTR id);
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void StepPot(bool up);

    std::unique_ptr<DialogEngineHost> m_pOwnedHost;
    DialogEngineHost* m_pHost;
    CComboBox m_PathList;
    CComboBox m_PotList;
    int m_nChannels = 0;
};

}  // namespace korvane
