/*
 * Runs the suite from a hidden dialog with a tray icon: it ends what an earlier run left, starts
 * DeskScreen, and later restarts, stops or exits the suite. These requests meet in
 * RequestOperation, which normally asks DeskEngine to save; the Saved answer or the handshake
 * timer then leads to RunPendingOperation, which does the work. Operations run on the GUI thread,
 * while RequestStop may come from the signal thread and sets a flag under m_StopLock. That flag
 * cuts pauses short, keeps programs from being started and holds back failure notices.
 */
#include "launcher/app/SuiteLauncherDlg.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <fmt/printf.h>

#include "common/base/DebugOutput.h"
#include "common/base/EventLogEntry.h"
#include "common/names/FolderNames.h"
#include "common/names/ProcessNames.h"
#include "common/names/RegistryNames.h"
#include "common/names/WindowMessageNames.h"
#include "common/process/ProcessControl.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/drawing/Resources.h"
#include "framework/windows/InputState.h"
#include "framework/windows/Menu.h"
#include "framework/windows/WinApp.h"
#include "framework/windows/WinConstants.h"
#include "launcher/app/LauncherResources.h"
#include "launcher/app/RemoteKeysControllerDlg.h"
#include "launcher/hostlink/MapHostDrive.h"
#include "platform/process/ProcessTable.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

constexpr std::string_view kPhaseValueName = "_FireWire_MonPhaseInv";
constexpr const char* kHostShellImage = "HostWatchCE.exe";
constexpr const char* kHostEngineImage = "DeskEngineCE.exe";
constexpr const char* kHostDebugImages[] = {"ClientShutdown.exe", "ConmanClient2.exe", "CMAccept.exe"};
constexpr const char* kHostDrive = "N:";

constexpr const char* kContactSupport = "Contact Zet Velk Support if you need assistance.";
// The %s takes "Minimum" or "Maximum" from the two calibration commands.
constexpr const char* kCalibrationTail =
    "\n\nThis is for the use of Zet Velk Engineers only!\nContact Zet Velk Support if you need assistance.\n\nThis "
    "will take a few seconds, please wait for the process to complete before doing anything!\n\nClick OK when the "
    "Faders/Pots are at their %s positions.";

}  // namespace

BEGIN_MESSAGE_MAP(CSuiteLauncherDlg, CDialog)
    ON_WM_TIMER()
    ON_WM_INITMENUPOPUP()
    ON_COMMAND(ID_FULL_REBOOT, &CSuiteLauncherDlg::OnFullReboot)
    ON_COMMAND(ID_CONSOLE_REBOOT, &CSuiteLauncherDlg::OnConsoleReboot)
    ON_COMMAND(ID_DAW_REBOOT, &CSuiteLauncherDlg::OnDawReboot)
    ON_COMMAND(ID_CONSOLE_DEBUG_WINDOW, &CSuiteLauncherDlg::OnConsoleDebugWindow)
    ON_COMMAND(ID_CONSOLE_DEBUG_LOG, &CSuiteLauncherDlg::OnConsoleDebugLog)
    ON_COMMAND(ID_CONSOLE_DIAGNOSTICS, &CSuiteLauncherDlg::OnConsoleDiagnostics)
    ON_COMMAND(ID_DAW_DEBUG_WINDOW, &CSuiteLauncherDlg::OnDawDebugWindow)
    ON_COMMAND(ID_RESET_FADER_TOUCH, &CSuiteLauncherDlg::OnResetFaderTouch)
    ON_COMMAND(ID_PHASE_INVERT, &CSuiteLauncherDlg::OnPhaseInvert)
    ON_COMMAND(ID_CALIBRATE_MIN, &CSuiteLauncherDlg::OnCalibrateMinimum)
    ON_COMMAND(ID_CALIBRATE_MAX, &CSuiteLauncherDlg::OnCalibrateMaximum)
    ON_COMMAND(ID_NEW_COMPUTER, &CSuiteLauncherDlg::OnNewComputerSwitch)
    ON_COMMAND(ID_KILL_SHELL, &CSuiteLauncherDlg::OnKillShell)
    ON_COMMAND(ID_RESTART_SHELL, &CSuiteLauncherDlg::OnRestartShell)
    ON_COMMAND(ID_DEBUG_SHELL, &CSuiteLauncherDlg::OnDebugShell)
    ON_COMMAND(ID_STOP_ALL, &CSuiteLauncherDlg::OnStopAll)
    ON_COMMAND(ID_EXIT, &CSuiteLauncherDlg::OnExit)
END_MESSAGE_MAP()

const std::vector<std::string>& CSuiteLauncherDlg::LegacyProcessList() {
    // With an empty list KillLegacyPrograms matches no process. The static object lets the
    // function return a reference that stays valid.
    static const std::vector<std::string> none;
    return none;
}

std::vector<std::string> CSuiteLauncherDlg::SuiteKillList() {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < SuiteProcessList.size(); ++i) {
        // The position in SuiteProcessList is the SuiteProcess value, so the two must keep the
        // same order. The launcher leaves itself out, and so do entries without a name.
        if (static_cast<SuiteProcess>(i) == SuiteProcess::SuiteLauncher || SuiteProcessList[i].empty()) continue;
        names.emplace_back(SuiteProcessList[i]);
    }
    return names;
}

CSuiteLauncherDlg::CSuiteLauncherDlg(CWnd* parent) : CDialog(IDD, parent) {
    launcher_res::RegisterLauncherResources();
    m_hIcon = LoadIcon(launcher_res::kProgramIcon);
    // The Windows settings a console PC gets (command completion, error reporting, balloon
    // tips) have no counterpart here: none is written.
    CLocalMachineRegistryObject().ReadInt(SuiteRegistryKey, NewComputerValueName, m_nNewComputer, 1);
    CCurrentUserRegistryObject().ReadInt(SuiteRegistryKey, kPhaseValueName, m_nPhaseFlag, 1);
    // Registered messages get their number at run time, so they are kept in members and compared
    // in WindowProc. A failed registration leaves 0, which WindowProc and Broadcast both check
    // for.
    m_msgServiceControl = RegisterWindowMessage(MessageName::msgServiceControl);
    m_msgRemoteKeys = RegisterWindowMessage(MessageName::msgKorvaneRKControl);
    m_msgShowHideAssign = RegisterWindowMessage(MessageName::msgShowHideAssign);
    m_msgShowHideHui = RegisterWindowMessage(MessageName::msgShowHideHUI);
    m_msgToAssign = RegisterWindowMessage(MessageName::msgToAssign);
    m_msgTrayNotify = RegisterWindowMessage(CTrayIcon::CallbackMessageName);
    m_pProcessMonitor = std::make_unique<CProcessMonitor>(CProcessMonitor::SuiteWatchList());
    m_pCpuLoadMonitor = std::make_unique<CCpuLoadMonitor>(true);
}

CSuiteLauncherDlg::~CSuiteLauncherDlg() {
    // The host client goes first because its failure callback holds a pointer to this dialog.
    m_pHostClient.reset();
    m_pRemoteKeys.reset();
    if (m_bTrayCreated) m_Tray.Remove(m_nMenuId);
    // The watchers end with the dialog, so the program ends with no thread left running.
    m_pProcessMonitor.reset();
    m_pCpuLoadMonitor.reset();
}

// The start sequence, which runs inside Create: tray icon, host link, clean-up of an earlier run,
// start of the suite, then the remote keys. It pauses and waits on the GUI thread, so a stop
// request is looked at between the steps and within the pauses.
BOOL CSuiteLauncherDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_nPendingOperation = enOpNone;
    m_nLastOperation = enOpNone;
    // This id picks the menu and also names the tray icon, so OnTrayNotify compares against it. It
    // is set once here and does not follow a later change of m_nNewComputer.
    m_nMenuId = m_nNewComputer != 0 ? launcher_res::kMenuNewComputer : launcher_res::kMenuEmbeddedHost;
    ShowWindow(SW_HIDE);
    // Without a tray icon the sequence ends here, before a program is stopped or started.
    if (!m_Tray.Add(m_hWnd, LoadIcon(launcher_res::kProgramIcon), m_nMenuId, kTrayTip)) return -1;
    m_bTrayCreated = true;
    m_pHostClient = std::make_unique<CHostShellClient>(m_nNewComputer, CHostShellClient::ConfiguredHost(),
                                                       [this](const std::string& text) { ReportHostFailure(text); });
    // Zero means the setup with an embedded host: its share is mapped to N: and the connection
    // opened before the first command is sent to it.
    if (m_nNewComputer == 0) {
        CMapHostDrive().Map(kHostDrive, CMapHostDrive::ConfiguredShare(CHostShellClient::ConfiguredHost()), "", "");
        if (!StopRequested()) m_pHostClient->Connect();
    }
    // Ends programs left by an earlier run. m_pRemoteKeys does not exist yet, which is why
    // StopApps tests it.
    StopApps();
    HostCommand(kHostShellImage, HostShellCommand::kStart, false);
    if (m_nNewComputer == 0) HostCommand(kHostShellImage, HostShellCommand::kStart, false);
    PauseUnlessStopped(m_nStartPauseMs);
    // Stops once more before it starts DeskScreen. After a stop request only the stopping half
    // happens, as StartProgram refuses.
    RestartSuite();
    // From here the idle icon returns if no heartbeat restarts this timer in time.
    SetTimer(kHeartbeatTimer, kHeartbeatWatchMs);
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    m_pRemoteKeys = std::make_unique<CRemoteKeysControllerDlg>();
    if (m_pRemoteKeys->Debug()) {
        // Modal, so OnInitDialog, and Create with it, returns after the debug window has closed.
        // The flag is then cleared and saved, so the window opens for one run per setting.
        m_pRemoteKeys->RunDebugWindow();
        m_pRemoteKeys->SetDebug(false);
        m_pRemoteKeys->SaveSettings();
    }
    return TRUE;
}

LRESULT CSuiteLauncherDlg::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    // WM_NULL has the value 0, and ShowTrayMenu posts it. Without this test it would match a
    // message whose registration failed and left 0.
    if (msg != 0) {
        if (msg == m_msgServiceControl) return OnServiceControl(wp, lp);
        if (msg == m_msgRemoteKeys) return OnRemoteKeysControl(wp, lp);
        if (msg == m_msgTrayNotify) {
            OnTrayNotify(wp, lp);
            return 0;
        }
    }
    return CDialog::WindowProc(msg, wp, lp);
}

// --- the handshake and the operations ------------------------------------------------------

LRESULT CSuiteLauncherDlg::OnServiceControl(WPARAM wp, LPARAM) {
    // Compared whole: a value outside the table never reads as one inside it.
    if (wp > static_cast<WPARAM>(ServiceControlCode::Saved)) return 0;
    // Restart takes the same way as the menu's full reboot, including the new host connection,
    // while Exit goes straight to the handshake.
    switch (static_cast<ServiceControlCode>(wp)) {
        case ServiceControlCode::Restart: OnFullReboot(); break;
        case ServiceControlCode::Exit: RequestOperation(enOpExit); break;
        case ServiceControlCode::Heartbeat:
            // The idle state is -1, so the first beat shows frame 0 and later beats step round the
            // ring.
            m_nTrayFrame = (m_nTrayFrame + 1) % kFrameCount;
            if (m_bTrayCreated) m_Tray.SetIcon(LoadIcon(launcher_res::kFirstFrameIcon + static_cast<UINT>(m_nTrayFrame)));
            // Setting a timer that already runs starts its time again, so it fires only after the
            // beats have stayed away for the full kHeartbeatWatchMs.
            SetTimer(kHeartbeatTimer, kHeartbeatWatchMs);
            break;
        case ServiceControlCode::Saved:
            // Late, while the operator reads that it did not come: the operation runs when the box goes.
            if (!m_bTellingUnsaved) RunPendingOperation();
            break;
        default: break;  // 3 is the launcher's own request; other values mean nothing
    }
    return 0;
}

void CSuiteLauncherDlg::RequestOperation(LauncherOperation operation) {
    // One operation at a time: a request made while another waits for its save is dropped, not
    // queued.
    if (m_nPendingOperation != enOpNone) return;
    // The operation is noted after the save request has gone out. That order loses nothing,
    // because the answer arrives as a message and is handled after this method has returned to the
    // message loop.
    BeginOperation();
    m_nPendingOperation = operation;
}

void CSuiteLauncherDlg::BeginOperation() {
    // Both branches below set this timer anew, so an operation begins with its full waiting time.
    KillTimer(kHandshakeTimer);
    // A stop from outside while DeskEngine's main loop does not beat (not started, or still
    // booting, its mix setup not loaded yet) has nobody to save either, and must not hold the
    // stop on an answer that cannot come.
    const bool engineBeats = m_nTrayFrame >= 0;
    // OnSaveWaitOver uses this flag to tell a missing answer from a save that was not asked for.
    m_bSaveRequested = false;
    // A stop signal while the icon is idle takes the branch without a save. The tray's Exit in the
    // same state still asks for one, because no stop has been requested from outside.
    if (m_nLastOperation == enOpStopApps || (StopRequested() && !engineBeats)) {
        // Stopped and not restarted since: nobody is there to save.
        SetTimer(kHandshakeTimer, kStoppedWaitMs);
        return;
    }
    m_bSaveRequested = true;
    SetTimer(kHandshakeTimer, kSaveWaitMs);
    // The broadcast can come back to this window too, where OnServiceControl ignores the code.
    Broadcast(m_msgServiceControl, static_cast<WPARAM>(ServiceControlCode::SaveNow), 0);
}

// Reached by the Saved answer or by the end of the waiting time, whichever is first. Stopping the
// timer keeps the other path from running the operation again.
void CSuiteLauncherDlg::RunPendingOperation() {
    KillTimer(kHandshakeTimer);
    m_bSaveRequested = false;
    const LauncherOperation pending = m_nPendingOperation;
    // Cleared before the operation runs: a request that arrives while it runs starts anew.
    m_nLastOperation = pending;
    // With enOpExit pending, for example, this is already enOpNone when ExitSuite starts, and the
    // switch works on the local copy.
    m_nPendingOperation = enOpNone;
    switch (pending) {
        case enOpExit: ExitSuite(); break;
        case enOpStopApps: StopApps(); break;
        case enOpRestartKorSoftware: RestartSuite(); break;
        default: break;
    }
}

void CSuiteLauncherDlg::OnTimer(UINT_PTR id) {
    // This timer is left running, so it may fire again while no beats come; showing the idle icon
    // twice changes nothing.
    if (id == kHeartbeatTimer) ShowIdleIcon();
    else if (id == kHandshakeTimer) OnSaveWaitOver();
}

void CSuiteLauncherDlg::OnSaveWaitOver() {
    // Windows timers repeat, so the handshake timer is stopped here to make it fire once.
    KillTimer(kHandshakeTimer);
    // A DeskEngine that is not running has nothing unsaved to lose; one that runs and did not
    // answer failed to save, or hangs.
    if (m_bSaveRequested && m_nPendingOperation != enOpNone &&
        platform::ProcessTable::isRunning(SuiteProcessName(SuiteProcess::DeskEngine))) {
        // The log entry is written in both cases. The box below is left out after a stop request,
        // which must not wait for someone to close it.
        CEventLogEntry().LogWarning(kSaveUnconfirmedText);
        if (!StopRequested()) {
            MessageBoxParams params;
            // The box closes by itself after this time, so an unattended machine still goes on to
            // the operation.
            params.timeoutSeconds = kSaveNoticeSeconds;
            // The box runs its own message loop, in which a late Saved can arrive. The flag makes
            // OnServiceControl leave the operation to the call below, so it does not run
            // underneath the box.
            m_bTellingUnsaved = true;
            XMessageBox(m_hWnd, kSaveUnconfirmedText, kTrayTip, MB_OK | MB_ICONWARNING | MB_SETFOREGROUND | MB_TOPMOST,
                        &params);
            m_bTellingUnsaved = false;
        }
    }
    RunPendingOperation();
}

void CSuiteLauncherDlg::ShowIdleIcon() {
    // The value -1 also tells BeginOperation that DeskEngine is not beating.
    m_nTrayFrame = -1;
    if (m_bTrayCreated) m_Tray.SetIcon(LoadIcon(launcher_res::kProgramIcon));
}

void CSuiteLauncherDlg::RequestStop() {
    {
        // Changing the flag under the lock closes the gap between the test and the wait in
        // PauseUnlessStopped; a notification that fell into that gap would be lost and the pause
        // would run its full length.
        std::lock_guard lock(m_StopLock);
        m_bStopRequested = true;
    }
    m_StopChanged.notify_all();
}

// Waits for the given time or until a stop is requested. If the request was made earlier, the
// condition already holds and the pause ends at once.
void CSuiteLauncherDlg::PauseUnlessStopped(std::uint32_t ms) {
    std::unique_lock lock(m_StopLock);
    platform::Clock::instance().waitFor(m_StopChanged, lock, std::chrono::milliseconds(ms),
                                        [this] { return m_bStopRequested.load(); });
}

// Ends the local programs, then the remote keys link, then the engine on the embedded host. It
// neither asks for a save nor starts anything, so callers that need a save go through
// RequestOperation first.
void CSuiteLauncherDlg::StopApps() {
    PauseUnlessStopped(m_nStopPauseMs);
    // The set holds the process ids dealt with in one stop. Ids are reused by the system, so a
    // leftover entry could make a later stop pass over a new process.
    m_Killed.clear();
    KillLegacyPrograms();
    KillSuitePrograms();
    if (m_pRemoteKeys) m_pRemoteKeys->Stop();
    HostCommand(kHostEngineImage, HostShellCommand::kStop, true);
}

// Kills the running processes whose image is in the list, one after another, and waits up to
// waitMs for each to end. The result is true if at least one outlived its wait.
bool CSuiteLauncherDlg::KillProcessList(const std::vector<std::string>& names, std::uint32_t waitMs) {
    bool survived = false;
    bool warned = false;
    // The launcher's own process is left alone even if its image is in the list.
    const pid_t self = ::getpid();
    // Only the processes of the listed images have their environment read, the costly part of
    // a look at the process table.
    const auto listed = [&](std::string_view image) {
        return std::any_of(names.begin(), names.end(), [&](const std::string& name) { return IsSameProcessName(name, image); });
    };
    for (const platform::ProcessInfo& process : platform::ProcessTable::listMatching(listed)) {
        for (const std::string& name : names) {
            if (!IsSameProcessName(name, process.imageName)) continue;
            // A process killed by an earlier pass of this stop may still be listed while the
            // kernel tears it down.
            if (process.pid != self && m_Killed.insert(process.pid).second && platform::ProcessTable::kill(process.pid)) {
                // Told of each kill that succeeded, before the wait for the process to end.
                if (m_KillObserver) m_KillObserver(process.imageName);
                // A process counts as a survivor when its wait ran out and a process of that image
                // is still running. The second test drops the case where it ended just after the
                // wait.
                if (!platform::ProcessTable::waitForExit(process.pid, std::chrono::milliseconds(waitMs)) &&
                    platform::ProcessTable::isRunning(process.imageName)) {
                    // One warning per call, with the first name that did not end, however many
                    // survive.
                    if (!warned) CEventLogEntry().LogWarning(fmt::sprintf(kKillFailedFormat, name, ETIMEDOUT));
                    warned = true;
                    survived = true;
                }
            }
            // The first matching name settles a process, so a name that is listed twice does not
            // handle it again.
            break;
        }
    }
    return survived;
}

void CSuiteLauncherDlg::KillLegacyPrograms() {
    KillProcessList(LegacyProcessList(), kKillWaitMs);
}

// Repeats the kill until no new process of the suite or the engine is found, or kKillPasses is
// reached. The limit ends the loop even if something keeps starting programs.
void CSuiteLauncherDlg::KillSuitePrograms() {
    const std::vector<std::string> suite = SuiteKillList();
    const std::vector<std::string> engine{std::string(MixEngineProcessName)};
    const auto anyLeft = [&] {
        const std::vector<platform::ProcessInfo> left = platform::ProcessTable::listMatching([&](std::string_view image) {
            return std::any_of(suite.begin(), suite.end(),
                               [&](const std::string& name) { return IsSameProcessName(name, image); }) ||
                   IsSameProcessName(engine.front(), image);
        });
        // Processes already in m_Killed do not count, as they may still be listed while they end.
        // A program started during pass 0 has a new id, is seen here and leads to pass 1.
        return std::any_of(left.begin(), left.end(),
                           [&](const platform::ProcessInfo& process) { return !m_Killed.contains(process.pid); });
    };
    // A program that DeskScreen or DeskEngine started while the pass before ended them is
    // ended by the next pass.
    for (int pass = 0; pass < kKillPasses && (pass == 0 || anyLeft()); ++pass) {
        KillProcessList(suite, kKillWaitMs);
        // The automation engine always last.
        KillProcessList(engine, 1);
    }
}

bool CSuiteLauncherDlg::StartProgram(std::string_view image) {
    // The one place that keeps the suite from being started after a stop request. The log entry
    // tells why the program is missing.
    if (StopRequested()) {
        CEventLogEntry().LogInformation(fmt::sprintf(kNotStartedFormat, std::string(image)));
        return false;
    }
    // The two parts are joined as they are, so ProgramFolder has to end with its separator.
    const std::string path = std::string(ProgramFolder) + std::string(image);
    const ProgramStart started = RestartProgramFromPath(path, true, false);
    if (started == ProgramStart::Started) return true;
    const std::string text = fmt::sprintf(kCannotStartFormat, std::string(image), std::string(ProgramFolder));
    CEventLogEntry().LogWarning(text);
    DebugOutput::write(text);
    return false;
}

void CSuiteLauncherDlg::RestartSuite() {
    // Stopping first means that DeskScreen starts with no older suite beside it. Just DeskScreen
    // is started from here.
    StopApps();
    StartProgram(SuiteProcessName(SuiteProcess::DeskScreen));
}

// The exit operation, reached after the save handshake. The start and end entries in the log frame
// the whole stop.
void CSuiteLauncherDlg::ExitSuite() {
    CEventLogEntry log;
    log.LogInformation(kEndingText);
    StopApps();
    // Follows StopApps because that still sends the host the command to stop its engine; the
    // host's shell is stopped after it.
    HostCommand(kHostShellImage, HostShellCommand::kStop, true);
    // StopApps has already done this, so the call normally finds nothing left to end.
    if (m_pRemoteKeys) m_pRemoteKeys->Stop();
    log.LogInformation(kEndedText);
    EndLauncher();
}

void CSuiteLauncherDlg::EndLauncher() {
    m_bEnded = true;
    // A handler, when set, takes the place of ending the message loop.
    if (m_EndHandler) m_EndHandler();
    else PostQuitMessage(0);
}

// Ends the launcher alone: the suite is neither saved nor stopped on this path.
void CSuiteLauncherDlg::OnOK() { EndLauncher(); }

// Replaces the default, which would end the dialog, so Cancel leaves the launcher's main window in
// place.
void CSuiteLauncherDlg::OnCancel() {}

// All three bridges are ended, whichever is configured, so one that belongs to an earlier DAW
// setting does not stay beside the new one.
void CSuiteLauncherDlg::KillDawBridges() {
    for (const SuiteProcess bridge : {SuiteProcess::HuiLink, SuiteProcess::LogicLink, SuiteProcess::NuendoLink})
        KillProgram(1, SuiteProcessName(bridge));
}

void CSuiteLauncherDlg::Broadcast(UINT message, WPARAM wp, LPARAM lp) {
    // Number 0 stands for a failed registration; posting it would send WM_NULL to the top-level
    // windows, so nothing is sent.
    if (message != 0) ::korvane::PostMessage(HWND_BROADCAST, message, wp, lp);
}

// --- the tray ------------------------------------------------------------------------------

void CSuiteLauncherDlg::OnTrayNotify(WPARAM wp, LPARAM lp) {
    if (wp != m_nMenuId) return;
    // The icon passes the mouse message in lp. A double click posts the command of the full reboot
    // instead of calling it, so it takes the same way through the message map as the menu.
    if (lp == WM_RBUTTONUP) ShowTrayMenu();
    else if (lp == WM_LBUTTONDBLCLK) PostMessage(WM_COMMAND, ID_FULL_REBOOT, 0);
}

void CSuiteLauncherDlg::ShowTrayMenu() {
    CMenu menu;
    if (!menu.LoadMenu(m_nMenuId)) return;
    // The entries sit in the single popup of the loaded menu. That popup belongs to menu, which
    // therefore has to live until TrackPopupMenu returns.
    CMenu* popup = menu.GetSubMenu(0);
    if (popup == nullptr) return;
    // TRUE means by position: the first entry, the full reboot, is shown as the default and
    // matches the double click.
    popup->SetDefaultItem(0, TRUE);
    POINT cursor{};
    GetCursorPos(&cursor);
    ::korvane::SetForegroundWindow(m_hWnd);
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, cursor.x, cursor.y, this);
    // Windows needs the window in the foreground before a tray menu opens and a message posted
    // after it; otherwise the menu may stay open when the user clicks elsewhere, or vanish at once
    // the next time.
    PostMessage(WM_NULL);
}

void CSuiteLauncherDlg::OnInitMenuPopup(CMenu* popup, UINT, BOOL) {
    if (popup == nullptr) return;
    // The check marks are set from the members whenever a popup opens, so the commands that change
    // them need not touch the menu. An id that a popup lacks has no effect.
    popup->CheckMenuItem(ID_NEW_COMPUTER, MF_BYCOMMAND | (m_nNewComputer != 0 ? MF_CHECKED : MF_UNCHECKED));
    popup->CheckMenuItem(ID_PHASE_INVERT, MF_BYCOMMAND | (m_nPhaseFlag != 0 ? MF_CHECKED : MF_UNCHECKED));
}

// --- the tray's commands -------------------------------------------------------------------

void CSuiteLauncherDlg::OnFullReboot() {
    // RequestOperation makes the same test, but it is needed here as well: without it a request
    // that is going to be dropped would still reconnect the host.
    if (m_nPendingOperation != enOpNone) return;
    if (m_pHostClient) m_pHostClient->Connect();
    RequestOperation(enOpRestartKorSoftware);
}

void CSuiteLauncherDlg::OnExit() { RequestOperation(enOpExit); }

void CSuiteLauncherDlg::OnStopAll() { RequestOperation(enOpStopApps); }

// Goes straight to StartProgram, without the save handshake and without stopping the rest of the
// suite.
void CSuiteLauncherDlg::OnConsoleReboot() { StartProgram(SuiteProcessName(SuiteProcess::DeskEngine)); }

void CSuiteLauncherDlg::OnDawReboot() {
    KillDawBridges();
    int dawType = 0;
    // Read from the registry at each use, so a changed DAW type takes effect without restarting
    // the launcher. Type 0 is the default.
    CLocalMachineRegistryObject().ReadInt(SuiteRegistryKey, DawTypeValueName, dawType, 0);
    StartProgram(SuiteProcessName(DawBridgeProcess(dawType)));
}

void CSuiteLauncherDlg::OnConsoleDebugWindow() {
    // The debug and diagnostics commands only post a registered message; the launcher keeps no
    // record of whether a window or log is on.
    Broadcast(m_msgShowHideAssign, static_cast<WPARAM>(ShowHideAssignCode::Show), 0);
}

void CSuiteLauncherDlg::OnConsoleDebugLog() {
    Broadcast(m_msgShowHideAssign, static_cast<WPARAM>(ShowHideAssignCode::ToggleDebugTrace), 0);
}

void CSuiteLauncherDlg::OnConsoleDiagnostics() {
    Broadcast(m_msgShowHideAssign, static_cast<WPARAM>(ShowHideAssignCode::ToggleDiagnostics), 0);
}

void CSuiteLauncherDlg::OnDawDebugWindow() { Broadcast(m_msgShowHideHui, 1, 0); }

void CSuiteLauncherDlg::OnResetFaderTouch() {
    Broadcast(m_msgToAssign, static_cast<WPARAM>(ToAssignCode::ResetFaderTouch), 0);
}

void CSuiteLauncherDlg::OnPhaseInvert() {
    // The text offers the opposite of the present state: with the flag at 1 it says CORRECT, and
    // OK turns the flag to 0.
    const std::string text =
        fmt::sprintf("Click OK to %s the PHASE of the Monitor FireWire/MADI board.\n\n", m_nPhaseFlag != 0 ? "CORRECT" : "INVERT") +
        kContactSupport;
    // MB_DEFBUTTON2 makes Cancel the default, so pressing Enter by accident changes nothing.
    if (AfxMessageBox(text, MB_OKCANCEL | MB_ICONINFORMATION | MB_DEFBUTTON2) != IDOK) return;
    m_nPhaseFlag = m_nPhaseFlag != 0 ? 0 : 1;
    // Stored before it is sent, so the next start reads the same state that the broadcast carries
    // in its last argument.
    CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, kPhaseValueName, static_cast<std::uint32_t>(m_nPhaseFlag));
    Broadcast(m_msgToAssign, static_cast<WPARAM>(ToAssignCode::MonitorBoardPhaseInvert), m_nPhaseFlag);
}

void CSuiteLauncherDlg::OnCalibrateMinimum() {
    const std::string text =
        std::string("Ch32/W81/W82 boards only!\n\nPlease move all Channel Faders and Monitor Level Pots to Minimum "
                    "positions.\n(Pots: Hard-left, Faders: Bottom)") +
        fmt::sprintf(kCalibrationTail, "Minimum");
    if (AfxMessageBox(text, MB_OKCANCEL | MB_ICONINFORMATION | MB_DEFBUTTON2) != IDOK) return;
    // Sent after OK, because the operator has to move the faders and pots to their end positions
    // first.
    Broadcast(m_msgToAssign, static_cast<WPARAM>(ToAssignCode::FadersAndPotsToMinimum), 0);
}

void CSuiteLauncherDlg::OnCalibrateMaximum() {
    const std::string text =
        std::string("Ch32/W81/W82 boards only!\n\nPlease move all Channel Faders and Monitor Level Pots to Maximum "
                    "positions.\n(Pots: Hard-right, Faders: Top)") +
        fmt::sprintf(kCalibrationTail, "Maximum");
    if (AfxMessageBox(text, MB_OKCANCEL | MB_ICONINFORMATION | MB_DEFBUTTON2) != IDOK) return;
    Broadcast(m_msgToAssign, static_cast<WPARAM>(ToAssignCode::FadersAndPotsToMaximum), 0);
}

void CSuiteLauncherDlg::OnNewComputerSwitch() {
    const char* windows = "'Windows Vista/7 or later'.";
    const char* embedded = "'Windows Embedded'.";
    const bool now = m_nNewComputer != 0;
    const std::string text =
        fmt::sprintf("The Korvane computer board is currently configured as \n%s\n\n", now ? windows : embedded) +
        fmt::sprintf("This will change the computer board configuration to \n%s\n\n", now ? embedded : windows) +
        "Changing the core configuration of the computer board to the incorrect OS type may result in communication "
        "failures or a system failure.\n\n" +
        "IMPORTANT: Only Zet Velk Engineers should change this.\n\nAre you sure?";
    // The default button is No, and any answer but Yes leaves the setting as it is.
    if (AfxMessageBox(text, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) return;
    m_nNewComputer = now ? 0 : 1;
    CLocalMachineRegistryObject().WriteDword(SuiteRegistryKey, NewComputerValueName,
                                             static_cast<std::uint32_t>(m_nNewComputer));
    // The tray menu, the drive mapping and the host connection were chosen from the old value at
    // start, so the launcher exits and the new value takes effect at its next start.
    RequestOperation(enOpExit);
}

// Used by the start, stop and exit sequences. After a stop request a command goes out only over a
// connection that is already open, so the stop is not held up by a host that has to be reached
// first.
bool CSuiteLauncherDlg::HostCommand(std::string_view image, std::int32_t action, bool report) {
    if (!m_pHostClient) return false;
    if (StopRequested() && !m_pHostClient->IsConnected()) {
        // Without an embedded host there is nothing to report, so the log entry is left out.
        if (m_pHostClient->UsesHost())
            CEventLogEntry().LogInformation("Asked to end: the embedded host is not reached for " + std::string(image));
        return false;
    }
    return m_pHostClient->SendCommand(image, action, report);
}

void CSuiteLauncherDlg::ReportHostFailure(const std::string& text) {
    CEventLogEntry().LogWarning(text);
    // The log gets each failure, the operator just those of commands given from the menu. During a
    // start or stop sequence a box would hold everything up until someone closed it.
    if (m_bOperatorCommand && !StopRequested()) AfxMessageBox(text, MB_OK);
}

void CSuiteLauncherDlg::OnKillShell() {
    if (!m_pHostClient) return;
    // The shell commands call the client directly inside AsOperator and ask for a report, so a
    // failure can be shown to the person who chose the command.
    AsOperator([this] { m_pHostClient->SendCommand(kHostShellImage, HostShellCommand::kStop, true); });
}

void CSuiteLauncherDlg::OnRestartShell() {
    if (!m_pHostClient) return;
    AsOperator([this] { m_pHostClient->SendCommand(kHostShellImage, HostShellCommand::kStart, true); });
}

void CSuiteLauncherDlg::OnDebugShell() {
    if (!m_pHostClient) return;
    AsOperator([this] {
        // The programs are started in the order of the table, and a failure with one does not keep
        // the next from being tried.
        for (const char* image : kHostDebugImages) m_pHostClient->SendCommand(image, HostShellCommand::kStart, true);
    });
}

LRESULT CSuiteLauncherDlg::OnRemoteKeysControl(WPARAM wp, LPARAM lp) {
    // The controller is created near the end of OnInitDialog. Key messages that arrive before that
    // are dropped and answered with 1, handled ones with 0.
    if (!m_pRemoteKeys) return 1;
    m_pRemoteKeys->OnControl(wp, lp);
    return 0;
}

}  // namespace korvane
