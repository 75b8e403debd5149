#pragma once
// The "Automation" dialog: what drives the console's faders (the Bravik automation engine,
// Active Faders under a DAW, or the DAW plug-in), direct audio control of the faders, and the
// plug-in's network address (through "Set New IP"). The engine reads the values at its start and
// when told. OK writes a changed automation type after a question where the change needs a
// restart; Cancel in that question writes nothing. The dialog itself closes only through OK.

#include <string>

#include "common/gui/BGKorvaneDialog.h"
#include "common/gui/ColourButton.h"
#include "framework/controls/Button.h"

namespace korvane {

class CKorAutomationSelDlg : public CBGKorvaneDialog {
public:
    static constexpr UINT IDD = 3876;
    enum Id : int {
        Bravik = 3878,
        ActiveFaders = 3879,
        Plugin = 3880,
        AddressText = 1695,
        SetAddressButton = 1456,
        DirectAudioCheck = 3884,
        OkButton = 3877,
    };
    // Automation types as stored.
    enum Type : int { kActiveFaders = 0, kBravik = 1, kPlugin = 2 };
    static constexpr const char* kCaption = "Automation";
    static constexpr const char* kQuestionCaption = "Korvane Automation";
    static constexpr UINT kQuestionIcon = 948;
    static constexpr COLORREF kButtonFace = RGB(181, 199, 214), kButtonText = RGB(49, 57, 57);
    // HKCU under the suite's key.
    static constexpr const char* kTypeValue = "AutomationType";
    static constexpr const char* kDirectValue = "DirectFaderMDAC";
    static constexpr const char* kDefaultAddress = "127.0.0.1";

    explicit CKorAutomationSelDlg(CWnd* parent = nullptr);
    ~CKorAutomationSelDlg() override;

    // What the console settings page's "Automation" button runs: the dialog, modally. Returns the
    // restart-needed flag: 1 when the software is to restart, 0 when the engine is to be told
    // (EventMessage 44).
    static int Run(CWnd* parent);

    // The question asked at OK for a change to the type, or empty when none is asked.
    static std::string QuestionFor(int selected, int stored);

    // After the run: 1 when the changes need a software restart.
    bool m_bRestartNeeded = false;
    int GetSelectedType() const { return m_nSelected; }
    int GetStoredType() const { return m_nStored; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnCancel() override {}
    void OnBravik() { m_nSelected = kBravik; }
    void OnActiveFaders() { m_nSelected = kActiveFaders; }
    void OnPlugin() { m_nSelected = kPlugin; }
    void OnDirectAudio();
    void OnSetAddress();

    DECLARE_MESSAGE_MAP()

private:
    void ShowAddress();

    int m_nStored = 0;
    int m_nSelected = 0;
    CButton m_DirectAudio;
    CColourButton m_OK;
    CColourButton m_SetAddress;
};

}  // namespace korvane
