#pragma once
// The windows beside DeskEngine's front panel, as the program installs them into
// FrontPanelDialogs: the diagnostics window and the key-map window, made hidden with the panel
// (its children, given its engine) and destroyed before it, and the two recall tests and the
// firmware window, run modally over the panel. Made once by the program before the panel; while it lives its
// entries are installed, and it takes the installation out again when it goes.
//
// GUI thread only, like the panel that calls it.

#include <memory>

namespace korvane {

class CDiagnostics;
class CEngineRoot;
class CKeyPad;
class CWnd;
struct FrontPanelDialogs;

class CFrontPanelWindows {
public:
    CFrontPanelWindows();
    ~CFrontPanelWindows();
    CFrontPanelWindows(const CFrontPanelWindows&) = delete;
    CFrontPanelWindows& operator=(const CFrontPanelWindows&) = delete;

    // The panel's lasting windows; null while no panel has made them.
    CDiagnostics* GetDiagnostics() const { return m_pDiagnosticsWnd.get(); }
    CKeyPad* GetKeyMap() const { return m_pKeyMapWnd.get(); }

private:
    void Install(FrontPanelDialogs& dialogs);
    void Create(CWnd& panel, CEngineRoot* root);
    void Destroy();
    void RunRecallTest(CWnd& panel, bool console);

    CEngineRoot* m_pRoot = nullptr;
    std::unique_ptr<CKeyPad> m_pKeyMapWnd;
    std::unique_ptr<CDiagnostics> m_pDiagnosticsWnd;
};

}  // namespace korvane
