/*
 * Connects the front panel to its secondary windows through the callbacks in the shared
 * FrontPanelDialogs table. The constructor fills the table, the panel's createWindows call builds
 * the two lasting windows and stores the engine root, and the later callbacks work on that state.
 * The recall tests and the firmware window are built afresh for each run.
 */
#include "deskengine/dialogs/FrontPanelWindows.h"

#include "deskengine/dialogs/Diagnostics.h"
#include "deskengine/dialogs/FirmwareUpdateDlg.h"
#include "deskengine/dialogs/KeyPad.h"
#include "deskengine/dialogs/RecallTestDlg.h"
#include "deskengine/dialogs/RecallTestDlgConsole.h"
#include "deskengine/base/EngineLog.h"
#include "deskengine/shell/FrontPanelDialogs.h"

namespace korvane {

CFrontPanelWindows::CFrontPanelWindows() { Install(FrontPanelDialogs::Instance()); }

CFrontPanelWindows::~CFrontPanelWindows() {
    // The callbacks capture this object, so they are taken out before the windows go. The whole
    // table returns to its defaults, not just the entries set by Install.
    FrontPanelDialogs::Instance() = FrontPanelDialogs{};
    Destroy();
}

void CFrontPanelWindows::Install(FrontPanelDialogs& dialogs) {
    dialogs.createWindows = [this](CWnd& panel, CEngineRoot* root) { Create(panel, root); };
    dialogs.destroyWindows = [this] { Destroy(); };
    dialogs.showDiagnostics = [this](CWnd&, bool engineer) {
        if (m_pDiagnosticsWnd) m_pDiagnosticsWnd->Show(engineer);
    };
    dialogs.showKeyMap = [this](CWnd&, bool shown) {
        if (m_pKeyMapWnd) m_pKeyMapWnd->ShowWindow(shown ? SW_SHOW : SW_HIDE);
    };
    dialogs.setKeyPadIndicator = [this](int indicator, int state) {
        if (m_pKeyMapWnd && indicator >= 0 && indicator < CKeyPad::kIndicators) m_pKeyMapWnd->SetIndicator(indicator, state);
    };
    dialogs.runRecallTest = [this](CWnd& panel, bool console) { RunRecallTest(panel, console); };
    // The root is read when the callback runs, so it is the one from the latest Create, or null
    // after Destroy.
    dialogs.runFirmwareUpdate = [this](CWnd& panel) { RunFirmwareUpdateDialog(m_pRoot, panel); };
}

void CFrontPanelWindows::Create(CWnd& panel, CEngineRoot* root) {
    // Destroy also clears m_pRoot, so the new root must be stored after it.
    Destroy();
    m_pRoot = root;
    m_pKeyMapWnd = std::make_unique<CKeyPad>(&panel);
    m_pKeyMapWnd->SetEngineRoot(root);
    if (!m_pKeyMapWnd->Create(CKeyPad::IDD, &panel)) {
        LogMessage("Front panel: the key-map window could not be made");
        // A window that could not be made is left null, which turns its callbacks into no-ops; the
        // other window is still tried.
        m_pKeyMapWnd.reset();
    }
    m_pDiagnosticsWnd = std::make_unique<CDiagnostics>(&panel);
    m_pDiagnosticsWnd->SetEngineRoot(root);
    if (!m_pDiagnosticsWnd->Create(CDiagnostics::IDD, &panel)) {
        LogMessage("Front panel: the diagnostics window could not be made");
        m_pDiagnosticsWnd.reset();
    }
}

void CFrontPanelWindows::Destroy() {
    m_pKeyMapWnd.reset();
    m_pDiagnosticsWnd.reset();
    m_pRoot = nullptr;
}

void CFrontPanelWindows::RunRecallTest(CWnd& panel, bool console) {
    if (console) {
        CRecallTestDlgConsole dialog(m_pRoot, &panel);
        dialog.DoModal();
    } else {
        CRecallTestDlg dialog(m_pRoot, &panel);
        dialog.DoModal();
    }
}

}  // namespace korvane
