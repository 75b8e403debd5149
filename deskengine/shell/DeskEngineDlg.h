#pragma once
// DeskEngine's main window, the engineering front panel (template 102): it owns the engine root,
// whose construction starts the engine, and waits for the engine to boot. Engineers watch the
// engine's state on it, play console controls into the engine, change link and debug settings
// and open the test and diagnostics windows. It starts hidden above the screen; the suite shows
// and hides it with "msgShowHideAssign", and Escape or the close box only hide it.
//
// The panel reaches the engine only through CFrontPanelEngine: every action that changes engine
// state runs under the engine lock, every value it shows is a copy taken under that lock, and
// the engine's display updates come as posted "AssignDlgUpdate" messages. Everything here runs
// on the GUI thread.

#include <array>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <optional>
#include <string>
#include <string_view>

#include "common/gui/ColourButton.h"
#include "deskengine/shell/ColourButtonGroup.h"
#include "deskengine/shell/FaderCtrl.h"
#include "deskengine/shell/FrontPanelEngine.h"
#include "framework/controls/ComboBox.h"
#include "framework/controls/Edit.h"
#include "framework/controls/SliderCtrl.h"
#include "framework/dialogs/Dialog.h"

namespace korvane {

class CAssignMessages;
class CEngineRoot;
class CMainAss;

class CDeskEngineDlg : public CDialog {
public:
    static constexpr UINT IDD = 102;
    static constexpr std::uint32_t kBootWaitMs = 25000;
    static constexpr std::string_view kWindowClass = "#32770";
    static constexpr std::string_view kWindowTitle = " ";
    static constexpr int kFaders = 8;
    static constexpr int kMasterFaderNumber = 1047;
    static constexpr int kFirstFaderNumber = 68;
    static constexpr std::uint32_t kFaderThrottleMs = 40;
    static constexpr std::uint32_t kResetMonitorGapMs = 3000;
    static constexpr std::array<int, kFaders> kFaderIds{1005, 1006, 1007, 1008, 1016, 1017, 1018, 1019};
    static constexpr int kMasterFaderId = 1159;
    static constexpr std::array<int, 18> kKeyIds{1011, 1076, 1012, 1093, 1013, 1099, 1084, 1100, 1095,
                                                 1074, 1096, 1102, 1097, 1103, 1098, 1104, 1014, 1105};

    // The exit code of a DeskEngine whose engine could not start or stopped on an error.
    static constexpr int kEngineFailedExitCode = 1;

    // The engine's program: builds the root in mode 1 for every non-zero "NewComputer", else 0,
    // and waits at most 25 s for the engine to boot (a boot that takes longer is reported and the
    // panel still runs). Throws EngineStartError when the engine cannot start (its thread ended
    // on an error: exit code kEngineFailedExitCode).
    explicit CDeskEngineDlg(std::stop_token stop);
    // Why the engine stopped while the panel ran, once it has (the panel's run ends then).
    std::optional<std::string> GetEngineFailure() const;
    // A panel over another engine (tests, the picture program); no root is made.
    explicit CDeskEngineDlg(CFrontPanelEngine& engine);
    ~CDeskEngineDlg() override;

    // The modal run with the template's font scaled to the primary monitor (FontPointsFor).
    INT_PTR DoModal() override;
    // The template font's point size for a primary monitor h pixels high.
    static int FontPointsFor(int h);
    // Registers template 102 with the given font size (done by DoModal; tests call it first).
    static void RegisterTemplate(int pointSize);

    CEngineRoot& GetRoot() { return *m_pRoot; }
    CFrontPanelEngine& GetEngine() { return *m_pPanelEngine; }
    CMainAss* m_pEngine = nullptr;

    // --- handlers the registered messages and the display updates reach ---
    LRESULT OnDlgUpdate(WPARAM code, LPARAM value);
    LRESULT OnShowHideAssign(WPARAM wParam, LPARAM lParam);
    LRESULT OnServiceControl(WPARAM wParam, LPARAM lParam);
    LRESULT OnToAssign(WPARAM wParam, LPARAM lParam);
    LRESULT OnFaderTouch(WPARAM number, LPARAM touched);
    void UpdateOtherButton(int path);
    // The "Diagnostics" button: engineer mode when Ctrl, Shift and F1 are held.
    void OnDiagnostics();

    // What the tests look at.
    ColourButtonGroup& GroupO() { return m_groupO; }
    ColourButtonGroup& GroupM() { return m_groupM; }
    ColourButtonGroup& GroupS() { return m_groupS; }
    ColourButtonGroup& GroupG() { return m_groupG; }
    ColourButtonGroup& GroupAutomation() { return m_groupAutomation; }
    CColourButton& Key(int i) { return m_keys.at(static_cast<std::size_t>(i)); }
    CFaderCtrl& Fader(int f) { return m_faders.at(static_cast<std::size_t>(f)); }
    CFaderCtrl& MasterFader() { return m_masterFader; }
    bool FadersLinked() const { return m_bFadersLinked; }
    int RecallValue() const { return m_nRecallValue; }
    int RecallStrip() const { return m_nRecallStrip; }
    UINT LocateTime() const { return m_nLocateTime; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnOK() override {}
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    void OnClose();
    // The About item (commands 16 to 31) opens the About box; every other command goes on.
    void OnSysCommand(UINT id, LPARAM lp);
    void OnTimer(UINT_PTR id);
    void OnVScroll(UINT code, UINT position, CWnd* scrollBar);
    void OnHScroll(UINT code, UINT position, CWnd* scrollBar);

    // Part of the panel's own buttons.
    void OnDebugWin();
    void OnKeyMap();
    void OnBootLoader();
    void OnRecallTest();
    void OnConsoleRecallTest();
    void OnExit();

    // Settings.
    void OnPretendDesk();
    void OnCalDebug();
    void OnFireWireDebug();
    void OnShowPluginChannel();
    void OnProductionTestingOn();
    void OnProductionTestingOff();
    void OnExtDebug();
    void OnTimedBackup();
    void OnGlideFrames();
    void OnTestCom();
    void OnTestComMon();
    void OnComPort();

    // Simulated console controls.
    void OnMomentaryKey(UINT id);
    void OnPli();
    void OnExtMon();
    void OnSr1();
    void OnS1();
    void OnS12();
    void OnEmSum();
    void OnLogicatorDown();
    void OnLogicatorUp();
    void OnLogicatorL1();
    void On2TSet();
    void OnMasterF();
    void OnMasterFunction(UINT id);
    void OnAutomationMaster(UINT id);
    void OnFaderSwitch(UINT id);
    void OnCurrentId();
    void OnSoloButtonIs();

    // Link timing and the console test tools.
    void OnRtsEdit();
    void OnTimeoutEdit();
    void OnWriteDelayEdit();
    void OnBlockSizeEdit();
    void OnSelLeds();
    void OnGlideLeds();
    void OnEventLeds();
    void OnTextTest();
    void OnResetMon();
    void OnFailCounts();
    void OnFaderLevels();
    void OnFaderStep();
    void OnLinkFaders();
    void OnTestGlide();
    void OnGetChType();
    void OnMixMatch();
    void OnKeep();
    void OnRecallStrip();
    void OnRecallKind();
    void OnRecallDown();
    void OnRecallUp();
    void OnRecallLoopback();
    void OnAllAut();
    void OnInternalTc();
    void OnLocateForward();
    void OnLocateBack();
    void OnLocateEdit();
    void OnAutomationRate();

    DECLARE_MESSAGE_MAP()

private:
    void Construct();
    void SendButton(int panelId, int panelType, int button, int state);
    void SetFader(int f, int level);
    void SetFaders(int level);
    void SendLedPattern(int button, int value);
    void SendRecallValue();
    void ShowFaderPosition(int f, int value);
    void ShowPathSwitch(ColourButtonGroup& group, int f, int which, int value);
    void ShowStripNames();
    void ShowExtMonKeys();
    void ApplyLinkTiming(const CFrontPanelEngine::LinkTiming& timing);
    void WriteSetting(std::string_view name, std::int32_t value, bool machine = false);
    int EditInt(int id) const;
    int ChannelBanks() const;
    void HidePanel();
    // The production-testing switch's end: asks the launcher to restart the suite.
    void RequestRestart();
    bool Confirm(const std::string& text, UINT type);

    std::stop_token m_StopToken;
    std::unique_ptr<CEngineRoot> m_pRoot;
    std::unique_ptr<CFrontPanelEngine> m_pOwnedEngine;
    CFrontPanelEngine* m_pPanelEngine = nullptr;
    std::unique_ptr<CAssignMessages> m_pAssignMessages;
    UINT m_nMsgAssignDlgUpdate = 0;
    UINT m_nMsgShowHideAssign = 0;
    UINT m_nMsgServiceControl = 0;
    UINT m_nMsgToAssign = 0;

    std::int32_t m_nRecallStrip = 0;
    ColourButtonGroup m_groupO;
    ColourButtonGroup m_groupM;
    ColourButtonGroup m_groupS;
    ColourButtonGroup m_groupG;
    ColourButtonGroup m_groupAutomation;
    std::array<CFaderCtrl, kFaders> m_faders;
    CFaderCtrl m_masterFader;
    CSliderCtrl m_recallSlider;
    bool m_bFadersLinked = true;
    std::int16_t m_nGlideTarget = 0;
    std::int32_t m_nGlideStep = 0;
    bool m_bGlideFalling = false;
    std::int32_t m_nGlideFrames = 50;
    bool m_bKeyMapShown = false;
    std::uint8_t m_nRecallValue = 128;
    UINT m_nLocateTime = 0;
    std::array<CColourButton, 18> m_keys;

    // The tools' state, for the life of the panel.
    bool m_bPliPressed = false;
    bool m_bSr1Pressed = false;
    bool m_bS1Pressed = false;
    bool m_bS12Pressed = false;
    bool m_bL1Pressed = false;
    int m_nSelLeds = 0;
    int m_nGlideLeds = 0;
    int m_nEventLeds = 0;
    bool m_bMixMatch = false;
    bool m_bAllAut = false;
    int m_nFaderStep = 0;
    bool m_bResetMonDone = false;
    std::uint32_t m_dwLastResetMon = 0;
    bool m_bFaderEventSeen = false;
    std::uint32_t m_dwLastFaderEvent = 0;
    bool m_bGlideTickSeen = false;
    std::uint32_t m_dwGlideTick = 0;
    bool m_bRecallLoopback = false;
    bool m_bBootLoaderRunning = false;
    // Set once initialisation has filled the controls: the glide edit's change reads everything
    // back, which must not run while the controls are still being filled.
    bool m_bInitDone = false;
};

}  // namespace korvane
