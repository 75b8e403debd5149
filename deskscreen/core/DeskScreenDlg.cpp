/*
 * Runs the console screen's main window: it builds the pages, buttons and status pictures, starts
 * the engine and then works from one service timer. Each tick polls the keypad, watches whether
 * the engine has attached and lets the servers deliver packets, which go through the inherited
 * dispatcher before OnEngineRecord acts on them. Buttons, window messages and the recall keys meet
 * in ShowPage, which keeps m_nCurrentPage, the state most handlers consult. Boxes run their own
 * message loop, so ticks and packets can arrive beneath them, and several guards here exist for
 * that. Leaving is a sequence of its own: BeginExit records the action and arms a second timer,
 * and OnExitTimer carries the action out.
 */
#include "deskscreen/core/DeskScreenDlg.h"

#include <fmt/printf.h>

#include <chrono>
#include <exception>
#include <string>

#include "common/base/DebugOutput.h"
#include "common/base/StringConversions.h"
#include "common/names/FilingNames.h"
#include "common/names/FolderNames.h"
#include "common/names/RegistryNames.h"
#include "common/names/WindowMessageNames.h"
#include "common/process/ProcessControl.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/wire/DeskRecords.h"
#include "common/wire/EventMessage.h"
#include "common/wire/PanelListMessage.h"
#include "common/wire/StoreMessage.h"
#include "deskscreen/core/ConsoleKeypad.h"
#include "deskscreen/core/WindowsData.h"
#include "deskscreen/pages/filing/FilingWnd.h"
#include "deskscreen/pages/filing/FolderRoutines.h"
#include "deskscreen/pages/modules/2TMixerWnd.h"
#include "deskscreen/pages/modules/DAWWnd.h"
#include "deskscreen/pages/modules/DeskSetupRecord.h"
#include "deskscreen/pages/modules/EQ4BandWnd.h"
#include "deskscreen/pages/modules/KorDynModule.h"
#include "deskscreen/pages/modules/KorEqModule.h"
#include "deskscreen/pages/modules/LSKorExtMonModule.h"
#include "deskscreen/pages/modules/ORDWnd.h"
#include "deskscreen/pages/modules/Q290Wnd.h"
#include "deskscreen/pages/modules/SelRoutingWnd.h"
#include "deskscreen/pages/recall/RecallWnd.h"
#include "deskscreen/pages/settings/ConsoleSettingsWnd.h"
#include "deskscreen/pages/settings/ConverterConfiguratorTarget.h"
#include "deskscreen/pages/settings/DiagnosticsTarget.h"
#include "deskscreen/widgets/GlobalKnobsNLeds.h"
#include "deskscreen/widgets/KorvaneMessageTickBox.h"
#include "deskscreen/widgets/StatusDlg.h"
#include "deskscreen/widgets/WidgetMessages.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/drawing/Bitmap.h"
#include "framework/drawing/PaintDC.h"
#include "framework/windows/Monitors.h"
#include "framework/windows/WinApp.h"
#include "platform/process/ProcessTable.h"
#include "platform/process/Thread.h"
#include "platform/registry/RegistryStore.h"
#include "platform/system/Clock.h"
#include "platform/system/DisplayMode.h"
#include "platform/system/PowerActions.h"

namespace korvane {

namespace {

// LoadPreviousDeskSetup reads this file at start-up and CheckDeskConfiguration rewrites it after
// each panel list, so what is saved in this run is what the next start compares with.
constexpr std::string_view kDeskSetupFile = "PrevDeskSetup.dat";

// The dispatcher's view of the keypad.
class KeypadTarget : public CConsoleKeyTarget {
public:
    // Holds a plain reference, so the keypad must outlive this adapter; OnDestroy therefore
    // releases the adapter first and the keypad after it.
    explicit KeypadTarget(CConsoleKeypad& keypad) : m_Keypad(keypad) {}
    void OnConsoleKey(std::uint8_t keyCode, bool pressed) override { m_Keypad.OnConsoleKey(keyCode, pressed); }

private:
    CConsoleKeypad& m_Keypad;
};

// The dispatcher's view of the timecode window.
class TimecodeTarget : public CTimecodeWindowTarget {
public:
    explicit TimecodeTarget(CTimeCodeWindow& window) : m_Window(window) {}
    void SetSourceState(std::int32_t state) override { m_Window.SetSourceState(state); }
    int GetSourceMode() const override { return m_Window.GetSourceMode(); }
    void ShowDawText(std::string_view text) override {
        // The length passed on counts UTF-16 units after the conversion, not the bytes of the
        // incoming text.
        const std::u16string wide = AnsiToWide(text);
        m_Window.ShowDawText(wide, static_cast<int>(wide.size()));
    }
    bool GetPluginFlag() const override { return m_Window.GetPluginFlag(); }
    void SetPluginFlag(bool on) override { m_Window.SetPluginFlag(on); }

private:
    CTimeCodeWindow& m_Window;
};

// The status pictures: bitmap id and rectangle, in the order of the dialog's array.
struct StatusPlace {
    UINT bitmap;
    CRect rect;
};
// Indexed by the configurator's MADI selection: 0 shows 3455 and 1 shows 3813. RefreshStatusStrip
// hides the other one as kLinkKind[1 - madi], so this must stay a pair.
constexpr UINT kLinkKind[] = {3455, 3813};
constexpr UINT kSync[] = {3445, 3446, 3447, 3448};
constexpr UINT kRate[] = {3449, 3450, 3451, 3452, 3453, 3454};
constexpr UINT kLocked = 3456;
constexpr UINT kNotLocked = 3457;
constexpr UINT kDawActive = 3859;
constexpr UINT kGroupsEnabled = 3871;
constexpr UINT kGroupsSuspended = 3872;
// CreateStatusPictures and StatusPicture pair this table with the picture array by index. The
// first 14 entries, up to 3457, form the converter status strip that RefreshStatusStrip hides as a
// block; 3859, 3871 and 3872 come after them because they are switched by engine events instead. A
// new strip picture belongs inside that block, and the 14 must then grow with it.
const StatusPlace kStatusPlaces[] = {
    {3455, CRect(240, 1, 320, 16)},   {3813, CRect(240, 1, 320, 16)},   {3445, CRect(241, 16, 321, 31)},
    {3446, CRect(241, 16, 321, 31)},  {3447, CRect(241, 16, 321, 31)},  {3448, CRect(241, 16, 321, 31)},
    {3449, CRect(241, 30, 321, 45)},  {3450, CRect(241, 30, 321, 45)},  {3451, CRect(241, 30, 321, 45)},
    {3452, CRect(241, 30, 321, 45)},  {3453, CRect(241, 30, 321, 45)},  {3454, CRect(241, 30, 321, 45)},
    {3456, CRect(241, 44, 321, 59)},  {3457, CRect(241, 44, 321, 59)},  {3859, CRect(241, 1, 321, 21)},
    {3871, CRect(1, 1, 111, 121)},    {3872, CRect(1, 1, 111, 121)},
};

// The registered messages' numbers, from the suite's table at start-up.
UINT g_msgTimecode = 0;
// Both numbers stay 0 until OnInitDialog registers the names, which it does before it starts any
// server.
UINT g_msgFromBravik = 0;

constexpr COLORREF kBoxText = 0xFFFFFF;
// A COLORREF keeps blue in its high byte, so 0xA27842 is red 66, green 120, blue 162.
constexpr COLORREF kBoxBack = 0xA27842;
constexpr UINT kNoticeIcon = 944;
constexpr UINT kErrorIcon = 946;
constexpr UINT kResolutionIcon = 947;
constexpr UINT kAsWasIcon = 948;
constexpr const char* kAsWasUnconfirmedText =
    "DeskEngine has not confirmed that the 'As Was' Snapshot is stored.\r\nExit without it?";
constexpr const char* kSaveUnconfirmedText =
    "DeskEngine has not confirmed that the mix setup is saved: the last changes may be lost.\r\nExit without them?";
constexpr UINT kTopmost = MB_SETFOREGROUND | MB_TOPMOST;
// The display mode the console screen is laid out for.
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

constexpr std::string_view kDeskLcd = "DeskLcd.exe";
// The legacy automation front end's folder on the system drive (C here).
constexpr std::string_view kLegacyAutomationFolder = "C:\\Bravik\\";

// customButtons holds the captions separated by a line break; the first one answers as IDCUSTOM1.
// Callers that want a box to answer itself pass a number of seconds, the others leave the 0.
MessageBoxParams BoxParams(UINT icon, int timeoutSeconds = 0, std::string customButtons = {}) {
    MessageBoxParams params;
    params.iconId = icon;
    params.timeoutSeconds = timeoutSeconds;
    params.customButtons = std::move(customButtons);
    params.useColours = true;
    params.textColour = kBoxText;
    params.backColour = kBoxBack;
    return params;
}

// DeskEngine's full path in the program folder; programs always start by their full path.
std::string DeskEnginePath() { return std::string(ProgramFolder) + "DeskEngine.exe"; }

}  // namespace

BEGIN_MESSAGE_MAP(CDeskScreenDlg, CDialog)
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
    ON_WM_LBUTTONDBLCLK()
    ON_MESSAGE(WM_STATUS_CODE, &CDeskScreenDlg::OnStatusCode)
    ON_MESSAGE(WM_BITMAPBUTTON, &CDeskScreenDlg::OnBitmapButton)
    ON_MESSAGE(WM_PAGE_SELECT, &CDeskScreenDlg::OnPageSelect)
    ON_MESSAGE(WM_ENABLE_PAGE_BUTTONS, &CDeskScreenDlg::OnEnablePageButtons)
    ON_MESSAGE(WM_RECALL_MODE, &CDeskScreenDlg::OnRecallMode)
    ON_MESSAGE(WM_RECALL_AUTO_START, &CDeskScreenDlg::OnRecallAutoStart)
    ON_MESSAGE(WM_RECALL_REMEMBER, &CDeskScreenDlg::OnRecallRemember)
    ON_MESSAGE(WM_RECALL_IGNORE_FAILURES, &CDeskScreenDlg::OnRecallIgnoreFailures)
    ON_REGISTERED_MESSAGE(g_msgTimecode, &CDeskScreenDlg::OnTimecodeMessage)
    ON_REGISTERED_MESSAGE(g_msgFromBravik, &CDeskScreenDlg::OnFromBravik)
END_MESSAGE_MAP()

CDeskScreenDlg::CDeskScreenDlg(CWnd* parent) : CDialog(IDD, parent), m_pServers(std::make_unique<CScreenServers>()) {
    m_Pages.pPanelMap = &m_PanelMap;
    m_pMainWindow = this;
    // Runs while the dialog object is made, so the secondary display is looked after before the
    // main window exists.
    EnsureDeskLcd();
    if (m_Pages.pRecall) {
        m_Pages.pRecall->SetAutoStart(0);
        m_Pages.pRecall->SetRememberChoice(0);
    }
}

void CDeskScreenDlg::SetPages(const CScreenPages& pages) {
    // Replaces the whole set, including the keypad and timecode pointers that OnInitDialog fills
    // in, so it has to be called before the dialog is run. The panel table belongs to this dialog
    // and its address is put back right after the copy.
    m_Pages = pages;
    m_Pages.pPanelMap = &m_PanelMap;
    // With the remembered choice at 0, the first snapshot loaded in a session asks whether recall
    // should start; see OnSnapshotLoaded.
    if (m_Pages.pRecall) {
        m_Pages.pRecall->SetAutoStart(0);
        m_Pages.pRecall->SetRememberChoice(0);
    }
}

CDeskScreenDlg::~CDeskScreenDlg() {
    // The start thread writes to m_nEngineStart in this object, and destroying a std::thread that
    // is still joinable ends the program, so the destructor waits for it.
    if (m_EngineStart.joinable()) m_EngineStart.join();
}

void CDeskScreenDlg::EnsureDeskLcd() {
    // A copy that already runs is kept as it is; only an absent one is started.
    if (FindProcessByName(kDeskLcd, 0)) return;
    // A missing DeskLcd is said once; nothing else depends on it.
    if (RestartProgramFromPath(kDeskLcd, true, false) != ProgramStart::Started)
        m_Log.LogWarning("DeskLcd is not installed in the program folder: the secondary display shows no logo");
}

BOOL CDeskScreenDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Both checks may put up a box and wait for the operator. They come before the servers and the
    // engine are started, so no packet can arrive beneath these boxes.
    CheckProductionTesting();
    CheckScreenResolution();

    g_msgTimecode = RegisterWindowMessage(MessageName::TimecodeMessage);
    g_msgFromBravik = RegisterWindowMessage(MessageName::FROMBravikMessage);

    // The keypad on the engine's link, the panel table, then the servers: 5502, 5510, 5501.
    m_pKeypad = std::make_unique<CConsoleKeypad>(ConsoleSink());
    // The dispatcher reaches the keypad through m_Pages, so the adapter is entered there before
    // the servers that bring key messages are started.
    m_pKeypadTarget = std::make_unique<KeypadTarget>(*m_pKeypad);
    m_Pages.pKeypad = m_pKeypadTarget.get();
    // The table is emptied before the servers start, so a panel list from the engine is written
    // into a table in a known state.
    ResetPanelTable(m_PanelMap);
    m_pServers->StartMainServers();

    m_TimecodeWindow.Create(CRect(0, 0, 360, 96), this, 1034);
    m_TimecodeWindow.SetConsoleSocket(ConsoleSink());
    m_pTimecodeTarget = std::make_unique<TimecodeTarget>(m_TimecodeWindow);
    m_Pages.pTimecodeWindow = m_pTimecodeTarget.get();

    CreatePageButtons();
    m_ButtonBar.Create("", WS_CHILD | SS_BITMAP, CRect(1, 452, 639, 479), this, 1023);
    // The dialog keeps the handles it loads here and for the background, and OnDestroy deletes
    // them.
    m_hBarBitmap = LoadBitmap(136);
    m_ButtonBar.SetBitmap(m_hBarBitmap);
    // Position and size are left alone and only the stacking order changes: the bar fills the
    // strip from y 452 to 479 in which the page buttons lie, and must be behind them.
    m_ButtonBar.SetWindowPos(&CWnd::wndBottom, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    CreatePages();
    CreateStatusPictures();

    m_pStatusDlg = std::make_unique<CStatusDlg>(this);
    m_pStatusDlg->CreateHidden();
    // The dispatcher's base class has a status dialog pointer of its own. It is given the same
    // dialog, so both report in one window while the unique_ptr here remains the owner.
    CDlgPacketDataProcessing::m_pStatusDlg = m_pStatusDlg.get();

    // The monitor-select port 5503, then the pages are ready.
    m_pServers->StartMonitorServer();
    // Until this is set, ShowPage records and reports a page number but touches no window.
    m_bPagesReady = true;

    CCurrentUserRegistryObject user;
    int consoleType = 0;
    user.ReadInt(SuiteRegistryKey, ConsoleTypeSettingsValueName, consoleType, 0);
    m_Background.Create("", WS_CHILD | SS_BITMAP, CRect(0, 0, 640, 480), this, 1022);
    m_hBackgroundBitmap = LoadBitmap(consoleType == 1 ? 992 : 897);
    m_Background.SetBitmap(m_hBackgroundBitmap);
    // Sent to the bottom after the button bar, so this 640 x 480 picture ends up behind the bar
    // and the page buttons as well.
    m_Background.SetWindowPos(&CWnd::wndBottom, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    MoveWindow(0, 0, 640, 480);
    // The first tick comes as soon as messages are dispatched again, which can be before this
    // method returns, because the box in CheckSettingsStore dispatches them.
    SetTimer(kServiceTimer, kServiceTimerMs, nullptr);

    m_TimecodeWindow.SetLayout(false, 320, 1, 639, 82);
    m_ButtonBar.ShowWindow(SW_SHOW);
    m_Background.ShowWindow(SW_SHOW);
    if (CStaticBitmapButton* recall = PageButton(kRecallButton)) {
        recall->EnableWindow(TRUE);
        recall->ShowWindow(SW_SHOW);
    }
    if (m_Pages.pRouting) m_Pages.pRouting->SetNumberOfChannels(0);
    if (m_Pages.pRecall) m_Pages.pRecall->SetNumberOfChannels(0);

    m_nConfigurationChanged = 0;
    m_nPreviousSetupLoaded = 0;

    // Returns at once: the engine is started on a thread of its own, and WatchAttach follows the
    // result from the service timer.
    AttachToConsole();
    m_pCurrentDeskSetup = std::make_unique<DeskSetupRecord>();
    m_pCurrentDeskSetup->Init();
    LoadPreviousDeskSetup();
    MoveOldFolders();
    // Comes last because its box lets ticks through. A panel list handled beneath it is compared
    // with the previous desk setup, which must be loaded by then.
    CheckSettingsStore();
    return TRUE;
}

// ---------------------------------------------------------------- older folders

void CDeskScreenDlg::MoveOldFolders() {
    // The destinations come from the filing page's state, so without that page, or without its
    // state, nothing is moved.
    const FilingState* state = m_Pages.pFiling != nullptr ? m_Pages.pFiling->GetFilingState() : nullptr;
    if (state == nullptr) return;
    const std::string program(ProgramFolder);
    const std::pair<std::string, std::string> moves[] = {
        {program + std::string(GeneralStoresFolderName) + "\\", state->strStoreFolder},
        {program + std::string(ClientsFolderName) + "\\",
         state->strPassesFolder + std::string(ClientsFolderName) + "\\"},
    };
    // An older folder goes only once its whole tree was copied and checked; otherwise it stays
    // and the log says what was left.
    for (const auto& [from, to] : moves)
        for (const std::string& failure : MoveOldFolder(from, to))
            m_Log.LogWarning("The older folder " + from + " stays where it is: " + failure);
}

// ---------------------------------------------------------------- the desk setup

bool CDeskScreenDlg::LoadPreviousDeskSetup() {
    m_pPreviousDeskSetup = std::make_unique<DeskSetupRecord>();
    m_pPreviousDeskSetup->Init();
    // When the file is absent or cannot be read the flag stays 0, and CheckDeskConfiguration then
    // announces no change. A first start is therefore quiet and simply writes the file.
    m_nPreviousSetupLoaded =
        LoadDeskSetup(*m_pPreviousDeskSetup, std::string(ProgramFolder) + std::string(kDeskSetupFile)) ? 1 : 0;
    return m_nPreviousSetupLoaded != 0;
}

// Runs for each panel list. The comparison is with the setup loaded at start-up, which is not
// replaced during the run, and a change once found stays marked here even if a later list matches
// again.
void CDeskScreenDlg::CheckDeskConfiguration(const CConsolePanelMap& panelTable) {
    if (!m_pCurrentDeskSetup) m_pCurrentDeskSetup = std::make_unique<DeskSetupRecord>();
    m_pCurrentDeskSetup->Fill(panelTable);
    if (m_nPreviousSetupLoaded != 0 && m_pPreviousDeskSetup &&
        DeskSetupChanged(*m_pPreviousDeskSetup, *m_pCurrentDeskSetup)) {
        m_nConfigurationChanged = 1;
        const MessageBoxParams params = BoxParams(kNoticeIcon);
        XMessageBox(m_hWnd, "Please note: Your desk's configuration has changed.", "Desk Configuration Changed",
                    kTopmost, &params);
        Invalidate();
    }
    // Written whether or not something changed, but only after the notice has been closed, since
    // the box above holds this method until it is answered.
    if (!m_pCurrentDeskSetup->Save(panelTable, ProgramFolder, kDeskSetupFile))
        m_Log.LogWarning("The desk setup could not be written to " + std::string(ProgramFolder) +
                         std::string(kDeskSetupFile));
}

int CDeskScreenDlg::ShowDiagnostics() {
    // DoModal dispatches messages, so a panel list or a button press can lead back here while the
    // diagnostics are open. That second call returns 0 and opens nothing.
    static bool showing = false;
    if (showing) return 0;
    if (m_pDiagnostics == nullptr) {
        m_Log.LogInformation("The system diagnostics are not available on this system");
        return 1;
    }
    showing = true;
    // The previous setup is handed over only after a change was found, so the diagnostics can then
    // set the old desk against the present one; otherwise they get the panel table alone.
    if (m_nConfigurationChanged != 0 && m_pPreviousDeskSetup)
        m_pDiagnostics->SetPanelTableAndDeskSetup(m_PanelMap, *m_pPreviousDeskSetup);
    else
        m_pDiagnostics->SetPanelTable(m_PanelMap);
    m_pDiagnostics->DoModal();
    showing = false;
    return 1;
}

// ---------------------------------------------------------------- pages

void CDeskScreenDlg::CreatePageButtons() {
    struct Faces {
        UINT off, offPressed, on, onPressed, disabled;
    };
    CCurrentUserRegistryObject user;
    std::uint8_t type = 255;
    user.ReadByte(SuiteRegistryKey, "AutomationType", type, 255);
    // Only a stored 0 gives type 0. An absent value reads as 255 and, like 1 or 2, becomes type 1,
    // which selects faces 170 and 171 in place of 3881 and 3882.
    m_nAutomationType = type == 0 ? 0 : 1;
    // Row i belongs to kPageButtonIds[i], so a button added or moved in one list has to be added
    // or moved in the other.
    const Faces faces[] = {
        {174, 175, 176, 173, 355},     {166, 167, 168, 165, 353},     {3171, 3172, 3173, 3174, 3175},
        {3126, 3125, 3128, 3127, 3124}, {157, 158, 159, 156, 351},     {162, 163, 164, 161, 352},
        {185, 186, 187, 188, 350},     {178, 179, 180, 177, 356},     {700, 699, 702, 701, 698},
        {m_nAutomationType == 1 ? 170u : 3881u, m_nAutomationType == 1 ? 171u : 3882u, 172, 169, 354},
        {785, 786, 787, 784, 788},     {667, 668, 0, 0, 669},
    };
    for (std::size_t i = 0; i < kPageButtonIds.size(); ++i) {
        const int id = kPageButtonIds[i];
        // Buttons are 52 wide with one pixel between them. The twelfth, i = 11, starts at 2 + 583
        // = 585 and ends at 637, still inside the bar's right edge at 639.
        const int x = 2 + 53 * static_cast<int>(i);
        // The automation and recall buttons start hidden; the automation button stays disabled
        // until the engine reports automation.
        const bool hidden = id == kAutomationButton || id == kRecallButton;
        CStaticBitmapButton& button = m_PageButtons[i];
        button.Create("", WS_CHILD | SS_BITMAP | (hidden ? 0 : WS_VISIBLE), CRect(x, 453, x + 52, 476), this,
                      static_cast<UINT>(id));
        const Faces& f = faces[i];
        button.LoadBitmaps(f.off, f.offPressed, f.on, f.onPressed, f.disabled);
        // These two start an action instead of standing for a page, so they do not keep a pressed
        // state. OnBitmapButton likewise leaves the page buttons' faces alone for them.
        if (id == kAutomationButton || id == kDiagnosticsButton) button.m_bToggle = FALSE;
        if (id == kAutomationButton) {
            // Visible from the start but in its disabled face; event 1 in OnEngineEvent enables it
            // once either automation byte is non-zero.
            button.EnableWindow(FALSE);
            button.ShowWindow(SW_SHOW);
        }
    }
}

void CDeskScreenDlg::CreatePages() {
    CLocalMachineRegistryObject machine;
    std::uint32_t dawType = 0;
    machine.ReadDword(SuiteRegistryKey, "DAWType", dawType, 0);
    // Types 1 and 2 get the tall DAW page, from y 83 and 370 high. Other types, and an absent
    // value, get the 161 high one that starts at y 292.
    const bool fullDaw = dawType == 1 || dawType == 2;
    struct Place {
        CScreenPage* page;
        UINT id;
        CRect rect;
    };
    // The rectangles overlap, so the pages are created without WS_VISIBLE and ShowPageWindow
    // brings up what is needed. The recall page starts at y 0 and covers the place of the timecode
    // window, which is why page 9 switches that window as well.
    const Place places[] = {
        {m_Pages.pFiling, 1024, CRect(0, 97, 640, 453)},
        {m_Pages.pSettings, 1043, CRect(0, 97, 640, 453)},
        {m_Pages.pEqModule, 2035, CRect(0, 252, 640, 453)},
        {m_Pages.pEq4Band, 3413, CRect(0, 103, 640, 452)},
        {m_Pages.pDynModule, 2038, CRect(0, 252, 640, 453)},
        {m_Pages.pExtMon, 1189, CRect(0, 212, 640, 452)},
        {m_Pages.pOrd, 3444, CRect(0, 212, 640, 452)},
        {m_Pages.pPreamp, 3178, CRect(0, 82, 640, 452)},
        {m_Pages.pDaw, 1116, fullDaw ? CRect(0, 83, 640, 453) : CRect(0, 292, 640, 453)},
        {m_Pages.pRouting, 1154, CRect(0, 191, 640, 453)},
        {m_Pages.pTwoTrack, 1161, CRect(0, 292, 640, 453)},
        {m_Pages.pRecall, 1059, CRect(0, 0, 640, 452)},
    };
    for (const Place& place : places) {
        // Pages may be absent; the rest of the dialog tests each page pointer before using it for
        // the same reason.
        if (place.page == nullptr) continue;
        place.page->Create("", WS_CHILD, place.rect, this, place.id);
    }
    // The converter configurator lives hidden beside the pages and follows the cards' statuses.
    if (m_Pages.pConfigurator) m_Pages.pConfigurator->Create(kConfiguratorTemplate, this);
    // One holder serves the equaliser, DAW and dynamics pages. It is made when the first of them
    // is found and then shared, so the dynamics branch below creates it only when neither of the
    // others did.
    if (m_Pages.pEqModule || m_Pages.pDaw) {
        m_pKnobHolder = std::make_unique<CGlobalKnobsNLeds>();
        m_pKnobHolder->CreateHolder(this);
        if (m_Pages.pEqModule) m_Pages.pEqModule->SetKnobHolder(m_pKnobHolder.get());
        if (m_Pages.pDaw) m_Pages.pDaw->SetKnobHolder(m_pKnobHolder.get());
    }
    if (m_Pages.pDynModule) {
        if (!m_pKnobHolder) {
            m_pKnobHolder = std::make_unique<CGlobalKnobsNLeds>();
            m_pKnobHolder->CreateHolder(this);
        }
        m_Pages.pDynModule->SetKnobHolder(m_pKnobHolder.get());
    }
}

CStaticBitmapButton* CDeskScreenDlg::PageButton(int id) {
    for (std::size_t i = 0; i < kPageButtonIds.size(); ++i)
        if (kPageButtonIds[i] == id) return &m_PageButtons[i];
    return nullptr;
}

bool CDeskScreenDlg::IsBackgroundShown() const {
    return m_Background.GetSafeHwnd() != nullptr && m_Background.IsWindowVisible();
}

// Page numbers without a window of their own, such as 0, give null, and the callers then show or
// hide nothing. Page 10 is the two-track page together with the settings page: only the former is
// returned here, so both callers handle the settings window themselves.
CScreenPage* CDeskScreenDlg::PageWindow(int page) const {
    switch (page) {
        case 1: return GetFourBand() != 0 ? static_cast<CScreenPage*>(m_Pages.pEq4Band) : m_Pages.pEqModule;
        case 2: return m_Pages.pDynModule;
        case 3: return m_Pages.pDaw;
        case 4:
        case 10: return m_Pages.pTwoTrack;
        case 5: return m_Pages.pSettings;
        case 6: return m_Pages.pFiling;
        case 7: return m_Pages.pRouting;
        case 9: return m_Pages.pRecall;
        case 12: return m_Pages.pOrd;
        case 13: return m_Pages.pPreamp;
        default: return nullptr;
    }
}

namespace {

// The page buttons that stand for a page: none, one, or for page 10 two.
std::vector<int> ButtonsOfPage(int page) {
    switch (page) {
        case 1: return {1025};
        case 2: return {1026};
        case 3: return {1028};
        case 4: return {1027};
        case 5: return {1029};
        case 6: return {1030};
        case 7: return {1031};
        case 8: return {1032};
        case 9: return {1060};
        case 10: return {1027, 1029};
        case 12: return {3129};
        case 13: return {3176};
        default: return {};
    }
}

}  // namespace

void CDeskScreenDlg::HidePageWindow(int page, bool fromEngine) {
    if (CScreenPage* window = PageWindow(page)) window->Show(SW_HIDE);
    if (page == 4 || page == 10) {
        if (m_Pages.pSettings && page == 10) m_Pages.pSettings->Show(SW_HIDE);
    }
    // Undoes what ShowPageWindow did for these pages: they hide the background while they are up,
    // so it has to return when they go.
    if ((page == 5 || page == 6 || page == 9 || page == 10) && m_Background.GetSafeHwnd()) m_Background.ShowWindow(SW_SHOW);
    if (page == 9 && m_TimecodeWindow.GetSafeHwnd()) m_TimecodeWindow.ShowWindow(SW_SHOW);
    // When the operator pressed a button, OnBitmapButton has set the faces already. Only a change
    // that came from elsewhere has to release the buttons here.
    if (fromEngine) {
        // Leaving page 4 releases the settings button 1029 too, although ButtonsOfPage names just
        // 1027 for that page.
        const std::vector<int> buttons = page == 4 ? std::vector<int>{1027, 1029} : ButtonsOfPage(page);
        for (const int id : buttons)
            if (CStaticBitmapButton* button = PageButton(id)) button->SetCheck(FALSE);
    }
}

void CDeskScreenDlg::ShowPageWindow(int page, bool fromEngine) {
    // Under the external monitor's overlay a page is switched hidden, so it stays unseen until
    // chosen again.
    const int show = IsExtMonShown() != 0 ? SW_HIDE : SW_SHOW;
    if (page == 4 || page == 10) {
        // Page 4 has the two-track page to itself and uses its extended form; on page 10 it shares
        // the screen with the settings page and uses the short one.
        if (m_Pages.pTwoTrack) m_Pages.pTwoTrack->ShowExtended(page == 4);
        if (page == 10 && m_Pages.pSettings) m_Pages.pSettings->Show(show);
    }
    if (CScreenPage* window = PageWindow(page)) window->Show(show);
    if ((page == 5 || page == 6 || page == 10) && m_Background.GetSafeHwnd()) m_Background.ShowWindow(SW_HIDE);
    if (page == 9) {
        // The recall page covers the whole height above the buttons, so the background and the
        // timecode window give way to it. Beneath the external monitor's overlay the page stays
        // hidden, and the two windows are shown instead.
        const int overlay = IsExtMonShown() != 0 ? SW_SHOW : SW_HIDE;
        if (m_Background.GetSafeHwnd()) m_Background.ShowWindow(overlay);
        if (m_TimecodeWindow.GetSafeHwnd()) m_TimecodeWindow.ShowWindow(overlay);
    }
    if (fromEngine)
        for (const int id : ButtonsOfPage(page))
            if (CStaticBitmapButton* button = PageButton(id)) button->SetCheck(TRUE);
}

int CDeskScreenDlg::ShowPage(int page, bool fromEngine) {
    // Asking for the page that is already up changes nothing and sends nothing, which also stops a
    // page request from going round in circles between the programs.
    if (page == m_nCurrentPage) return 0;
    // Opening the two-track page from the settings page keeps both: with page 5 up, a request for
    // 4 becomes 10, and 10 is what is stored and reported.
    if (m_nCurrentPage == 5 && page == 4) page = 10;
    if (m_bPagesReady) {
        HidePageWindow(m_nCurrentPage, fromEngine);
        ShowPageWindow(page, fromEngine);
    }
    m_nCurrentPage = page;
    // With fromEngine set nothing is sent from here; callers that want the engine told in that
    // case send the page message themselves.
    if (!fromEngine) SendPageMessage(page);
    return 1;
}

int CDeskScreenDlg::SendPageMessage(int page) {
    // Without a link the page still changes on the screen, and the result 0 says that the engine
    // was not told.
    if (ConsoleSocket() == nullptr) return 0;
    PageMessage message;
    message.page = page;
    const ByteArray bytes = message.encode();
    return ConsoleSocket()->Send(std::span<const std::uint8_t>(bytes.data(), bytes.size())) ? 1 : 0;
}

// Makes the page buttons exclusive: the given button is lit when it was switched on, and the
// others in the list go out. Called with null and false it puts out all of them, as when Enter
// ends a recall.
void CDeskScreenDlg::ReleasePageButtons(CStaticBitmapButton* button, bool on) {
    if (button != nullptr && on) button->SetCheck(TRUE);
    for (const int id : {3129, 3176, 1025, 1026, 1027, 1028, 1029, 1030, 1031, 1032, 1060}) {
        CStaticBitmapButton* other = PageButton(id);
        if (other == nullptr || other == button) continue;
        // Only a button in one of the two lit states is reset, so one in another state keeps its
        // face.
        if (other->GetState() == CStaticBitmapButton::On || other->GetState() == CStaticBitmapButton::OnPressed)
            other->SetCheck(FALSE);
    }
}

// Ends a recall in progress but leaves the page alone, because the caller is about to choose the
// next one. OnRecallMode does the same and also returns to page 0.
void CDeskScreenDlg::StopRecallIfRunning() {
    CRecallWnd* recall = m_Pages.pRecall;
    if (recall == nullptr || !recall->IsRecallActive()) return;
    recall->SetRecallActive(false);
    recall->SendRecallCommand(4, -1);
    recall->SetRequestPending(false);
    if (CStaticBitmapButton* button = PageButton(kRecallButton)) button->SetCheck(FALSE);
}

// Takes a button's new state and works in a fixed order: the recall button may first be turned
// into the filing button, then the faces are settled, then recall is started or stopped, and last
// the page is switched. Later steps read the faces set by earlier ones.
LRESULT CDeskScreenDlg::OnBitmapButton(WPARAM state, LPARAM lp) {
    auto* button = reinterpret_cast<CStaticBitmapButton*>(lp);
    if (button == nullptr) return 1;
    int id = button->GetDlgCtrlID();
    const bool on = state != 0;
    if (id == kRecallButton && m_nRecallEnabled == 0) {
        // Without recall enabled by the engine, the recall button is the filing button.
        button->SetCheck(FALSE);
        button = PageButton(kFilingButton);
        id = kFilingButton;
        if (button) button->SetCheck(on);
    }
    const auto isOn = [this](int buttonId) {
        CStaticBitmapButton* b = PageButton(buttonId);
        return b != nullptr && (b->GetState() == CStaticBitmapButton::On || b->GetState() == CStaticBitmapButton::OnPressed);
    };
    // The two-track and settings buttons may be lit together. Pressing two-track on the settings
    // page adds its light, and releasing it while settings is lit removes just that light; in
    // other cases it behaves like an ordinary page button.
    if (id == kTwoTrackButton) {
        if (on && m_nCurrentPage == 5) button->SetCheck(TRUE);
        else if (!on && isOn(kSettingsButton)) button->SetCheck(FALSE);
        else ReleasePageButtons(button, on);
    } else if (id != kAutomationButton && id != kDiagnosticsButton) {
        ReleasePageButtons(button, on);
    }
    if (id == kRecallButton) {
        OnRecallMode(on ? 1 : 0, 0);
        return 1;
    }
    // Reached by the buttons other than recall, so pressing one of them, automation and
    // diagnostics included, ends a running recall.
    StopRecallIfRunning();
    int page = -1;
    switch (id) {
        case 1025: page = 1; break;
        case 1026: page = 2; break;
        case 1028: page = 3; break;
        case 1029: page = 5; break;
        case 1030: page = 6; break;
        case 1031: page = 7; break;
        case 3129: page = 12; break;
        case 3176: page = 13; break;
        // Releasing the two-track button goes back to the settings page when that button is still
        // lit, so page 10 becomes 5; otherwise it goes to page 0.
        case kTwoTrackButton: page = on ? 4 : (isOn(kSettingsButton) ? 5 : 0); break;
        default: break;
    }
    if (page >= 0) {
        // For the other buttons, releasing means page 0. The two-track page number already takes
        // the release into account and is used as it is. A page of -1 means that the button has no
        // page, and the screen stays as it was.
        ShowPage(id == kTwoTrackButton || on ? page : 0, false);
        Invalidate();
    }
    if (id == kAutomationButton) OnAutomationButton();
    if (id == kDiagnosticsButton) {
        // The setup is filled again from the live panel table, so it matches the desk as it stands
        // at the moment the button is pressed.
        if (m_nPreviousSetupLoaded != 0 && m_pCurrentDeskSetup) m_pCurrentDeskSetup->Fill(m_PanelMap);
        ShowDiagnostics();
    }
    return 1;
}

int CDeskScreenDlg::OnAutomationButton() {
    // While the engine reports this kind of automation there is no front end to open, so a notice
    // that closes after 10 seconds says how to change the setting.
    if (m_nDawAutomation != 0) {
        CCurrentUserRegistryObject user;
        // Read again as a number because CreatePageButtons keeps only 0 or 1, while the choice of
        // text needs to recognise type 2.
        int type = 0;
        user.ReadInt(SuiteRegistryKey, "AutomationType", type, 0);
        const MessageBoxParams params = BoxParams(kNoticeIcon, 10);
        XMessageBox(m_hWnd,
                    type == 2 ? "Korvane Automation is set to Korvane Control Plugin.\r\nTo change to Bravik Automation, "
                                "click Settings > Automation."
                              : "Korvane Automation is set to Active Faders (DAW).\r\nTo change to Bravik Automation, "
                                "click Settings > Automation.",
                    "Korvane Automation", kTopmost, &params);
        return 1;
    }
    // The legacy automation front end: brought to the front when it runs, else started from its
    // folder by its full path.
    constexpr std::string_view kFrontEnd = "BravikPlus.exe";
    if (FindProcessByName(kFrontEnd, 100)) {
        // The process can be running without a window to be found; then nothing is raised and no
        // second copy is started.
        if (const HWND window = CWindowsData().FindWindowByProcessName(kFrontEnd); window != nullptr)
            ForceForegroundWindow(CWnd::FromHandle(window));
    } else if (RestartProgram(kLegacyAutomationFolder, kFrontEnd, {}, false, false) != ProgramStart::Started) {
        m_Log.LogInformation("The automation front end is not installed in " + std::string(kLegacyAutomationFolder));
    }
    platform::sleepMs(100);
    return 1;
}

LRESULT CDeskScreenDlg::OnRecallMode(WPARAM on, LPARAM) {
    CRecallWnd* recall = m_Pages.pRecall;
    // Only the value 1 starts recall; any other value ends it and returns to page 0.
    if (on == 1) {
        if (recall) {
            recall->SetEndReached(false);
            recall->ShowStripPanels(0, true);
            recall->SetRequestPending(false);
            recall->SetPanelMode(1);
            recall->SetStatusText("Recall running");
            recall->SendRecallCommand(2, 0);
            recall->SetLoopCounter(1);
            recall->ResetStrips();
            recall->ShowStripPanels(0, true);
            recall->LeaveSelectMode();
        }
        ShowPage(9, false);
    } else {
        if (recall) {
            recall->SetRecallActive(false);
            recall->SendRecallCommand(4, -1);
            recall->SetRequestPending(false);
        }
        // Recall can also be ended from the keyboard, where no button was pressed, so the button's
        // light is put out here.
        if (CStaticBitmapButton* button = PageButton(kRecallButton)) button->SetCheck(FALSE);
        ShowPage(0, false);
    }
    Invalidate();
    return 1;
}

LRESULT CDeskScreenDlg::OnPageSelect(WPARAM page, LPARAM) {
    // No button was pressed for this request, so true is passed to make the faces follow the page.
    // ShowPage then sends nothing, and the message below reports the page that was really reached:
    // a request for 4 on the settings page is reported as 10.
    ShowPage(static_cast<int>(page), true);
    SendPageMessage(m_nCurrentPage);
    return 1;
}

LRESULT CDeskScreenDlg::OnEnablePageButtons(WPARAM enable, LPARAM) {
    // Button 1060, which stands for page 9, is not in this list and keeps its state.
    for (const int id : {1025, 1026, 1027, 3129, 3176, 1028, 1029, 1030, 1031, 1032})
        if (CStaticBitmapButton* button = PageButton(id)) button->EnableWindow(enable != 0 ? TRUE : FALSE);
    return 1;
}

LRESULT CDeskScreenDlg::OnRecallAutoStart(WPARAM, LPARAM flag) {
    if (m_Pages.pRecall) m_Pages.pRecall->SetAutoStart(static_cast<int>(flag));
    return 1;
}

LRESULT CDeskScreenDlg::OnRecallRemember(WPARAM, LPARAM flag) {
    if (m_Pages.pRecall) m_Pages.pRecall->SetRememberChoice(static_cast<int>(flag));
    return 1;
}

LRESULT CDeskScreenDlg::OnRecallIgnoreFailures(WPARAM, LPARAM flag) {
    if (m_Pages.pRecall) m_Pages.pRecall->SetIgnoreFailures(static_cast<int>(flag));
    return 1;
}

LRESULT CDeskScreenDlg::OnFromBravik(WPARAM code, LPARAM page) {
    // Only code 0 carries a page. A page that is already up is neither shown nor reported again.
    if (code == 0 && page != m_nCurrentPage) {
        ShowPage(static_cast<int>(page), true);
        SendPageMessage(static_cast<int>(page));
    }
    return 0;
}

LRESULT CDeskScreenDlg::OnTimecodeMessage(WPARAM, LPARAM value) {
    if (m_TimecodeWindow.GetSafeHwnd() != nullptr) m_TimecodeWindow.SetTimecodeValue(static_cast<std::uint32_t>(value));
    return 0;
}

// ---------------------------------------------------------------- status displays

void CDeskScreenDlg::CreateStatusPictures() {
    for (std::size_t i = 0; i < std::size(kStatusPlaces); ++i) {
        // Created hidden and with the same control id, so a picture cannot be looked up by its id.
        // StatusPicture finds it through its position in kStatusPlaces instead.
        m_StatusPictures[i].Create("", WS_CHILD | SS_BITMAP, kStatusPlaces[i].rect, this, 0xFFFF);
        m_hStatusBitmaps[i] = LoadBitmap(kStatusPlaces[i].bitmap);
        m_StatusPictures[i].SetBitmap(m_hStatusBitmaps[i]);
    }
}

CDoubleBufferedStatic* CDeskScreenDlg::StatusPicture(UINT bitmapId) {
    for (std::size_t i = 0; i < std::size(kStatusPlaces); ++i)
        if (kStatusPlaces[i].bitmap == bitmapId) return &m_StatusPictures[i];
    return nullptr;
}

bool CDeskScreenDlg::IsPictureShown(UINT bitmapId) {
    CDoubleBufferedStatic* picture = StatusPicture(bitmapId);
    // Tests the picture's own style bit instead of IsWindowVisible, which would also answer no
    // whenever the dialog itself is hidden.
    return picture != nullptr && picture->GetSafeHwnd() != nullptr && (picture->GetStyle() & WS_VISIBLE) != 0;
}

void CDeskScreenDlg::ShowPicture(UINT bitmapId, bool show) {
    CDoubleBufferedStatic* picture = StatusPicture(bitmapId);
    // Status records repeat, so the window is touched only when its state really changes.
    if (picture != nullptr && picture->GetSafeHwnd() != nullptr && IsPictureShown(bitmapId) != show)
        picture->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// Called after each converter status record. The last sync, rate and lock shown are remembered,
// and a group of pictures is gone through only when its value differs.
void CDeskScreenDlg::RefreshStatusStrip() {
    CConverterConfiguratorTarget* configurator = m_Pages.pConfigurator;
    CDoubleBufferedStatic* dawActive = StatusPicture(kDawActive);
    if (configurator != nullptr && configurator->IsStatusShownOnDesktop()) {
        m_nStatusStripOn = 1;
        // The strip reaches down to y 59, so the DAW picture moves below it to y 62 while the
        // strip is on and returns to y 1 when it goes.
        if (dawActive->GetSafeHwnd()) dawActive->MoveWindow(241, 62, 80, 20, TRUE);
        const int madi = configurator->GetMadiSelected();
        // Any other value leaves both pictures as they are.
        if (madi == 0 || madi == 1) {
            ShowPicture(kLinkKind[madi], true);
            ShowPicture(kLinkKind[1 - madi], false);
        }
        const int sync = configurator->GetExternalSyncSource();
        // A negative source becomes 255, the value that stands for nothing shown. Going from 2 to
        // -1 therefore counts as a change, and the loop, which compares with the unchanged -1,
        // hides all four pictures.
        const auto syncByte = static_cast<std::uint8_t>(sync < 0 ? 255 : sync);
        if (syncByte != m_nLastSync) {
            m_nLastSync = syncByte;
            for (std::size_t i = 0; i < std::size(kSync); ++i) ShowPicture(kSync[i], static_cast<int>(i) == sync);
        }
        const int rate = configurator->GetSampleRateIndex();
        const auto rateByte = static_cast<std::uint8_t>(rate < 0 ? 255 : rate);
        if (rateByte != m_nLastRate) {
            m_nLastRate = rateByte;
            for (std::size_t i = 0; i < std::size(kRate); ++i) ShowPicture(kRate[i], static_cast<int>(i) == rate);
        }
        const std::string lock = configurator->IsLocked() ? "Locked" : "NOT Locked";
        if (lock != m_strLastLock) {
            m_strLastLock = lock;
            ShowPicture(kLocked, lock == "Locked");
            ShowPicture(kNotLocked, lock == "NOT Locked");
        }
    } else if (m_nStatusStripOn != 0) {
        m_nStatusStripOn = 0;
        for (std::size_t i = 0; i < 14; ++i) ShowPicture(kStatusPlaces[i].bitmap, false);
        // Forgetting the last values makes the strip draw afresh when it returns. Otherwise an
        // unchanged rate would look already shown while its picture is hidden.
        m_nLastRate = 255;
        m_nLastSync = 255;
        m_strLastLock.clear();
        if (dawActive->GetSafeHwnd()) dawActive->MoveWindow(241, 1, 80, 20, TRUE);
    }
}

void CDeskScreenDlg::OnLButtonDblClk(UINT flags, CPoint point) {
    // The rectangle spans the four rows of the strip; a double click there opens the configurator
    // only while the strip is on. PtInRect leaves out the right and bottom edges.
    if (CRect(241, 1, 321, 59).PtInRect(point) && m_nStatusStripOn != 0 && m_Pages.pConfigurator)
        m_Pages.pConfigurator->ShowConfigurator();
    CDialog::OnLButtonDblClk(flags, point);
}

void CDeskScreenDlg::OnEngineEvent(std::int32_t code, std::uint8_t a, std::uint8_t b) {
    switch (code) {
        case 1:
            if (m_Pages.pRecall) m_Pages.pRecall->SetDawMode(a != 0);
            if (m_TimecodeWindow.GetSafeHwnd()) m_TimecodeWindow.SetAutomationFlag(a != 0);
            if (m_Pages.pSettings) {
                m_Pages.pSettings->SetDawMode(a != 0);
                // Either automation byte means a mix of the automation may be loaded.
                m_Pages.pSettings->SetLockedMode(a != 0 || b != 0);
                m_Pages.pSettings->Redraw();
            }
            // Only the second byte decides what the automation button does: with a set and b zero
            // the button is enabled and leads to the front end, with b set it shows the notice.
            m_nDawAutomation = b;
            if (CStaticBitmapButton* button = PageButton(kAutomationButton)) {
                button->EnableWindow((a != 0 || b != 0) ? TRUE : FALSE);
                button->ShowWindow(SW_SHOW);
            }
            Invalidate();
            break;
        case 16:
            if (m_Pages.pSettings) m_Pages.pSettings->SetOption16(a);
            break;
        case 38:
            if (a == 0x55) {
                // The value 0x55 asks for a notice and says nothing about the DAW picture. The box
                // dispatches messages, so the same event may come again beneath it; the flag keeps
                // a second box from opening on top.
                if (m_bAutomationNoticeOpen) break;
                m_bAutomationNoticeOpen = true;
                const MessageBoxParams params = BoxParams(kNoticeIcon, 10);
                XMessageBox(m_hWnd,
                            "Korvane Automation is set to Bravik.\r\nTo change to Active Faders (DAW), click Settings > "
                            "Automation.",
                            "Korvane Automation", kTopmost, &params);
                m_bAutomationNoticeOpen = false;
                break;
            }
            // The indicator shows steadily while the engine reports the DAW active (it does not blink).
            ShowPicture(kDawActive, a != 0);
            break;
        case 41:
            // Three states from two bytes: a and b set shows the suspended picture, a alone the
            // enabled one, and without a neither is shown, whatever b holds.
            if (a != 0 && b != 0) {
                ShowPicture(kGroupsEnabled, false);
                ShowPicture(kGroupsSuspended, true);
            } else if (a != 0) {
                ShowPicture(kGroupsEnabled, true);
                ShowPicture(kGroupsSuspended, false);
            } else {
                ShowPicture(kGroupsEnabled, false);
                ShowPicture(kGroupsSuspended, false);
            }
            break;
        default: break;
    }
}

BOOL CDeskScreenDlg::PreTranslateMessage(MSG* msg) {
    // While the keypad's caret hint shows, the mouse is held off.
    if (msg->message >= 0x200 && msg->message <= 0x20E && m_pKeypad && m_pKeypad->IsCaretHint()) return TRUE;
    if (msg->message == WM_KEYDOWN) {
        CRecallWnd* recall = m_Pages.pRecall;
        const bool recalling = recall != nullptr && recall->IsRecallActive();
        const auto selectStrip = [recall](int strip) {
            recall->SendRecallCommand(3, strip);
            recall->ClearLiveSection(strip, 1);
        };
        switch (msg->wParam) {
            // Swallowed here so that it does not reach the dialog's default handling, where Escape
            // means Cancel.
            case VK_ESCAPE: return TRUE;
            case VK_F8:
                if (m_nCurrentPage == 4 && m_Pages.pTwoTrack) {
                    m_bTwoTrackExtended = !m_bTwoTrackExtended;
                    m_Pages.pTwoTrack->ShowExtended(m_bTwoTrackExtended);
                }
                break;
            case VK_LEFT:
            case VK_SUBTRACT:
                if (!recalling) break;
                if (recall->IsSelectMode() && !recall->IsLastSectionMode()) {
                    recall->PreviousStrip();
                    // The end strip is exclusive: a strip number equal to it is not sent to the
                    // engine.
                    if (recall->GetCurrentStrip() < recall->GetEndStrip()) selectStrip(recall->GetCurrentStrip());
                }
                return TRUE;
            case VK_RIGHT:
            case VK_ADD:
                if (!recalling) break;
                if (recall->IsSelectMode() || !recall->IsLastSectionMode()) {
                    recall->NextStrip();
                    // A strip without a stored section is passed over with one more step. At or
                    // beyond the end strip the walk starts again at the first strip, where the
                    // same test is made, and the strip finally reached is sent to the engine.
                    if (!recall->HasStoredSection(recall->GetCurrentStrip(), 1)) recall->NextStrip();
                    if (recall->GetCurrentStrip() >= recall->GetEndStrip()) {
                        recall->SetCurrentStrip(recall->GetFirstStrip());
                        recall->SetEndReached(false);
                        if (!recall->HasStoredSection(recall->GetCurrentStrip(), 1)) recall->NextStrip();
                    }
                    selectStrip(recall->GetCurrentStrip());
                }
                return TRUE;
            case VK_NUMPAD0:
                if (!recalling) break;
                if (recall->IsSelectMode() && !recall->IsLastSectionMode()) {
                    recall->SetPendingStrip(68);
                    recall->SelectStrip();
                }
                return TRUE;
            case VK_MULTIPLY:
            case VK_DIVIDE:
                // The console's star key arrives as multiply in the keypad's numeric mode and as
                // divide in its text mode, so both count as the automation button. The key then
                // continues to the default handling.
                if (recall != nullptr && recall->IsDawMode()) OnAutomationButton();
                break;
            case VK_TAB:
                // Outside a recall the Tab key keeps its usual meaning in the dialog.
                if (recalling) {
                    recall->ToggleSelectMode();
                    return TRUE;
                }
                break;
            case VK_RETURN:
            case 0x2B:
                if (recalling) {
                    OnRecallMode(0, 0);
                    ReleasePageButtons(nullptr, false);
                }
                // Swallowed even when no recall is running, because the default handling takes
                // Enter as OK. 0x2B is the code that the console keypad's second Enter key is sent
                // as.
                return TRUE;
            default: break;
        }
    }
    return CDialog::PreTranslateMessage(msg);
}

void CDeskScreenDlg::CheckProductionTesting() {
    CLocalMachineRegistryObject machine;
    int testing = 0;
    machine.ReadInt(SuiteRegistryKey, "FWProductionTesting", testing, 0);
    if (testing != 1) return;
    const MessageBoxParams params = BoxParams(kNoticeIcon, 0, "Normal Mode\nContinue in Test Mode");
    const int answer = XMessageBox(m_hWnd,
                                   "WARNING: FireWire/MADI BOARD TESTING IS ENABLED !!\r\n\r\nThis testing mode is for "
                                   "Zet Velk engineers only!\r\n\r\nTo return to the normal running mode please click "
                                   "'Normal Mode'.",
                                   "FireWire/MADI Production Testing.", kTopmost, &params);
    // The first caption, 'Normal Mode', answers as IDCUSTOM1 and clears the setting. With the
    // other answer the value stays 1, so the question comes back at the next start.
    if (answer == IDCUSTOM1) machine.WriteInt(SuiteRegistryKey, "FWProductionTesting", 0);
}

void CDeskScreenDlg::CheckScreenResolution() {
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    const int width = screenWidth + GetSystemMetrics(SM_CXBORDER);
    const int height = screenHeight + GetSystemMetrics(SM_CYBORDER);
    CLocalMachineRegistryObject machine;
    int ask = 1;
    // The stored value works the other way round from its name: 1, also the default, lets the
    // prompt appear, and 0 keeps it away.
    machine.ReadInt(SuiteRegistryKey, "_SetScreenResDoNotShowAgain", ask, 1);
    // The limits leave ten pixels of room. With a border of 1, a 640 x 480 screen measures 641 x
    // 481 and passes, while 800 x 600 measures 801 x 601 and goes on to the prompt.
    if ((width <= 650 && height <= 490) || ask == 0) return;
    // The prompt promises a change: where the display server allows none, it is not shown (and
    // holds nothing for 15 s); the log says what the display stays at and why.
    const platform::DisplayMode::Outcome possible = platform::DisplayMode::probe(kScreenWidth, kScreenHeight);
    if (!possible.possible()) {
        m_Log.LogInformation(fmt::sprintf("The display stays at %d x %d (Korvane is laid out for %d x %d): %s",
                                          screenWidth, screenHeight, kScreenWidth, kScreenHeight, possible.reason));
        return;
    }
    const MessageBoxParams params = BoxParams(kResolutionIcon, 15, "Change Resolution\nDo Not Change");
    const int answer = XMessageBox(m_hWnd,
                                   "Recommended screen resolution for Korvane is 640 x 480.\r\nThe resolution will "
                                   "automatically change in 15 seconds.\r\nTo stop click 'Do Not Change' now.",
                                   "Korvane Monitor Resolution", kTopmost | MB_DONOTSHOWAGAIN, &params);
    // The tick box is a bit added to the button's code. It is stored whichever button was chosen,
    // and it must be masked out before the code is compared with IDCUSTOM1.
    if ((answer & MB_TICKBOX_CHECKED) != 0) machine.WriteInt(SuiteRegistryKey, "_SetScreenResDoNotShowAgain", 0);
    if ((answer & ~MB_TICKBOX_CHECKED) != IDCUSTOM1) return;
    // The probe said that the change was possible, but setting the mode can still fail, so the
    // outcome is examined again and logged either way.
    const platform::DisplayMode::Outcome changed = platform::DisplayMode::set(kScreenWidth, kScreenHeight);
    if (changed.possible())
        m_Log.LogInformation(fmt::sprintf("The display was set to %d x %d", kScreenWidth, kScreenHeight));
    else
        m_Log.LogWarning(fmt::sprintf("The display stays at %d x %d: %s", screenWidth, screenHeight, changed.reason));
}

void CDeskScreenDlg::CheckSettingsStore() {
    bool readOnly = false;
    try {
        readOnly = platform::RegistryStore::instance().isReadOnly();
    } catch (const std::exception&) {
        // A store that cannot be opened at all is the settings readers' to report.
        return;
    }
    if (!readOnly) return;
    // The engine is started already and the service timer runs beneath the box; it answers
    // itself after a while, as the other start-up notices do.
    const MessageBoxParams params = BoxParams(kNoticeIcon, kSettingsNoticeSeconds);
    XMessageBox(m_hWnd,
                "Please note: Korvane's settings can be read but not written on this computer.\r\nThe console runs "
                "with the settings as they stand, but changes made to them are not kept.",
                kSettingsNotKeptCaption, kTopmost, &params);
}

// ---------------------------------------------------------------- attach

void CDeskScreenDlg::AttachToConsole() {
    DebugOutput::write("Started check for m_pConsoleSocket->AnyThingToRead()...\n");
    // A retry comes only after the earlier start was collected.
    if (m_EngineStart.joinable()) m_EngineStart.join();
    // Set before the thread exists, so CollectEngineStart cannot take the result of an earlier
    // start for that of this one.
    m_nEngineStart.store(kStartRunning);
    m_AttachState = AttachState::Starting;
    // Ending the old copy waits for its end, which is the kernel's work: the GUI thread goes on.
    m_EngineStart = std::thread([this, path = DeskEnginePath()] {
        platform::Thread::setCurrentName("EngineStart");
        ProgramStart started = ProgramStart::CannotStart;
        // An exception that left the thread's function would end the whole program. It is caught
        // here, and the preset CannotStart remains as the result.
        try {
            started = RestartProgramFromPath(path, true, false);
        } catch (const std::exception&) {
            // Reported as a start that could not be made.
        }
        // The thread's last act: once the timer sees a value other than kStartRunning, the join in
        // CollectEngineStart has next to nothing to wait for.
        m_nEngineStart.store(static_cast<int>(started));
    });
}

void CDeskScreenDlg::CollectEngineStart() {
    if (!m_EngineStart.joinable() || m_nEngineStart.load() == kStartRunning) return;
    m_EngineStart.join();
    const auto started = static_cast<ProgramStart>(m_nEngineStart.load());
    // A failed start is logged and the wait begins all the same, so the operator gets the box with
    // Retry after kAttachWaitMs, just as when the engine starts but stays silent.
    if (started != ProgramStart::Started) {
        const std::string path = DeskEnginePath();
        m_Log.LogError(fmt::sprintf("Cannot start %s (%s)", path,
                                    started == ProgramStart::OldCopyRunning ? "a running copy did not end" : "not installed"));
    }
    // The wait is measured from this moment, so time spent on ending an old copy of the engine
    // does not count against it.
    m_nAttachStartMs = platform::uptimeMs();
    if (m_AttachState == AttachState::Starting) m_AttachState = AttachState::Waiting;
    DebugOutput::write("Waiting for m_pConsoleSocket->AnyThingToRead()...\n");
}

void CDeskScreenDlg::WatchAttach() {
    CollectEngineStart();
    if ((m_AttachState != AttachState::Waiting && m_AttachState != AttachState::Starting) || m_bAttachBoxOpen) return;
    // Data on the console link settles the matter even while the start is still being worked on.
    if (m_pServers->ConsoleHasData()) {
        DebugOutput::write("ConsoleSocket AnythingToRead contains data... Boot OK !! \n");
        m_AttachState = AttachState::Attached;
        return;
    }
    // The wait is counted from the engine's start.
    if (m_AttachState == AttachState::Starting) return;
    if (platform::uptimeMs() - m_nAttachStartMs < kAttachWaitMs) return;
    // The box runs its own message loop: the service timer keeps firing beneath it.
    m_bAttachBoxOpen = true;
    const MessageBoxParams params = BoxParams(kErrorIcon);
    const int answer =
        XMessageBox(m_hWnd, "WARNING: Could not attach to the console!", "System Error", kTopmost | MB_RETRYCANCEL, &params);
    m_bAttachBoxOpen = false;
    if (m_AttachState != AttachState::Waiting) return;
    if (answer == IDRETRY) {
        AttachToConsole();
    } else {
        // The state is changed before the dialog ends, so a tick that still arrives does not open
        // the box again.
        m_AttachState = AttachState::GaveUp;
        EndDialog(IDCANCEL);
    }
}

// ---------------------------------------------------------------- the service timer

void CDeskScreenDlg::OnTimer(UINT_PTR id) {
    // The dialog's own timers end here: a dialog's default handling of a timer does nothing.
    if (id == kServiceTimer) {
        ServiceTick();
    } else if (id == kExitTimer) {
        OnExitTimer();
    } else {
        CDialog::OnTimer(id);
    }
}

void CDeskScreenDlg::ServiceTick() {
    if (m_pKeypad) m_pKeypad->Poll();
    const int connected = m_pServers->IsConsoleConnected() ? 1 : 0;
    if (connected != m_nLastConnectionState) {
        m_nLastConnectionState = connected;
        // A new engine link: the engine lights the keypad's mode lamp again.
        if (connected != 0 && m_pKeypad)
            m_pKeypad->SendKeyLamp(CConsoleKeypad::kKeyMode, m_pKeypad->GetMode() == CConsoleKeypad::kText);
    }
    // Comes before the servers' Tick because it asks whether console data is still waiting to be
    // read.
    WatchAttach();
    m_pServers->Tick(*this);
    // The programs DeskScreen starts and forgets (SuiteUpdater's copy, DeskLcd) are reaped
    // within a second of their end, not left as zombies until DeskScreen ends.
    if (const std::uint64_t now = platform::uptimeMs(); now - m_nLastReapMs >= kReapPeriodMs) {
        m_nLastReapMs = now;
        platform::ProcessTable::reapEnded();
    }
}

void CDeskScreenDlg::OnDawMessage(const CDataPacket& packet) { ParseDawMessage(packet); }

// The order matters: the dispatcher takes the packet into the shared state first, and
// OnEngineRecord then reads results such as the panel table's channel count.
void CDeskScreenDlg::OnEngineMessage(const CDataPacket& packet) {
    OnEnginePacket(packet);
    OnEngineRecord(packet.Bytes());
}

void CDeskScreenDlg::OnPreampMessage(const CDataPacket& packet) { OnPreampPacket(packet); }

void CDeskScreenDlg::OnMonitorMessage(const CDataPacket& packet) { OnMonitorPacket(packet); }

// What the main dialog does itself with the engine's records after the dispatcher.
void CDeskScreenDlg::OnEngineRecord(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    switch (bytes[0]) {
        case PanelListMessage::kType:
            // A panel list of another length is ignored, so neither the channel counts nor the
            // saved desk setup are touched by it.
            if (bytes.size() != PanelListMessage::kLength) break;
            if (m_Pages.pRouting) m_Pages.pRouting->SetNumberOfChannels(m_PanelMap.GetChannelCount());
            if (m_Pages.pRecall) m_Pages.pRecall->SetNumberOfChannels(m_PanelMap.GetChannelCount());
            if (m_Pages.pPreamp) m_Pages.pPreamp->SetChannelCount(m_PanelMap.GetChannelCount());
            CheckDeskConfiguration(m_PanelMap);
            // A desk that differs from the one loaded at start-up opens the diagnostics by itself,
            // once the notice in CheckDeskConfiguration has been closed.
            if (m_nPreviousSetupLoaded != 0 && m_nConfigurationChanged != 0) ShowDiagnostics();
            break;
        case RecallCommandMessage::kType:
            if (const auto command = RecallCommandMessage::decode(bytes)) {
                // Action 0 enables recall and 1 disables it; other actions leave the flag alone.
                // While it is 0, OnBitmapButton treats the recall button as the filing button.
                if (command->action == 0) m_nRecallEnabled = 1;
                if (command->action == 1) m_nRecallEnabled = 0;
            }
            break;
        case 25:
            // The external monitor's overlay was raised or dropped: the page follows it.
            ShowPageWindow(m_nCurrentPage, false);
            break;
        case EventMessage::kType:
            if (const auto event = EventMessage::decode(bytes)) OnEngineEvent(event->code, event->data[0], event->data[1]);
            break;
        case ConverterStatusMessage::kType:
            RefreshStatusStrip();
            break;
        default: break;
    }
}

// ---------------------------------------------------------------- exit

bool CDeskScreenDlg::SendToEngine(const ByteArray& bytes) {
    // False without a link or when sending fails. The callers in this dialog do not look at the
    // result: during an exit, the exit timer brings up the question when no answer comes.
    return ConsoleSocket() != nullptr && ConsoleSocket()->Send(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
}

void CDeskScreenDlg::ShowStatus(const std::string& text, int command) {
    if (!m_pStatusDlg) return;
    m_pStatusDlg->SetMessage(text, "", 0);
    m_pStatusDlg->ShowStatus(command);
}

void CDeskScreenDlg::ArmExitTimer(UINT ms) {
    // Killed first so that the new wait runs its full length. OnExitTimer kills it again when it
    // fires, which makes it a one-shot timer.
    KillTimer(kExitTimer);
    SetTimer(kExitTimer, ms, nullptr);
}

// Starts leaving in one of two ways. TRUE means that the 'As Was' snapshot is being stored first,
// FALSE that the engine was asked directly to save its mix setup. Exactly one of the two pending
// flags is set afterwards, and OnExitTimer reads them to know which answer is outstanding.
BOOL CDeskScreenDlg::BeginExit(int action, CWnd* caller) {
    CCurrentUserRegistryObject user;
    int store = AsWasSnapshotDefault;
    user.ReadInt(SuiteRegistryKey, AsWasSnapshotValueName, store, AsWasSnapshotDefault);
    // Restarting the applications neither asks about the snapshot nor stores it.
    if (action != kExitRestartApps && store != 0) {
        const MessageBoxParams params = BoxParams(kAsWasIcon);
        if (XMessageBox(m_hWnd, "Do you wish to update the 'As Was' Snapshot?", "", kTopmost | MB_YESNO, &params) ==
            IDNO)
            store = 0;
    }
    // Leave the page without reporting it, then tell the engine page 0.
    ShowPage(0, true);
    SendPageMessage(0);

    // The question above may have been open for a while and dispatched messages, so the caller's
    // window is checked to exist still before it is told to close with OK.
    const auto closeCaller = [caller] {
        if (caller != nullptr && caller->GetSafeHwnd() != nullptr && ::korvane::IsWindow(caller->GetSafeHwnd()))
            caller->SendMessage(WM_COMMAND, IDOK, 0);
    };
    if (store != 0 && action != kExitRestartApps) {
        StoreMessage message;
        message.action = StoreMessage::kSave;
        // Each char becomes one UTF-16 unit without any conversion, which holds as long as the
        // path is plain ASCII.
        message.path = std::u16string(AsWasSnapshotPath.begin(), AsWasSnapshotPath.end());
        SendToEngine(message.encode());
        PostMessage(WM_STATUS_CODE, 7, action);
        // Should the engine not confirm the store in time, the operator decides (OnExitTimer).
        m_nExitAction = action;
        m_bExitStorePending = true;
        m_bExitSavePending = false;
        ArmExitTimer(kExitStoreWaitMs);
        closeCaller();
        return TRUE;
    }
    m_nExitAction = action;
    m_bExitStorePending = false;
    m_bExitSavePending = true;
    ArmExitTimer(kExitDirectWaitMs);
    SendToEngine(EventMessage::withBytes(5, {}).encode());
    ShowStatus("Exiting Korvane Applications", SW_SHOW);
    closeCaller();
    return FALSE;
}

// Only an action that was really performed counts as success; with any other outcome OnExitTimer
// keeps DeskScreen open and shows a message.
bool CDeskScreenDlg::ShutdownSystem(bool shutDown) {
    return platform::PowerActions::perform(shutDown ? platform::PowerActions::Action::PowerOff
                                                    : platform::PowerActions::Action::Reboot) ==
           platform::PowerActions::Outcome::Performed;
}

void CDeskScreenDlg::OnExitTimer() {
    KillTimer(kExitTimer);
    if (m_bExitStorePending) {
        // The engine may still be writing the snapshot: leaving now could lose it, so only the
        // operator's word ends the wait.
        m_Log.LogWarning("DeskEngine has not confirmed the 'As Was' snapshot store");
        const MessageBoxParams params = BoxParams(kAsWasIcon);
        if (XMessageBox(m_hWnd, kAsWasUnconfirmedText, "", kTopmost | MB_YESNO | MB_DEFBUTTON2, &params) != IDYES) {
            // Declining starts another full wait, so the question returns until the store is
            // confirmed or the operator agrees to go without it.
            ArmExitTimer(kExitStoreWaitMs);
            return;
        }
        m_bExitStorePending = false;
    }
    if (m_bExitSavePending) {
        // No answer: the engine could not save its mix setup (it answers only once it has), or
        // it hangs. The operator decides; staying is the default, and a new exit saves again.
        m_bExitSavePending = false;
        m_Log.LogWarning("DeskEngine has not confirmed that the mix setup is saved");
        const MessageBoxParams params = BoxParams(kErrorIcon);
        if (XMessageBox(m_hWnd, kSaveUnconfirmedText, "", kTopmost | MB_YESNO | MB_DEFBUTTON2, &params) != IDYES) {
            m_Log.LogInformation("The exit is cancelled");
            // Forgetting the action means that a later call of the timer handler finds nothing to
            // carry out.
            m_nExitAction = kExitNone;
            if (m_pStatusDlg) m_pStatusDlg->ShowStatus(SW_HIDE);
            return;
        }
    }
    // Reached when no confirmation is outstanding or the operator chose to go on without one; from
    // here the recorded action is carried out.
    const UINT serviceControl = RegisterWindowMessage(MessageName::msgServiceControl);
    switch (m_nExitAction) {
        case kExitRestartApps:
        // Both go out as one broadcast and differ in its first parameter: 0 for restarting the
        // applications, 1 for leaving to the desktop.
        case kExitToDesktop:
            ::korvane::PostMessage(HWND_BROADCAST, serviceControl, m_nExitAction == kExitRestartApps ? 0 : 1, 0);
            platform::sleepMs(kAfterBroadcastMs);
            break;
        case kExitReboot:
        case kExitShutdown: {
            const bool shutDown = m_nExitAction == kExitShutdown;
            if (ShutdownSystem(shutDown)) {
                // Posted, not sent, so this handler finishes before the main window begins to
                // close.
                if (CWnd* main = AfxGetMainWnd(); main != nullptr && main->GetSafeHwnd() != nullptr)
                    main->PostMessage(WM_CLOSE, 0, 0);
            } else {
                // The computer keeps running: DeskScreen stays open and says why.
                const std::string text = shutDown ? "The computer could not be shut down." : "The computer could not be restarted.";
                m_Log.LogError(text);
                ShowStatus(text, SW_SHOW);
                if (m_pStatusDlg) m_pStatusDlg->Finish(TRUE);
            }
            break;
        }
        default: break;
    }
    m_nExitAction = kExitNone;
}

// ---------------------------------------------------------------- status codes

void CDeskScreenDlg::OnSnapshotLoaded() {
    m_pStatusDlg->SetMessage("Snapshot Loaded Successfully", "", 0);
    m_pStatusDlg->ShowStatus(SW_HIDE);
    // Whether the engine asked for this load in the last minute (64-bit ticks; "never" fails).
    const std::uint64_t asked = GetLastStoreLoadTime();
    // The marker is tested first because the difference means nothing without a real request time.
    // A request at 100000 ms and a load at 130000 ms give 30000 ms, inside the minute, so the
    // engine gets a report.
    const bool byEngine = asked != kNoStoreLoad && platform::uptimeMs() - asked < kEngineLoadAnswerMs;
    std::string report = "Snapshot Loaded Successfully";
    // The lambda refers to the report variable, so it sends whatever text stands there at the
    // moment of the call. A load that the engine did not ask for sends nothing.
    const auto sendReport = [&] {
        if (!byEngine) return;
        const std::u16string text = AnsiToWide(report);
        SendToEngine(EventMessage::withWideText(48, text).encode());
    };
    CRecallWnd* recall = m_Pages.pRecall;
    if (recall != nullptr && recall->GetRememberChoice() == 0) {
        CKorvaneMessageTickBox box("Snapshot Loaded Successfully", "", 4, "Remember for this session?", this);
        box.SetNotifyMessage(WM_RECALL_REMEMBER);
        box.SetAltNotifyMessage(WM_RECALL_AUTO_START);
        report = "Snapshot Loaded, Recall is ready now...";
        // Sent before the box opens, so the engine's answer does not depend on how long the
        // operator takes.
        sendReport();
        if (box.DoModal() == IDOK) {
            OnRecallMode(1, 0);
            ReleasePageButtons(PageButton(kRecallButton), true);
        }
        return;
    }
    // Here the operator has already made a choice for the session: recall starts at once when that
    // choice was to start, otherwise the load is only reported.
    if (recall != nullptr && recall->GetAutoStart() != 0) {
        OnRecallMode(1, 0);
        ReleasePageButtons(PageButton(kRecallButton), true);
        report = "Snapshot Loaded, Recall is ready now...";
    }
    sendReport();
}

LRESULT CDeskScreenDlg::OnStatusCode(WPARAM code, LPARAM argument) {
    if (!m_pStatusDlg) return 0;
    // For codes 2, 3 and 5 a non-zero argument announces that the work begins and 0 that it is
    // done.
    switch (code) {
        case 0: m_pStatusDlg->UpdateWindow(); break;
        case 2:
            if (argument != 0) ShowStatus("Loading Snapshot", SW_SHOW);
            else OnSnapshotLoaded();
            break;
        case 3:
            if (argument != 0) ShowStatus("Saving Snapshot", SW_SHOW);
            else {
                m_pStatusDlg->SetMessage("Snapshot Saved Successfully", "", 0);
                m_pStatusDlg->Finish(TRUE);
            }
            break;
        case 5:
            if (argument != 0) ShowStatus("Processing Files/Folders", SW_SHOWNORMAL);
            else m_pStatusDlg->ShowStatus(SW_HIDE);
            break;
        case 6:
            m_pStatusDlg->SetMessage("Console Restored Successfully", "", 0);
            m_pStatusDlg->ShowStatus(SW_HIDE);
            break;
        case 7:
            // The argument is the exit action that BeginExit posted along with this code.
            m_nExitAction = static_cast<int>(argument);
            ShowStatus("Updating the 'As Was' Snapshot ", SW_SHOW);
            break;
        default: break;
    }
    return 0;
}

void CDeskScreenDlg::OnDestroy() {
    KillTimer(kServiceTimer);
    KillTimer(kExitTimer);
    // The order is needed: the dispatcher's pointer goes first, then the adapter it pointed to,
    // then the keypad the adapter refers to. Releasing the keypad also restores the normal caret
    // blink if a letter was still open.
    m_Pages.pKeypad = nullptr;
    m_pKeypadTarget.reset();
    m_pKeypad.reset();
    CDialog::OnDestroy();
    for (HBITMAP* bitmap : {&m_hBackgroundBitmap, &m_hBarBitmap}) {
        if (*bitmap != nullptr) DeleteObject(*bitmap);
        *bitmap = nullptr;
    }
    for (HBITMAP& bitmap : m_hStatusBitmaps) {
        if (bitmap != nullptr) DeleteObject(bitmap);
        bitmap = nullptr;
    }
    // Only the pointer is withdrawn from the dispatcher; the adapter object itself stays with the
    // dialog.
    m_Pages.pTimecodeWindow = nullptr;
}

// Reports the background as erased without painting it, which avoids flicker; OnPaint fills the
// whole client area itself.
BOOL CDeskScreenDlg::OnEraseBkgnd(CDC*) { return TRUE; }

// Black under the child windows, which paint themselves over it: where no page covers the
// dialog (beside the timecode window on the settings, filing and recall pages) it stays black.
void CDeskScreenDlg::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, RGB(0, 0, 0));
}

}  // namespace korvane
