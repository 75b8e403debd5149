/*
 * Starts the engine, waits for it to boot and then runs the front panel as a modal dialog that
 * stays hidden until asked for. The constructor builds the engine root, the panel's interface to
 * the engine and the handler for the suite's messages; DoModal picks a font and opens the window;
 * OnInitDialog fills the controls. After that, clicks arrive through the message map and
 * registered messages through WindowProc. Closing the window just hides it, while OnExit or a quit
 * message ends the run.
 */
#include "deskengine/shell/DeskEngineDlg.h"

#include <fmt/format.h>

#include <cmath>

#include "common/base/SuiteVersion.h"
#include "common/names/PanelNames.h"
#include "common/names/RegisteredMessages.h"
#include "common/names/RegistryNames.h"
#include "common/names/WindowMessageNames.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/registry/RegCU.h"
#include "common/registry/RegLM.h"
#include "deskengine/engine/EngineRoot.h"
#include "deskengine/base/EngineSettings.h"
#include "deskengine/engine/MainAss.h"
#include "deskengine/engine/EngineMdacLink.h"
#include "deskengine/shell/AssignMessages.h"
#include "deskengine/shell/DeskEngineResources.h"
#include "deskengine/base/DebugTrace.h"
#include "deskengine/shell/EngineFrontPanel.h"
#include "deskengine/shell/EngineLabelTables.h"
#include "deskengine/base/EngineLog.h"
#include "deskengine/shell/FrontPanelDialogs.h"
#include "deskengine/shell/FrontPanelSettingNames.h"
#include "deskengine/shell/FrontPanelTemplate.h"
#include "deskengine/base/ProcessObjects.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/drawing/Resources.h"
#include "framework/windows/InputState.h"
#include "framework/windows/Monitors.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

// OnInitDialog adds these to combo box 1168 in this order, so the position here is the list index:
// SOLO_BUTTON is 0 and MFaderTouch is 33. Inserting a name shifts the index of those after it.
const char* const kPanelButtonNames[] = {
    "SOLO_BUTTON",   "CUT_BUTTON",   "FADER_TOUCH",      "SEL_BUTTON",     "G8T_BUTTON",      "FADER_SEL_BUTTON",
    "GLIDE_BUTTON",  "MONCUT_BUTTON", "MONSOLO_BUTTON",  "IPTRIM_BUTTON",  "CEQ_BUTTON",      "CDYN_BUTTON",
    "INS1_BUTTON",   "INS2_BUTTON",  "AUX1_BUTTON",      "AUX2_BUTTON",    "AUX3_BUTTON",     "AUX4_BUTTON",
    "AUX5_6_BUTTON", "SWAP_BUTTON",  "AUT_BUTTON",       "REV_AUX_MASTER_BUTTON", "REV_AUX_5_6_BUTTON",
    "REV_AUX_1_2_BUTTON", "REV_INS_BUTTON", "REV4_MIX_INS_BUTTON", "REV_AUX_LEFT_PRE_BUTTON", "ORD_BUTTON",
    "REV_ON_BUTTON", "FADER_AUTO_BUTTON", "FADER_NDAW_BUTTON", "FADER_A_BUTTON", "FADER_B_BUTTON", "MFaderTouch"};
static_assert(std::size(kPanelButtonNames) == 34);

// The four switches of a fader have neighbouring IDs, so one kind of switch recurs every fourth
// ID. From 1121 the row is 1121, 1125 and so on to 1153; the rows from 1121 to 1124 together fill
// 1121 to 1156, the range mapped to OnFaderSwitch.
std::array<int, ColourButtonGroup::kButtons> GroupIds(int first) {
    std::array<int, ColourButtonGroup::kButtons> ids{};
    for (int i = 0; i < ColourButtonGroup::kButtons; ++i) ids[static_cast<std::size_t>(i)] = first + 4 * i;
    return ids;
}

}  // namespace

// A range entry passes the control's ID to its handler, so one method can serve many buttons. IDs
// that do not adjoin need an entry of their own, as 1166 does beside 1114 to 1120. The suite's
// registered messages have no entry here because their numbers are known only at run time.
BEGIN_MESSAGE_MAP(CDeskEngineDlg, CDialog)
    ON_WM_CLOSE()
    ON_WM_SYSCOMMAND()
    ON_WM_TIMER()
    ON_WM_VSCROLL()
    ON_WM_HSCROLL()
    ON_MESSAGE(CFaderCtrl::kTouchMessage, &CDeskEngineDlg::OnFaderTouch)
    ON_BN_CLICKED(1001, &CDeskEngineDlg::OnDebugWin)
    ON_BN_CLICKED(1003, &CDeskEngineDlg::OnKeyMap)
    ON_BN_CLICKED(1508, &CDeskEngineDlg::OnDiagnostics)
    ON_BN_CLICKED(3, &CDeskEngineDlg::OnBootLoader)
    ON_BN_CLICKED(1085, &CDeskEngineDlg::OnRecallTest)
    ON_BN_CLICKED(1183, &CDeskEngineDlg::OnConsoleRecallTest)
    ON_BN_CLICKED(1, &CDeskEngineDlg::OnExit)
    // Settings.
    ON_BN_CLICKED(1497, &CDeskEngineDlg::OnPretendDesk)
    ON_BN_CLICKED(1500, &CDeskEngineDlg::OnCalDebug)
    ON_BN_CLICKED(1519, &CDeskEngineDlg::OnFireWireDebug)
    ON_BN_CLICKED(1501, &CDeskEngineDlg::OnShowPluginChannel)
    ON_BN_CLICKED(1504, &CDeskEngineDlg::OnProductionTestingOn)
    ON_BN_CLICKED(1505, &CDeskEngineDlg::OnProductionTestingOff)
    ON_BN_CLICKED(1194, &CDeskEngineDlg::OnExtDebug)
    ON_CBN_SELCHANGE(1081, &CDeskEngineDlg::OnTimedBackup)
    ON_EN_CHANGE(1083, &CDeskEngineDlg::OnGlideFrames)
    ON_EN_CHANGE(1092, &CDeskEngineDlg::OnTestCom)
    ON_EN_CHANGE(1050, &CDeskEngineDlg::OnTestComMon)
    ON_EN_CHANGE(1024, &CDeskEngineDlg::OnComPort)
    // Simulated console controls.
    ON_CONTROL_RANGE(BN_CLICKED, 1038, 1049, &CDeskEngineDlg::OnMomentaryKey)
    ON_CONTROL_RANGE(BN_CLICKED, 1121, 1156, &CDeskEngineDlg::OnFaderSwitch)
    ON_CONTROL_RANGE(BN_CLICKED, 1057, 1068, &CDeskEngineDlg::OnMasterFunction)
    ON_CONTROL_RANGE(BN_CLICKED, 1114, 1120, &CDeskEngineDlg::OnAutomationMaster)
    ON_CONTROL_RANGE(BN_CLICKED, 1166, 1166, &CDeskEngineDlg::OnAutomationMaster)
    ON_CONTROL_RANGE(BN_CLICKED, 1157, 1158, &CDeskEngineDlg::OnMomentaryKey)
    ON_CONTROL_RANGE(BN_CLICKED, 1011, 1015, &CDeskEngineDlg::OnMomentaryKey)
    ON_CONTROL_RANGE(BN_CLICKED, 1076, 1077, &CDeskEngineDlg::OnMomentaryKey)
    ON_CONTROL_RANGE(BN_CLICKED, 1079, 1079, &CDeskEngineDlg::OnMomentaryKey)
    ON_CONTROL_RANGE(BN_CLICKED, 1084, 1084, &CDeskEngineDlg::OnMomentaryKey)
    ON_CONTROL_RANGE(BN_CLICKED, 1093, 1093, &CDeskEngineDlg::OnMomentaryKey)
    ON_CONTROL_RANGE(BN_CLICKED, 1095, 1100, &CDeskEngineDlg::OnMomentaryKey)
    ON_CONTROL_RANGE(BN_CLICKED, 1102, 1105, &CDeskEngineDlg::OnMomentaryKey)
    ON_CONTROL_RANGE(BN_CLICKED, 1000, 1000, &CDeskEngineDlg::OnMomentaryKey)
    ON_CONTROL_RANGE(BN_CLICKED, 1020, 1021, &CDeskEngineDlg::OnMomentaryKey)
    ON_BN_CLICKED(1074, &CDeskEngineDlg::OnPli)
    ON_BN_CLICKED(1490, &CDeskEngineDlg::OnExtMon)
    ON_BN_CLICKED(1078, &CDeskEngineDlg::OnSr1)
    ON_BN_CLICKED(1052, &CDeskEngineDlg::OnS1)
    ON_BN_CLICKED(1053, &CDeskEngineDlg::OnS12)
    ON_BN_CLICKED(1491, &CDeskEngineDlg::OnEmSum)
    ON_BN_CLICKED(1070, &CDeskEngineDlg::OnLogicatorDown)
    ON_BN_CLICKED(1071, &CDeskEngineDlg::OnLogicatorUp)
    ON_BN_CLICKED(1072, &CDeskEngineDlg::OnLogicatorL1)
    ON_BN_CLICKED(1026, &CDeskEngineDlg::On2TSet)
    ON_BN_CLICKED(1056, &CDeskEngineDlg::OnMasterF)
    ON_CBN_SELCHANGE(1163, &CDeskEngineDlg::OnCurrentId)
    ON_CBN_SELCHANGE(1168, &CDeskEngineDlg::OnSoloButtonIs)
    // Link timing and the test tools.
    ON_EN_CHANGE(1025, &CDeskEngineDlg::OnRtsEdit)
    ON_EN_CHANGE(1022, &CDeskEngineDlg::OnTimeoutEdit)
    ON_EN_CHANGE(1023, &CDeskEngineDlg::OnWriteDelayEdit)
    ON_EN_CHANGE(1091, &CDeskEngineDlg::OnBlockSizeEdit)
    ON_BN_CLICKED(1162, &CDeskEngineDlg::OnSelLeds)
    ON_BN_CLICKED(1161, &CDeskEngineDlg::OnGlideLeds)
    ON_BN_CLICKED(1165, &CDeskEngineDlg::OnEventLeds)
    ON_BN_CLICKED(1010, &CDeskEngineDlg::OnTextTest)
    ON_BN_CLICKED(1080, &CDeskEngineDlg::OnResetMon)
    ON_BN_CLICKED(1199, &CDeskEngineDlg::OnFailCounts)
    ON_BN_CLICKED(1200, &CDeskEngineDlg::OnFaderLevels)
    ON_BN_CLICKED(1004, &CDeskEngineDlg::OnFaderStep)
    ON_BN_CLICKED(1009, &CDeskEngineDlg::OnLinkFaders)
    ON_BN_CLICKED(1082, &CDeskEngineDlg::OnTestGlide)
    ON_BN_CLICKED(1503, &CDeskEngineDlg::OnGetChType)
    ON_BN_CLICKED(1051, &CDeskEngineDlg::OnMixMatch)
    ON_BN_CLICKED(1069, &CDeskEngineDlg::OnKeep)
    ON_CBN_SELCHANGE(1170, &CDeskEngineDlg::OnRecallStrip)
    ON_CBN_SELCHANGE(1089, &CDeskEngineDlg::OnRecallKind)
    ON_BN_CLICKED(1086, &CDeskEngineDlg::OnRecallDown)
    ON_BN_CLICKED(1087, &CDeskEngineDlg::OnRecallUp)
    ON_BN_CLICKED(1164, &CDeskEngineDlg::OnRecallLoopback)
    ON_BN_CLICKED(1499, &CDeskEngineDlg::OnAllAut)
    ON_BN_CLICKED(1002, &CDeskEngineDlg::OnInternalTc)
    ON_BN_CLICKED(1494, &CDeskEngineDlg::OnLocateForward)
    ON_BN_CLICKED(1495, &CDeskEngineDlg::OnLocateBack)
    ON_EN_CHANGE(1094, &CDeskEngineDlg::OnLocateEdit)
    ON_CBN_SELCHANGE(1196, &CDeskEngineDlg::OnAutomationRate)
END_MESSAGE_MAP()

CDeskEngineDlg::CDeskEngineDlg(std::stop_token stop) : CDialog(IDD, nullptr), m_StopToken(stop) {
    std::uint32_t newComputer = 1;
    CLocalMachineRegistryObject().ReadDword(SuiteRegistryKey, NewComputerValueName, newComputer, 1);
    GetEngineSettings().nNewComputer = newComputer;
    // The root gets the stop token too, so one signal can reach both the engine's start and the
    // wait below.
    m_pRoot = std::make_unique<CEngineRoot>(newComputer != 0 ? 1 : 0, m_StopToken);

    platform::Clock& clock = platform::Clock::instance();
    const std::uint32_t start = clock.tickCount();
    while (!m_pRoot->IsBooted() && !m_StopToken.stop_requested() && !m_pRoot->GetEngineFailure()) {
        // The unsigned difference stays right when the tick counter wraps: from 4294967290 to 4 it
        // gives 10.
        if (clock.tickCount() - start >= kBootWaitMs) break;
        clock.sleep(platform::Clock::Millis(1));
    }
    // An engine that could not start leaves nothing to run the panel for.
    if (const std::optional<std::string> failure = m_pRoot->GetEngineFailure())
        throw EngineStartError("The engine could not start: " + *failure, kEngineFailedExitCode);
    // No box: the panel is hidden and nobody may be there to answer it; the event log says it.
    if (!m_pRoot->IsBooted() && !m_StopToken.stop_requested())
        EngineEventLog().LogError("Could Not Boot Console !!");
    m_pEngine = m_pRoot->m_pEngine.get();
    CMainAss& engine = *m_pEngine;
    const CEngineFrontPanel::State state{engine.Links(), engine.LinkTimingMessage(), engine.Automation(),
                                         engine.LocateTime()};
    // The panel interface and the message handler hold references or a plain pointer to the engine
    // that the root owns, so the root must outlive both; the destructor keeps to that order.
    m_pOwnedEngine = std::make_unique<CEngineFrontPanel>(engine.EngineLock(), engine.GetSends(), state,
                                                         [&engine] { return engine.GetParts(); });
    m_pPanelEngine = m_pOwnedEngine.get();
    m_pAssignMessages = std::make_unique<CAssignMessages>(
        m_pEngine, m_pRoot->GetMessages(), [](std::uint32_t number, std::uint32_t wParam, std::int64_t lParam) {
            ::korvane::PostMessage(HWND_BROADCAST, number, wParam, static_cast<LPARAM>(lParam));
        });
    Construct();
}

// Runs the panel on an engine interface the caller owns and must keep alive as long as the dialog.
// There is no root and no message handler here, which is why other methods test m_pRoot and
// m_pAssignMessages for null.
CDeskEngineDlg::CDeskEngineDlg(CFrontPanelEngine& engine) : CDialog(IDD, nullptr), m_pPanelEngine(&engine) {
    Construct();
}

void CDeskEngineDlg::Construct() {
    m_bKeyMapShown = false;
    m_nRecallValue = 128;
    m_groupO.Init(GroupIds(1121));
    m_groupM.Init(GroupIds(1122));
    m_groupS.Init(GroupIds(1123));
    m_groupG.Init(GroupIds(1124));
    // The order of the IDs sets each key's index in the row, so 1166 sits at index 3, between 1116
    // and 1117. The closing 0 leaves the ninth place empty, because there are eight keys.
    m_groupAutomation.Init({1114, 1115, 1116, 1166, 1117, 1118, 1119, 1120, 0});
    m_nMsgAssignDlgUpdate = RegisterWindowMessage(AssignDlgUpdateMessageName);
    // Shared through the engine settings so that code outside the dialog can use the number
    // without registering the name itself.
    GetEngineSettings().nAssignDlgUpdate = m_nMsgAssignDlgUpdate;
    m_nMsgShowHideAssign = RegisterWindowMessage(MessageName::msgShowHideAssign);
    m_nMsgServiceControl = RegisterWindowMessage(MessageName::msgServiceControl);
    m_nMsgToAssign = RegisterWindowMessage(MessageName::msgToAssign);
}

// Takes things down from the users to the used: child windows, the panel window, the two objects
// that refer to the engine, and last the root that owns it.
CDeskEngineDlg::~CDeskEngineDlg() {
    // The windows beside the panel use its engine and are its children: they go first.
    if (auto& destroy = FrontPanelDialogs::Instance().destroyWindows) destroy();
    if (m_hWnd != nullptr) DestroyWindow();
    // Cleared before the engine goes, so that quit and close messages from the bus are no longer
    // matched to a window that has been destroyed.
    GetEngineSettings().hMainWindow = 0;
    m_pAssignMessages.reset();
    m_pOwnedEngine.reset();
    m_pRoot.reset();
}

// Empty while the engine runs well, and also for a panel built on a caller's engine, which has no
// root to ask.
std::optional<std::string> CDeskEngineDlg::GetEngineFailure() const {
    return m_pRoot != nullptr ? m_pRoot->GetEngineFailure() : std::nullopt;
}

// Gives the font size for a screen height: 6 points per 480 pixels, cut down in steps on taller
// screens so the panel does not outgrow them. Both steps drop fractions: 480 gives 6; 768 gives 9,
// then 7 after the 0.85; 1080 gives 13, then 8 after the 0.65.
int CDeskEngineDlg::FontPointsFor(int h) {
    int size = h * 6 / 480;
    if (h > 480) {
        if (h > 1000)
            size = static_cast<int>(size * 0.65);
        else if (h > 700)
            size = static_cast<int>(size * 0.85);
        else if (h > 500)
            size = static_cast<int>(size * 0.9);
    }
    return size;
}

void CDeskEngineDlg::RegisterTemplate(int pointSize) { CResources::AddDialog(FrontPanelTemplate::Get(pointSize)); }

INT_PTR CDeskEngineDlg::DoModal() {
    MONITORINFO info{};
    GetMonitorInfo(MonitorFromPoint(CPoint(0, 0), MONITOR_DEFAULTTOPRIMARY), &info);
    // The template must be registered before the base class opens the dialog by its ID, and its
    // font size depends on the primary monitor, so this cannot be done earlier than the monitor
    // query.
    RegisterTemplate(FontPointsFor(info.rcMonitor.bottom - info.rcMonitor.top));
    // A signal that arrived during the engine's start ends the run here, before a window is
    // opened.
    if (m_StopToken.stop_requested()) return IDOK;
    return CDialog::DoModal();
}

void CDeskEngineDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    for (ColourButtonGroup* group : {&m_groupO, &m_groupM, &m_groupS, &m_groupG, &m_groupAutomation})
        for (int i = 0; i < ColourButtonGroup::kButtons; ++i)
            if (group->Id(i) != 0) DDX_Control(dx, group->Id(i), group->Button(i));
    for (int f = 0; f < kFaders; ++f) DDX_Control(dx, kFaderIds[static_cast<std::size_t>(f)], m_faders[static_cast<std::size_t>(f)]);
    DDX_Control(dx, kMasterFaderId, m_masterFader);
    DDX_Control(dx, 1090, m_recallSlider);
    for (std::size_t k = 0; k < kKeyIds.size(); ++k) DDX_Control(dx, kKeyIds[k], m_keys[k]);
    DDX_Text(dx, 1083, m_nGlideFrames);
    // The limits are checked when the edit box is read into the member, not when the member is
    // written to the box.
    DDV_MinMaxInt(dx, m_nGlideFrames, 1, 10000);
    DDX_Text(dx, 1094, m_nLocateTime);
}

BOOL CDeskEngineDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_nLocateTime = 0;
    CRect rect;
    GetWindowRect(&rect);
    // Puts the window just above the screen while it is being filled: a panel 600 high goes to
    // -600, with its lower edge at 0. The CenterWindow call in OnShowHideAssign brings it back.
    MoveWindow(0, -rect.Height(), rect.Width(), rect.Height(), FALSE);
    // From here on, quit and close messages posted by other programs find the panel through the
    // dispatcher set up at the program's start.
    GetEngineSettings().hMainWindow = static_cast<platform::WindowHandle>(HwndToNumber(m_hWnd));
    // An engine that ended before the window was there asked a window that did not exist yet.
    if (m_pRoot != nullptr && m_pRoot->GetEngineFailure()) m_pRoot->PostQuit();
    if (auto& create = FrontPanelDialogs::Instance().createWindows)
        create(*this, m_pRoot.get());
    else
        LogIfTracing("Front panel: no diagnostics and key-map windows");

    SetDlgItemText(1075, fmt::format("v{:2.1f} Build {}", kSuiteVersion, kSuiteBuild));
    for (CFaderCtrl& fader : m_faders) fader.SetRange(0, 4095);
    m_masterFader.SetRange(0, 4095);
    // Faders report touches to this window under consecutive numbers from kFirstFaderNumber; the
    // master has a number of its own.
    for (int f = 0; f < kFaders; ++f) m_faders[static_cast<std::size_t>(f)].SetNotify(kFirstFaderNumber + f, this);
    m_masterFader.SetNotify(kMasterFaderNumber, this);
    m_recallSlider.SetRange(21, 232);
    if (auto* rts = static_cast<CSliderCtrl*>(GetDlgItem(1027))) rts->SetRange(0, 1500);
    if (auto* delay = static_cast<CSliderCtrl*>(GetDlgItem(1029))) delay->SetRange(0, 100);
    if (auto* timeout = static_cast<CSliderCtrl*>(GetDlgItem(1028))) timeout->SetRange(0, 1000);
    SetDlgItemText(1054, "0");
    SetDlgItemText(1055, "0");

    auto* logicators = static_cast<CComboBox*>(GetDlgItem(1073));
    for (const char* item : {"1", "2", "3", "4"}) logicators->AddString(item);
    logicators->SetCurSel(0);
    for (CColourButton& key : m_keys) {
        key.SetColours(ColourButtonGroup::kBlack, ColourButtonGroup::kWhite);
        key.SetBlink(FALSE);
    }

    CRegCU user;
    int value = 0;
    user.ReadInt(SuiteRegistryKey, FrontPanelSetting::ComPort, value, 0);
    SetDlgItemText(1024, std::to_string(value));
    user.ReadInt(SuiteRegistryKey, FrontPanelSetting::TestCom, value, 15);
    SetDlgItemText(1092, std::to_string(value));
    user.ReadInt(SuiteRegistryKey, FrontPanelSetting::TestComMon, value, 13);
    SetDlgItemText(1050, std::to_string(value));
    user.ReadInt(SuiteRegistryKey, FrontPanelSetting::GlideFrame, m_nGlideFrames, 50);
    user.ReadInt(SuiteRegistryKey, FrontPanelSetting::AssServer, value, 0);
    CheckDlgButton(1108, value != 0 ? BST_CHECKED : BST_UNCHECKED);
    // The box displays the stored setting but is disabled, so it cannot be changed from the panel.
    GetDlgItem(1108)->EnableWindow(FALSE);

    auto* backup = static_cast<CComboBox*>(GetDlgItem(1081));
    // The stored setting is used directly as the list index. With OFF added first and 1 to 14
    // after it, index and item data agree: 5 selects the entry "5", whose data is 5. Changing the
    // order of the entries would change what a stored value means.
    backup->SetItemData(backup->AddString("OFF"), 0);
    for (int i = 1; i <= 14; ++i) backup->SetItemData(backup->AddString(std::to_string(i).c_str()), static_cast<DWORD_PTR>(i));
    user.ReadInt(SuiteRegistryKey, FrontPanelSetting::TimedBKSel, value, 0);
    backup->SetCurSel(value);

    auto* strips = static_cast<CComboBox*>(GetDlgItem(1170));
    // The list index identifies the strip: 0 to 15 are the channels, 16 to 19 the "Rev" strips and
    // 20 the monitor.
    for (int i = 1; i <= 16; ++i) strips->AddString(fmt::format("Chan {}", i).c_str());
    for (int i = 1; i <= 4; ++i) strips->AddString(fmt::format("Rev {}", i).c_str());
    strips->AddString("Monitor");
    static_cast<CComboBox*>(GetDlgItem(1089))->SetCurSel(0);
    static_cast<CComboBox*>(GetDlgItem(1088))->SetCurSel(0);
    // Called by hand because selecting a list entry from code sends no change notification, so the
    // handler would not run for the starting selection.
    OnRecallKind();
    m_nRecallStrip = 0;
    OnLinkFaders();

    auto* solo = static_cast<CComboBox*>(GetDlgItem(1168));
    solo->ResetContent();
    for (const char* name : kPanelButtonNames) solo->AddString(name);
    auto* rates = static_cast<CComboBox*>(GetDlgItem(1196));
    for (const std::string_view name : AutomationRateNames) rates->AddString(std::string(name).c_str());

    // Copies the members to the controls, so it has to follow the read of the glide frames from
    // the registry and the reset of the locate time.
    UpdateData(FALSE);
    // Posted, not sent, so it is handled after this method has returned and the dialog's message
    // loop is running. A direct hide here could be undone when the modal dialog shows its window.
    PostMessage(m_nMsgShowHideAssign, 0, 0);

    solo->SetCurSel(0);
    auto* bank = static_cast<CComboBox*>(GetDlgItem(1163));
    // The eight channel panels and the master section, by panel ID.
    for (int id = 0; id <= 8; ++id) bank->AddString(std::string(ChannelRangeNames[id]).c_str());
    bank->SetCurSel(8);
    // The engine is told separately, since SetCurSel does not trigger OnCurrentId. Index 8 is the
    // master section, the last of the nine entries.
    m_pPanelEngine->SetBank(8);
    m_pPanelEngine->MarkBankChanged(8);

    m_bRecallLoopback = false;
    m_pPanelEngine->SetRecallLoopback(false);
    CheckDlgButton(1164, BST_UNCHECKED);
    auto* tagChannels = static_cast<CComboBox*>(GetDlgItem(1496));
    for (int i = 1; i <= 64; ++i) tagChannels->AddString(std::to_string(i).c_str());
    // The entries start at 1 and the index at 0, so index 10 preselects "11".
    tagChannels->SetCurSel(10);

    user.ReadInt(SuiteRegistryKey, FrontPanelSetting::PretendDesk, value, 0);
    CheckDlgButton(1497, value != 0 ? BST_CHECKED : BST_UNCHECKED);
    user.ReadInt(SuiteRegistryKey, FrontPanelSetting::CalDebug, value, 0);
    CheckDlgButton(1500, value != 0 ? BST_CHECKED : BST_UNCHECKED);
    m_pPanelEngine->SetCalibrationDebug(value != 0);
    user.ReadInt(SuiteRegistryKey, FrontPanelSetting::FireWireDebug, value, 0);
    CheckDlgButton(1519, value != 0 ? BST_CHECKED : BST_UNCHECKED);
    m_pPanelEngine->SetFireWireDebug(value > 0);
    user.ReadInt(SuiteRegistryKey, FrontPanelSetting::ShowPluginChannel, value, 1);
    CheckDlgButton(1501, value != 0 ? BST_CHECKED : BST_UNCHECKED);
    AddAboutItemAndIcon(*this);
    // Set last, after the stored settings are in the controls, because writing text to an edit box
    // can itself raise the change notifications mapped above.
    m_bInitDone = true;
    return TRUE;
}

void CDeskEngineDlg::OnSysCommand(UINT id, LPARAM lp) {
    if (RunAboutBoxCommand(*this, id)) return;
    CDialog::OnSysCommand(id, lp);
}

LRESULT CDeskEngineDlg::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    // Registering a message name yields 0 on failure. Without this test, message 0 would match a
    // member left at 0 and run its handler.
    if (msg != 0) {
        if (msg == m_nMsgAssignDlgUpdate) return OnDlgUpdate(wp, lp);
        if (msg == m_nMsgShowHideAssign) return OnShowHideAssign(wp, lp);
        if (msg == m_nMsgServiceControl) return OnServiceControl(wp, lp);
        if (msg == m_nMsgToAssign) return OnToAssign(wp, lp);
    }
    return CDialog::WindowProc(msg, wp, lp);
}

// Posts code 0 to the window itself, so the hiding goes through OnShowHideAssign like a request
// from another program and takes place after the current handler has finished.
void CDeskEngineDlg::HidePanel() { PostMessage(m_nMsgShowHideAssign, 0, 0); }

// Escape arrives here. The base class would end the dialog, and with it the engine, so the panel
// is hidden instead.
void CDeskEngineDlg::OnCancel() { HidePanel(); }

void CDeskEngineDlg::OnClose() { HidePanel(); }

LRESULT CDeskEngineDlg::OnShowHideAssign(WPARAM wParam, LPARAM) {
    switch (static_cast<ShowHideAssignCode>(wParam)) {
    case ShowHideAssignCode::ToggleDebugTrace:
        OnDebugWin();
        break;
    case ShowHideAssignCode::ToggleDiagnostics:
        OnDiagnostics();
        break;
    default:
        // Any code other than the two toggles is kept in the settings and read as a yes or no: 0
        // hides the panel, another value shows it.
        GetEngineSettings().nForceDlg = static_cast<std::int32_t>(wParam);
        SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | (wParam != 0 ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
        break;
    }
    CenterWindow();
    return 0;
}

LRESULT CDeskEngineDlg::OnServiceControl(WPARAM wParam, LPARAM lParam) {
    // The handler is absent when the panel runs on a caller's engine, and the number is 0 if
    // registration failed; in both cases the message is answered with 0 and has no effect.
    if (m_pAssignMessages && m_nMsgServiceControl != 0)
        m_pAssignMessages->Handle(m_nMsgServiceControl, wParam, static_cast<std::int64_t>(lParam));
    return 0;
}

LRESULT CDeskEngineDlg::OnToAssign(WPARAM wParam, LPARAM lParam) {
    if (m_pAssignMessages && m_nMsgToAssign != 0)
        m_pAssignMessages->Handle(m_nMsgToAssign, wParam, static_cast<std::int64_t>(lParam));
    return 0;
}

void CDeskEngineDlg::OnDebugWin() {
    CDebugTrace* trace = GetDebugTrace();
    if (trace == nullptr) return;
    // The direction comes from the current state of the switch, not from a flag kept here, so the
    // button stays in step when the trace is switched elsewhere.
    if (IsDebugSwitchOn())
        trace->TurnOff();
    else
        trace->TurnOn();
}

void CDeskEngineDlg::OnKeyMap() {
    m_bKeyMapShown = !m_bKeyMapShown;
    if (auto& show = FrontPanelDialogs::Instance().showKeyMap)
        show(*this, m_bKeyMapShown);
    else
        LogIfTracing("Key Map: no key-map window");
}

void CDeskEngineDlg::OnDiagnostics() {
    // The high bit says the key is down at this moment, so Ctrl, Shift and F1 must all be held
    // while the diagnostics are opened.
    const bool engineer = (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0 && (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0 &&
                          (GetAsyncKeyState(VK_F1) & 0x8000) != 0;
    // OnDebugWin is a toggle, so it is called only while the trace is off; otherwise opening the
    // diagnostics would switch a running trace off. Engineer mode leaves the trace as it is.
    if (!IsDebugSwitchOn() && !engineer) OnDebugWin();
    if (auto& show = FrontPanelDialogs::Instance().showDiagnostics)
        show(*this, engineer);
    else
        LogIfTracing("Diagnostics: no diagnostics window");
}

void CDeskEngineDlg::OnBootLoader() {
    // The flag is up for the length of the update call, so a click handled during that time does
    // not start a second update and merely hides the panel.
    if (!m_bBootLoaderRunning) {
        m_bBootLoaderRunning = true;
        if (auto& run = FrontPanelDialogs::Instance().runFirmwareUpdate)
            run(*this);
        else
            LogIfTracing("BootLoader: no firmware update dialog");
        m_bBootLoaderRunning = false;
    }
    HidePanel();
}

// Shares its hook with OnConsoleRecallTest, which passes true to ask for the console's test; if no
// hook is set, the click does nothing.
void CDeskEngineDlg::OnRecallTest() {
    if (auto& run = FrontPanelDialogs::Instance().runRecallTest) run(*this, false);
}

void CDeskEngineDlg::OnConsoleRecallTest() {
    if (auto& run = FrontPanelDialogs::Instance().runRecallTest) run(*this, true);
}

void CDeskEngineDlg::OnExit() {
    // This is button 1, the standard OK ID that the Enter key can also trigger, so the question
    // stands between a stray key press and the end of the engine. On Yes, DoModal returns and
    // InitInstance takes the program down.
    if (AfxMessageBox("Are you sure you want to Exit the Korvane Software? Any unsaved settings will be lost!",
                      MB_YESNO) == IDYES)
        EndDialog(IDOK);
}

// True for the OK answer alone. A box with Yes and No returns IDYES, which counts as a refusal
// here, so pass a type that has an OK button.
bool CDeskEngineDlg::Confirm(const std::string& text, UINT type) { return AfxMessageBox(text, type) == IDOK; }

void CDeskEngineDlg::WriteSetting(std::string_view name, std::int32_t value, bool machine) {
    if (machine)
        CRegLM().WriteDword(SuiteRegistryKey, name, static_cast<std::uint32_t>(value));
    else
        CRegCU().WriteDword(SuiteRegistryKey, name, static_cast<std::uint32_t>(value));
}

int CDeskEngineDlg::EditInt(int id) const {
    std::string text;
    GetDlgItemText(id, text);
    try {
        // Takes the leading number and ignores what follows, so "12ab" gives 12. Empty text, text
        // without a leading number and values too large for an int throw and give 0, which callers
        // cannot tell from a typed 0.
        return std::stoi(text);
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace korvane
