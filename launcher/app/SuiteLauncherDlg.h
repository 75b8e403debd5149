#pragma once
// SuiteLauncher's main dialog (template 102): never shown, it owns the tray icon and its menu,
// starts the suite (ends what an earlier run left, prepares the embedded console host, starts
// DeskScreen), animates the tray icon on DeskEngine's heartbeat, and runs the operations:
// restart, stop and exit of the whole suite behind DeskEngine's save handshake, restarts of
// single programs, the engineering broadcasts, the embedded host's commands and the
// "NewComputer" switch. It also hands the console keys DeskScreen forwards to the remote keys
// controller.
//
// The save handshake ("msgServiceControl"): an operation broadcasts 3 (save now) and waits for 4
// (saved) up to kSaveWaitMs, or kStoppedWaitMs without asking when the suite was stopped last, or
// when a stop from outside (RequestStop) comes while DeskEngine's heartbeat is not seen; requests
// that come while one waits are dropped. A save asked for and not confirmed while DeskEngine runs
// is told before the operation goes on: in the event log, and to the operator in a box (not for a
// stop from outside, which has no operator to wait for).
//
// A stop request from outside (RequestStop, any thread) holds every later start: a program the
// start sequence or a restart is about to start is not started once the suite is ending.
//
// Everything runs on the GUI thread; the monitors and the links' receive threads run beside it.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "common/gui/TrayIcon.h"
#include "framework/dialogs/Dialog.h"
#include "launcher/hostlink/HostShellClient.h"
#include "launcher/monitors/CpuLoadMonitor.h"
#include "launcher/monitors/ProcessMonitor.h"

namespace korvane {

class CMenu;
class CRemoteKeysControllerDlg;

enum LauncherOperation : std::int32_t {
    enOpNone = 0,
    enOpRestartKorSoftware = 1,
    enOpExit = 2,
    enOpStopApps = 3,
};

class CSuiteLauncherDlg : public CDialog {
public:
    static constexpr UINT IDD = 102;
    static constexpr UINT_PTR kHeartbeatTimer = 0;
    static constexpr UINT_PTR kHandshakeTimer = 1;
    static constexpr UINT kHeartbeatWatchMs = 1000;
    static constexpr UINT kSaveWaitMs = 10000;
    static constexpr UINT kStoppedWaitMs = 2000;
    static constexpr std::uint32_t kStopPauseMs = 1000;
    static constexpr std::uint32_t kStartPauseMs = 3000;
    static constexpr std::uint32_t kKillWaitMs = 10;
    // The stop passes over the suite's programs: a program a dying one started after a pass
    // looked is ended by the next, until a pass finds none (at most this many passes).
    static constexpr int kKillPasses = 20;
    static constexpr int kFrameCount = 12;
    static constexpr const char* kTrayTip = "Velk Korvane";
    static constexpr const char* kKillFailedFormat = "Failed to Kill %s error:%x";
    static constexpr const char* kCannotStartFormat = "Cannot start %s: it is not installed in %s";
    static constexpr const char* kNotStartedFormat = "%s is not started: the suite is ending";
    static constexpr const char* kEndingText = "Ending the suite";
    // Told (event log and a box) when DeskEngine runs but did not answer the save request.
    static constexpr const char* kSaveUnconfirmedText =
        "DeskEngine did not confirm that the console's state is saved: the changes since its last save may be lost.";
    // The box holds the operation until the operator's OK, or at most this long.
    static constexpr int kSaveNoticeSeconds = 60;
    static constexpr const char* kEndedText = "The suite has ended";

    enum Command : UINT {
        ID_FULL_REBOOT = 32771,
        ID_CONSOLE_REBOOT = 32772,
        ID_DAW_REBOOT = 32773,
        ID_CONSOLE_DEBUG_WINDOW = 32774,
        ID_DAW_DEBUG_WINDOW = 32775,
        ID_EXIT = 32776,
        ID_STOP_ALL = 32777,
        ID_KILL_SHELL = 32778,
        ID_RESTART_SHELL = 32779,
        ID_DEBUG_SHELL = 32780,
        ID_NEW_COMPUTER = 32781,
        ID_ENGINEERS = 32786,
        ID_CONSOLE_DEBUG_LOG = 32788,
        ID_CONSOLE_DIAGNOSTICS = 32789,
        ID_RESET_FADER_TOUCH = 32790,
        ID_PHASE_INVERT = 32791,
        ID_CALIBRATE_MIN = 32792,
        ID_CALIBRATE_MAX = 32793,
    };

    // What the launcher ends at every stop besides the suite: the maker's older console
    // programs. None of them exists on this computer, so the list is empty.
    static const std::vector<std::string>& LegacyProcessList();
    // The suite's programs the stop-apps routine ends, in table order: every one but the
    // launcher (and the reserved entry). MixEngine is ended after them.
    static std::vector<std::string> SuiteKillList();

    explicit CSuiteLauncherDlg(CWnd* parent = nullptr);
    ~CSuiteLauncherDlg() override;

    // The handlers of the registered messages; both answer 0 (1 for keys before the controller).
    LRESULT OnServiceControl(WPARAM wp, LPARAM lp);
    LRESULT OnRemoteKeysControl(WPARAM wp, LPARAM lp);

    // A request of restart, exit or stop (tray command or message): dropped while one is pending.
    void RequestOperation(LauncherOperation operation);
    void BeginOperation();
    void RunPendingOperation();
    void StopApps();
    void RestartSuite();
    void ExitSuite();
    // One pass over the suite's processes: each whose image is in the list is killed and waited
    // for up to waitMs; true when one had not ended by then (a warning in the event log, once).
    bool KillProcessList(const std::vector<std::string>& names, std::uint32_t waitMs);
    void KillLegacyPrograms();
    // The suite's programs in table order, then MixEngine, pass after pass until none is left.
    void KillSuitePrograms();
    void KillDawBridges();
    // Starts a program of the program folder, ending its running copies first; a program that
    // is not installed is reported to the event log. Starts nothing once a stop was requested.
    bool StartProgram(std::string_view image);
    // The suite is to end (a signal): from any thread, also before the dialog exists.
    void RequestStop();
    bool StopRequested() const { return m_bStopRequested.load(); }

    // How the dialog ends its program (the exit operation, OK): by default the message loop is
    // asked to quit.
    void SetEndHandler(std::function<void()> end) { m_EndHandler = std::move(end); }
    bool Ended() const { return m_bEnded; }
    // The pauses of the stop-apps routine (before the kills) and of the start sequence (before
    // DeskScreen starts); tests that fire the timers by hand set them to 0.
    void SetPauses(std::uint32_t stopMs, std::uint32_t startMs) {
        m_nStopPauseMs = stopMs;
        m_nStartPauseMs = startMs;
    }

    // Every killed process's image, in the order of the kills (tests watch the stop order).
    using KillObserver = std::function<void(const std::string& image)>;
    void SetKillObserver(KillObserver observer) { m_KillObserver = std::move(observer); }

    LauncherOperation PendingOperation() const { return m_nPendingOperation; }
    LauncherOperation LastOperation() const { return m_nLastOperation; }
    int NewComputer() const { return m_nNewComputer; }
    int PhaseFlag() const { return m_nPhaseFlag; }
    UINT MenuId() const { return m_nMenuId; }
    // The heartbeat frame shown (0 to 11), or -1 while the idle icon shows.
    int TrayFrame() const { return m_nTrayFrame; }
    CTrayIcon& Tray() { return m_Tray; }
    CHostShellClient* HostClient() { return m_pHostClient.get(); }
    CRemoteKeysControllerDlg* RemoteKeys() { return m_pRemoteKeys.get(); }
    CProcessMonitor* ProcessMonitor() { return m_pProcessMonitor.get(); }

    // The tray's callback: the menu on a right-button release, "Full Korvane Reboot" on a double
    // click.
    void OnTrayNotify(WPARAM wp, LPARAM lp);
    void ShowTrayMenu();

    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnTimer(UINT_PTR id);
    void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu);
    void OnFullReboot();
    void OnConsoleReboot();
    void OnDawReboot();
    void OnConsoleDebugWindow();
    void OnConsoleDebugLog();
    void OnConsoleDiagnostics();
    void OnDawDebugWindow();
    void OnResetFaderTouch();
    void OnPhaseInvert();
    void OnCalibrateMinimum();
    void OnCalibrateMaximum();
    void OnNewComputerSwitch();
    void OnKillShell();
    void OnRestartShell();
    void OnDebugShell();
    void OnStopAll();
    void OnExit();
    DECLARE_MESSAGE_MAP()

private:
    void Broadcast(UINT message, WPARAM wp, LPARAM lp);
    void ShowIdleIcon();
    void EndLauncher();
    // The handshake's time-out: tells an unconfirmed save, then runs the pending operation.
    void OnSaveWaitOver();
    // A host command that failed: always logged; a box only for the command an operator gave from
    // the tray (kill, restart or debug the shell), never during the start, a restart, a stop or
    // the exit, and never once a stop is requested, so nothing waits for an answer nobody gives.
    void ReportHostFailure(const std::string& text);
    // A host command of the start, a stop or the exit. Once a stop is requested it goes out only
    // on a link that is up: a host that cannot be reached must not hold the end for its
    // connection time-outs.
    bool HostCommand(std::string_view image, std::int32_t action, bool report);
    // Runs an operator's host command, whose failure gets its box.
    template <typename Command>
    void AsOperator(Command command) {
        m_bOperatorCommand = true;
        command();
        m_bOperatorCommand = false;
    }

    HICON m_hIcon = nullptr;
    LauncherOperation m_nPendingOperation = enOpNone;
    LauncherOperation m_nLastOperation = enOpNone;
    bool m_bSaveRequested = false;  // the pending operation asked DeskEngine to save
    bool m_bTellingUnsaved = false;  // the box of an unconfirmed save is up
    int m_nNewComputer = 1;
    int m_nPhaseFlag = 1;
    UINT m_nMenuId = 0;
    int m_nTrayFrame = -1;
    UINT m_msgServiceControl = 0;
    UINT m_msgRemoteKeys = 0;
    UINT m_msgShowHideAssign = 0;
    UINT m_msgShowHideHui = 0;
    UINT m_msgToAssign = 0;
    UINT m_msgTrayNotify = 0;
    CTrayIcon m_Tray;
    bool m_bTrayCreated = false;
    std::unique_ptr<CHostShellClient> m_pHostClient;
    std::unique_ptr<CRemoteKeysControllerDlg> m_pRemoteKeys;
    std::unique_ptr<CProcessMonitor> m_pProcessMonitor;
    std::unique_ptr<CCpuLoadMonitor> m_pCpuLoadMonitor;
    KillObserver m_KillObserver;
    std::function<void()> m_EndHandler;
    bool m_bEnded = false;
    bool m_bOperatorCommand = false;  // an operator's host command runs (GUI thread only)
    // A pause of the start or stop sequence, on the suite's clock, that a stop request ends at once.
    void PauseUnlessStopped(std::uint32_t ms);

    std::atomic<bool> m_bStopRequested{false};
    std::mutex m_StopLock;
    std::condition_variable m_StopChanged;
    std::set<pid_t> m_Killed;  // the processes the running stop has killed
    std::uint32_t m_nStopPauseMs = kStopPauseMs;
    std::uint32_t m_nStartPauseMs = kStartPauseMs;
};

}  // namespace korvane
