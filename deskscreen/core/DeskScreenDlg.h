#pragma once
// DeskScreen's main window: a captionless 640 x 480 dialog of the window class
// "KorvaneFrontAppUniqueClass" (by which DeskEngine finds it for "TimecodeMessage"). It owns the
// four servers through which DeskEngine, the DAW bridges, PreampLink and the monitor-select
// connection reach the screen, the status dialog, and leads the exit.
//
// Start-up (OnInitDialog) starts the servers, then DeskEngine from the program folder, and
// watches for DeskEngine's first message from the service timer, so the GUI thread never
// blocks: the old copy is ended and the new one started by a thread of the dialog's own (an
// ended program's teardown is the kernel's and may take seconds), and after kAttachWaitMs from
// that start without a message the operator is asked to retry (DeskEngine is started again) or
// to end DeskScreen.
//
// The service timer (kServiceTimer, every kServiceTimerMs) empties the servers' queues, at
// most 25 messages a queue a tick, in the order 5502, 5501, 5510, 5503 (CScreenServers).
//
// Exit (BeginExit): 1 restarts the console applications, 2 restarts the computer, 3 shuts it
// down, 4 leaves the suite. Except for 1, and only when "AsWasSnapshot" allows it and the
// operator agrees, DeskEngine first stores the "As Was" snapshot; the action follows the
// engine's confirmation, or a time-out.

#include <cstdint>
#include <memory>
#include <string>

#include <array>
#include <atomic>
#include <thread>

#include "common/base/EventLogEntry.h"
#include "common/panels/ConsolePanelMap.h"
#include "common/wire/ByteArray.h"
#include "deskscreen/core/DlgPacketDataProcessing.h"
#include "deskscreen/core/ScreenServers.h"
#include "deskscreen/core/SocketPageSink.h"
#include "deskscreen/core/TimeCodeWindow.h"
#include "deskscreen/pages/ScreenPage.h"
#include "deskscreen/pages/settings/ExitTarget.h"
#include "deskscreen/widgets/DoubleBufferedStatic.h"
#include "deskscreen/widgets/StaticBitmapButton.h"
#include "framework/dialogs/Dialog.h"

namespace korvane {

class CGlobalKnobsNLeds;

class CConsoleKeypad;
class CDiagnosticsTarget;
class CStatusDlg;
struct DeskSetupRecord;

class CDeskScreenDlg : public CDialog,
                       public CDlgPacketDataProcessing,
                       public CScreenServers::Sink,
                       public CExitTarget {
public:
    static constexpr UINT IDD = 102;
    static constexpr UINT kConfiguratorTemplate = 135;  // the converter configurator's template
    static constexpr const char* kWindowClass = "KorvaneFrontAppUniqueClass";
    // The start-up notice of a settings store that cannot be written, and how long it stands
    // before it answers itself.
    static constexpr const char* kSettingsNotKeptCaption = "Settings Not Kept";
    static constexpr int kSettingsNoticeSeconds = 10;

    static constexpr UINT_PTR kServiceTimer = 33;
    static constexpr UINT kServiceTimerMs = 10;
    static constexpr UINT_PTR kExitTimer = kDeferredExitTimer;

    // A snapshot load the engine asked for less than this ago is reported back to it.
    static constexpr std::uint64_t kEngineLoadAnswerMs = 60000;
    // How long DeskEngine has to send its first message after it was started.
    static constexpr std::uint64_t kAttachWaitMs = 300000;
    // How often the service timer reaps the programs DeskScreen started that have ended: a
    // reap asks the system about every child, which a tick need not do.
    static constexpr std::uint64_t kReapPeriodMs = 1000;

    enum ExitAction : int { kExitNone = 0, kExitRestartApps = 1, kExitReboot = 2, kExitShutdown = 3, kExitToDesktop = 4 };
    // The exit timer's delays: after the exit event without an answer (the engine answers once
    // its mix setup is saved, so only a save that failed or hangs reaches it), after the
    // engine's acknowledgement, after the "As Was" store's confirmation, and after the store
    // request when the engine never confirms it.
    static constexpr UINT kExitDirectWaitMs = 30000;
    static constexpr UINT kExitAcknowledgedWaitMs = kEngineExitDelayMs;
    static constexpr UINT kExitStoredWaitMs = kUpdateExitDelayMs;
    static constexpr UINT kExitStoreWaitMs = 30000;
    // The pause after a broadcast to SuiteLauncher.
    static constexpr std::uint32_t kAfterBroadcastMs = 1000;

    // The page buttons along the bottom edge, left to right.
    static constexpr std::array<int, 12> kPageButtonIds = {1025, 1026, 3176, 3129, 1027, 1028,
                                                           1029, 1030, 1031, 1032, 1060, 1175};
    static constexpr int kAutomationButton = 1032;
    static constexpr int kRecallButton = 1060;
    static constexpr int kDiagnosticsButton = 1175;
    static constexpr int kFilingButton = 1030;
    static constexpr int kTwoTrackButton = 1027;
    static constexpr int kSettingsButton = 1029;
    // The window messages other windows send the main dialog.
    static constexpr UINT WM_PAGE_SELECT = 0x500;
    static constexpr UINT WM_ENABLE_PAGE_BUTTONS = 0x700;
    static constexpr UINT WM_STATUS_CODE = 0x701;
    static constexpr UINT WM_RECALL_AUTO_START = 0x710;
    static constexpr UINT WM_RECALL_REMEMBER = 0x711;
    static constexpr UINT WM_RECALL_IGNORE_FAILURES = 0x712;
    static constexpr UINT WM_RECALL_MODE = 0x427;

    explicit CDeskScreenDlg(CWnd* parent = nullptr);
    ~CDeskScreenDlg() override;

    // The pages the dialog creates, shows and hides (none owned here; a page not given is
    // skipped), each already made with the sinks it sends on (CScreenPageSet). Call before
    // Create or DoModal.
    void SetPages(const CScreenPages& pages);
    // The "System Diagnostics" dialog (not owned); none: a request for it is logged.
    void SetDiagnosticsDialog(CDiagnosticsTarget* dialog) { m_pDiagnostics = dialog; }

    // --- the desk setup
    // Reads "PrevDeskSetup.dat" from the program folder; whether it was there.
    bool LoadPreviousDeskSetup();
    // At start: the older store and client folders of the program folder move into the filing
    // page's store folder and its client folder (the passes folder) + "Clients\\".
    void MoveOldFolders();
    // Compares the panel table with the previous desk setup (when one was loaded), tells the
    // operator when it changed, and saves the table as the new previous desk setup.
    void CheckDeskConfiguration(const CConsolePanelMap& panelTable);
    // The panels the engine last reported found.
    const CConsolePanelMap& GetPanelMap() const { return m_PanelMap; }
    bool IsConfigurationChanged() const { return m_nConfigurationChanged != 0; }
    bool IsPreviousSetupLoaded() const { return m_nPreviousSetupLoaded != 0; }
    // Runs the diagnostics dialog, one at a time; 0 when one is already running.
    int ShowDiagnostics();
    CConsoleKeypad* Keypad() const { return m_pKeypad.get(); }
    CTimeCodeWindow& TimecodeWindow() { return m_TimecodeWindow; }

    // --- the status displays at the top
    // The converter status strip, after a converter status record (type 28).
    void RefreshStatusStrip();
    bool IsStatusStripOn() const { return m_nStatusStripOn != 0; }
    // The status pictures by bitmap id (3445-3457, 3813, 3859, 3871, 3872); null for another id.
    CDoubleBufferedStatic* StatusPicture(UINT bitmapId);

    // --- pages (the dispatcher's page switch)
    int ShowPage(int page, bool fromEngine) override;
    int GetCurrentPage() const { return m_nCurrentPage; }
    // Puts the button on when `on` is set, and every other page button of the one-page rule off.
    void ReleasePageButtons(CStaticBitmapButton* button, bool on);
    // The 8-byte page record to the engine; the low byte of the send's result.
    int SendPageMessage(int page);
    CStaticBitmapButton* PageButton(int id);
    bool IsRecallEnabled() const { return m_nRecallEnabled != 0; }
    bool IsBackgroundShown() const;
    // Recall mode on (1) or off (anything else), as message 0x427 asks.
    LRESULT OnRecallMode(WPARAM on, LPARAM);

    // --- start-up and attach
    // Starting: DeskEngine's old copy is being ended and the new one started; its first message
    // already counts.
    enum class AttachState { NotStarted, Starting, Waiting, Attached, GaveUp };
    AttachState GetAttachState() const { return m_AttachState; }
    // Starts DeskEngine (ending a running copy first) and begins the wait for its first message.
    void AttachToConsole();
    CScreenServers& Servers() { return *m_pServers; }
    CSocketComms* ConsoleSocket() const { return m_pServers->Console(); }
    // The console link as the pages send on it.
    CPageSink* ConsoleSink() { return &m_ConsoleSink; }
    // The monitor-select link (5503) as the settings page sends on it; it carries nothing
    // before the monitor server starts, once the pages are made.
    CPageSink& MonitorSink() { return m_MonitorSink; }

    // --- exit
    // TRUE when the "As Was" store was requested (the action waits for the engine), FALSE when
    // the exit timer was started directly. caller: the confirming dialog, closed with IDOK.
    BOOL BeginExit(int action, CWnd* caller) override;
    // The engine's answers re-arm the exit timer through the dispatcher: the "As Was" snapshot is
    // stored (status 5: 1000 ms), the engine has taken the exit event (event 5: 5000 ms).
    int GetExitAction() const { return m_nExitAction; }
    // Reboots (false) or shuts down (true) the computer; whether it was accepted.
    static bool ShutdownSystem(bool shutDown);

    // --- the service timer
    // One tick of timer 33: connection watch, the attach watch and the four drains.
    void ServiceTick();

    CStatusDlg* StatusDialog() const { return m_pStatusDlg.get(); }

    // CScreenServers::Sink
    void OnDawMessage(const CDataPacket& packet) override;
    void OnEngineMessage(const CDataPacket& packet) override;
    void OnPreampMessage(const CDataPacket& packet) override;
    void OnMonitorMessage(const CDataPacket& packet) override;

    // Escape is swallowed; F8 toggles the extended 2-track page; while recall runs, the arrows,
    // keypad plus, minus and 0, Tab and Enter walk the recall; keypad * and / are the automation
    // button in DAW mode; the mouse is held off while the keypad's caret hint shows.
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    // The main dialog keeps the place it gives itself (the screen's top left).
    BOOL CheckAutoCenter() override { return FALSE; }
    LRESULT OnBitmapButton(WPARAM state, LPARAM button);
    LRESULT OnPageSelect(WPARAM page, LPARAM);
    LRESULT OnEnablePageButtons(WPARAM enable, LPARAM);
    LRESULT OnRecallAutoStart(WPARAM, LPARAM flag);
    LRESULT OnRecallRemember(WPARAM, LPARAM flag);
    LRESULT OnRecallIgnoreFailures(WPARAM, LPARAM flag);
    LRESULT OnFromBravik(WPARAM code, LPARAM page);
    LRESULT OnTimecodeMessage(WPARAM, LPARAM);
    void OnOK() override {}
    void OnCancel() override {}
    void OnTimer(UINT_PTR id);
    void OnLButtonDblClk(UINT flags, CPoint point);
    void OnDestroy();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnPaint();
    LRESULT OnStatusCode(WPARAM code, LPARAM argument);

    DECLARE_MESSAGE_MAP()

private:
    void CreatePages();
    void CreatePageButtons();
    void ShowPageWindow(int page, bool fromEngine);
    void HidePageWindow(int page, bool fromEngine);
    CScreenPage* PageWindow(int page) const;
    void StopRecallIfRunning();
    void OnEngineRecord(std::span<const std::uint8_t> bytes);
    void OnEngineEvent(std::int32_t code, std::uint8_t a, std::uint8_t b);
    void CreateStatusPictures();
    void ShowPicture(UINT bitmapId, bool show);
    bool IsPictureShown(UINT bitmapId);
    void OnSnapshotLoaded();
    // The automation button (and keypad * and / in DAW mode): the DAW automation notice, or the
    // legacy automation front end brought to the front or started.
    int OnAutomationButton();
    void CheckProductionTesting();
    void CheckScreenResolution();
    // A settings store that can be read but not written: the operator is told, once at the
    // start, that settings changes are not kept.
    void CheckSettingsStore();
    void EnsureDeskLcd();
    void WatchAttach();
    // Joins a start of DeskEngine that has ended: says when it failed and starts the wait for
    // the engine's first message.
    void CollectEngineStart();
    void OnExitTimer();
    bool SendToEngine(const ByteArray& bytes);
    void ShowStatus(const std::string& text, int command);
    void ArmExitTimer(UINT ms);

    std::unique_ptr<CScreenServers> m_pServers;
    CSocketPageSink m_ConsoleSink{*m_pServers->Console()};
    CSocketPageSink m_MonitorSink{*m_pServers->Monitor()};
    std::unique_ptr<CStatusDlg> m_pStatusDlg;
    CEventLogEntry m_Log;

    CConsolePanelMap m_PanelMap;
    std::array<CStaticBitmapButton, kPageButtonIds.size()> m_PageButtons;
    CDoubleBufferedStatic m_Background;
    CDoubleBufferedStatic m_ButtonBar;
    HBITMAP m_hBackgroundBitmap = nullptr;
    HBITMAP m_hBarBitmap = nullptr;
    bool m_bPagesReady = false;
    std::unique_ptr<DeskSetupRecord> m_pPreviousDeskSetup;
    std::unique_ptr<DeskSetupRecord> m_pCurrentDeskSetup;
    int m_nConfigurationChanged = 0;
    int m_nPreviousSetupLoaded = 0;
    CDiagnosticsTarget* m_pDiagnostics = nullptr;
    std::unique_ptr<CConsoleKeypad> m_pKeypad;
    std::unique_ptr<CConsoleKeyTarget> m_pKeypadTarget;
    CTimeCodeWindow m_TimecodeWindow;
    std::unique_ptr<CTimecodeWindowTarget> m_pTimecodeTarget;
    // The shared knobs, LEDs and buttons the EQ page borrows.
    std::unique_ptr<CGlobalKnobsNLeds> m_pKnobHolder;
    // The DAW port map the dispatcher numbers the DAW records' strips by, when none was given.
    // The converter status strip (14 pictures), the DAW Active indicator and the 8T Groups pair.
    std::array<CDoubleBufferedStatic, 17> m_StatusPictures;
    std::array<HBITMAP, 17> m_hStatusBitmaps{};
    int m_nStatusStripOn = 0;
    std::uint8_t m_nLastRate = 255;
    std::uint8_t m_nLastSync = 255;
    std::string m_strLastLock;
    bool m_bAutomationNoticeOpen = false;
    bool m_bTwoTrackExtended = false;
    int m_nRecallEnabled = 0;
    int m_nDawAutomation = 0;
    std::uint8_t m_nAutomationType = 1;

    int m_nCurrentPage = 0;
    int m_nLastConnectionState = 0;
    AttachState m_AttachState = AttachState::NotStarted;
    std::uint64_t m_nAttachStartMs = 0;
    // The start of DeskEngine under way, and its ProgramStart once it is done (kStartRunning before).
    static constexpr int kStartRunning = -1;
    std::thread m_EngineStart;
    std::atomic<int> m_nEngineStart{kStartRunning};
    std::uint64_t m_nLastReapMs = 0;
    bool m_bAttachBoxOpen = false;

    int m_nExitAction = kExitNone;
};

}  // namespace korvane
