#pragma once
// The frame of the two preamplifier bridges (PreampLink, PreampHuiLink): a dialog without
// controls that is built minimised and hidden, builds the bridge's links in OnInitDialog (under
// the bridges' progress popup when the bridge asks for one), and shows or hides only by its
// registered message (wParam non-zero shows, 0 hides, then it is centred). Enter, Escape and the
// close command do nothing: neither bridge has an exit of its own and each runs until it is
// ended from outside. Each program ends its older copies before it builds the dialog.

#include <string>
#include <string_view>

#include "framework/dialogs/Dialog.h"
#include "framework/dialogs/DialogTemplate.h"

namespace korvane {

class CPreampBridgeDlg : public CDialog {
public:
    struct Setup {
        const DialogTemplate* dialogTemplate = nullptr;
        std::string_view showHideMessage;  // the registered message's name
        std::string_view popupTitle;       // empty: no progress popup
        std::string_view popupText;
        UINT iconId = 128;
    };

    explicit CPreampBridgeDlg(Setup setup, CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

    LRESULT OnShowHide(WPARAM wp, LPARAM lp);
    UINT GetShowHideMessage() const { return m_nShowHideMessage; }
    // Whether the popup was modal over the dialog while the links were built.
    bool WasBuiltUnderModalPopup() const { return m_bBuiltUnderPopup; }

    // Ends every other running copy of the program, never the caller, and returns once they have
    // ended (at most kProgramKillWait).
    static void EndOlderCopies(std::string_view image);

protected:
    // Builds the bridge's links and ports.
    virtual void BuildLinks() = 0;

private:
    Setup m_Setup;
    UINT m_nShowHideMessage = 0;
    HICON m_hIcon = nullptr;
    bool m_bBuiltUnderPopup = false;
};

}  // namespace korvane
