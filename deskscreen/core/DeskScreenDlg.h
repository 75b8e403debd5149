#pragma once
// DeskScreen's main window: a captionless 640 x 480 dialog of the window class
// "KorvaneFrontAppUniqueClass" (by which DeskEngine finds it for "TimecodeMessage"). It owns the
// four servers through which DeskEngine, the DAW bridges, PreampLink and the monitor-select
// connection reach the screen, the status dialog, and leads the exit.
//
// Start-up (OnInitDialog) starts the servers, then DeskEngine from the program folder, and
// watches for DeskEngine's first message from the service timer, so the GUI thread never
// blocks: after kAttachWaitMs without one the operator is asked to retry (DeskEngine is started
// again) or to end DeskScreen.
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

#include "common/base/EventLogEntry.h"
#include "common/wire/ByteArray.h"
#include "deskscreen/core/ScreenServers.h"
#include "framework/dialogs/Dialog.h"

namespace korvane {

class CStatusDlg;

class CDeskScreenDlg : public CDialog, public CScreenServers::Sink {
public:
    static constexpr UINT IDD = 102;
    static constexpr const char* kWindowClass = "KorvaneFrontAppUniqueClass";

    static constexpr UINT_PTR kServiceTimer = 33;
    static constexpr UINT kServiceTimerMs = 10;
    static constexpr UINT_PTR kExitTimer = 35;

    // How long DeskEngine has to send its first message after it was started.
    static constexpr std::uint64_t kAttachWaitMs = 300000;

    enum ExitAction : int { kExitNone = 0, kExitRestartApps = 1, kExitReboot = 2, kExitShutdown = 3, kExitToDesktop = 4 };
    // The exit timer's delays: after the exit event without an answer, after the engine's
    // acknowledgement, after the "As Was" store's confirmation, and after the store request
    // when the engine never confirms it.
    static constexpr UINT kExitDirectWaitMs = 10000;
    static constexpr UINT kExitAcknowledgedWaitMs = 5000;
    static constexpr UINT kExitStoredWaitMs = 1000;
    static constexpr UINT kExitStoreWaitMs = 30000;
    // The pause after a broadcast to SuiteLauncher.
    static constexpr std::uint32_t kAfterBroadcastMs = 1000;

    explicit CDeskScreenDlg(CWnd* parent = nullptr);
    ~CDeskScreenDlg() override;

    // --- start-up and attach
    enum class AttachState { NotStarted, Waiting, Attached, GaveUp };
    AttachState GetAttachState() const { return m_AttachState; }
    // Starts DeskEngine (ending a running copy first) and begins the wait for its first message.
    void AttachToConsole();
    CScreenServers& Servers() { return *m_pServers; }
    CSocketComms* ConsoleSocket() const { return m_pServers->Console(); }

    // --- exit
    // TRUE when the "As Was" store was requested (the action waits for the engine), FALSE when
    // the exit timer was started directly. caller: the confirming dialog, closed with IDOK.
    BOOL BeginExit(int action, CWnd* caller);
    // The engine's answers: the "As Was" snapshot is stored (StoreMessage status 5); the engine
    // has taken the exit event (event 5).
    void OnAsWasStored();
    void OnExitAcknowledged();
    int GetExitAction() const { return m_nExitAction; }
    // The delay the exit timer was last started with (0 before any exit).
    UINT GetExitTimerDelay() const { return m_nExitTimerMs; }
    // Reboots (false) or shuts down (true) the computer; whether it was accepted.
    static bool ShutdownSystem(bool shutDown);

    // --- the service timer
    // One tick of timer 33: connection watch, the attach watch and the four drains.
    void ServiceTick();
    bool WasConsoleConnected() const { return m_nLastConnectionState != 0; }

    CStatusDlg* StatusDialog() const { return m_pStatusDlg.get(); }

    // CScreenServers::Sink
    void OnDawPacket(const CDataPacket& packet) override;
    void OnConsolePacket(const CDataPacket& packet) override;
    void OnPreampPacket(const CDataPacket& packet) override;
    void OnMonitorPacket(const CDataPacket& packet) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    void OnTimer(UINT_PTR id);
    void OnDestroy();
    BOOL OnEraseBkgnd(CDC* dc);
    LRESULT OnStatusCode(WPARAM code, LPARAM argument);

    DECLARE_MESSAGE_MAP()

private:
    void CheckProductionTesting();
    void CheckScreenResolution();
    void EnsureDeskLcd();
    void WatchAttach();
    void OnExitTimer();
    bool SendToEngine(const ByteArray& bytes);
    void SendPage(int page);
    void ShowStatus(const std::string& text, int command);
    void ArmExitTimer(UINT ms);

    std::unique_ptr<CScreenServers> m_pServers;
    std::unique_ptr<CStatusDlg> m_pStatusDlg;
    CEventLogEntry m_Log;
    HICON m_hIcon = nullptr;

    int m_nCurrentPage = 0;
    int m_nLastConnectionState = 0;
    AttachState m_AttachState = AttachState::NotStarted;
    std::uint64_t m_nAttachStartMs = 0;
    bool m_bAttachBoxOpen = false;

    int m_nExitAction = kExitNone;
    UINT m_nExitTimerMs = 0;
};

}  // namespace korvane
