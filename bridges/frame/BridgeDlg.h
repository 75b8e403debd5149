#pragma once
// The frame every bridge program runs in: a dialog that is built hidden and off screen, holds
// the bridge's console link and its six surface ports, and can be shown as an engineering test
// panel. Any program shows or hides it with the bridge's registered message (wParam non-zero
// shows, 0 hides); its close box and Escape only broadcast the hide, so the bridge keeps running;
// only "Exit" (IDOK) ends it. At construction it ends the other programs of its kind (never
// itself), so one bridge of a kind runs at a time. The font of its template is replaced at run
// time by "Arial" at BridgeDialogFontSize, optionally rescaled to the primary monitor; changing
// that option offers a restart of the program.
//
// A bridge derives from it, gives its template, its message name, the programs it replaces and
// the registry value of its rescale option, and builds its ports in CreatePort.

#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridges/core/BridgeConsoleLink.h"
#include "bridges/core/BridgePort.h"
#include "framework/dialogs/Dialog.h"
#include "framework/dialogs/DialogTemplate.h"

namespace korvane {

class CBridgeDlg : public CDialog {
public:
    static constexpr int kPortCount = CBridgeConsoleLink::kPortCount;
    static constexpr const char* kFontFace = "Arial";
    static constexpr const char* kRestartQuestion = "Restart Required, Do Now?";

    struct Setup {
        const DialogTemplate* dialogTemplate = nullptr;
        std::string_view showHideMessage;         // the registered message's name
        std::vector<std::string> programsToEnd;   // image names ended at construction
        std::string_view rescaleValueName;        // HKCU number under the suite key; empty: no option,
                                                  // and the template's own font
        std::string_view programPath;             // what a restart starts
        int enginePort = CBridgeConsoleLink::kEnginePort;
        int screenPort = CBridgeConsoleLink::kScreenPort;
        UINT iconId = 128;
        // A popup while the link and the ports are built (none when empty), with its text.
        std::string_view popupTitle{};
        std::string_view popupText{};
        // Built hidden and minimised instead of above the screen.
        bool minimise = false;
        // The ports are built from 5 down to 0.
        bool portsDescending = false;
    };

    explicit CBridgeDlg(Setup setup, CWnd* parent = nullptr);
    // Stops the dispatch, tears the ports down in order 0 to 5, then deletes the link.
    ~CBridgeDlg() override;

    // Runs the dialog from a copy of its template whose font is kFontFace at FontSize();
    // -1 when the template is missing.
    INT_PTR DoModal() override;
    // The point size this run uses (the rescale flag and the primary monitor's height).
    int FontSize() const;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

    // wParam 0 hides, anything else shows; then the window is centred. Returns 0.
    LRESULT OnShowHide(WPARAM wp, LPARAM lp);

    bool GetRescale() const { return m_nRescale != 0; }
    UINT GetShowHideMessage() const { return m_nShowHideMessage; }
    CBridgeConsoleLink* GetConsoleLink() { return m_pConsoleLink.get(); }
    CBridgePort* GetPort(int index) const;

    // Ends every other running copy of the programs given (waits 1 ms for each): the caller is
    // never ended.
    static void EndOtherPrograms(std::span<const std::string> programs);

protected:
    // Builds surface port i on the link's sockets; null leaves the slot empty.
    virtual std::unique_ptr<CBridgePort> CreatePort(int index, CBridgeConsoleLink& link) = 0;
    // The operator changed the rescale option: store it and offer the restart (Yes restarts the
    // program, which the new copy's construction then ends us from).
    void OnRescaleChanged(bool checked);

    Setup m_Setup;

private:
    void TearDown();
    void BuildLinkAndPorts();

    int m_nRescale = 0;
    UINT m_nShowHideMessage = 0;
    HICON m_hIcon = nullptr;
    DialogTemplate m_RunTemplate{};
    std::unique_ptr<CBridgeConsoleLink> m_pConsoleLink;
    std::array<std::unique_ptr<CBridgePort>, kPortCount> m_Ports{};
};

}  // namespace korvane
