#include "deskscreen/core/DeskScreenDlg.h"

#include <fmt/printf.h>

#include <chrono>
#include <string>

#include "common/base/DebugOutput.h"
#include "common/names/FolderNames.h"
#include "common/names/RegistryNames.h"
#include "common/names/WindowMessageNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/wire/EventMessage.h"
#include "common/wire/StoreMessage.h"
#include "common/wire/DeskRecords.h"
#include "deskscreen/widgets/StatusDlg.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/windows/Monitors.h"
#include "framework/windows/WinApp.h"
#include "common/process/ProcessControl.h"
#include "platform/system/Clock.h"
#include "platform/system/PowerActions.h"

namespace korvane {

namespace {

constexpr COLORREF kBoxText = 0xFFFFFF;
constexpr COLORREF kBoxBack = 0xA27842;
constexpr UINT kNoticeIcon = 944;
constexpr UINT kErrorIcon = 946;
constexpr UINT kResolutionIcon = 947;
constexpr UINT kAsWasIcon = 948;
constexpr UINT kTopmost = MB_SETFOREGROUND | MB_TOPMOST;

constexpr UINT WM_STATUS_CODE = 0x701;

constexpr std::string_view kDeskLcd = "DeskLcd.exe";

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
    ON_MESSAGE(WM_STATUS_CODE, &CDeskScreenDlg::OnStatusCode)
END_MESSAGE_MAP()

CDeskScreenDlg::CDeskScreenDlg(CWnd* parent) : CDialog(IDD, parent), m_pServers(std::make_unique<CScreenServers>()) {
    EnsureDeskLcd();
}

CDeskScreenDlg::~CDeskScreenDlg() = default;

void CDeskScreenDlg::EnsureDeskLcd() {
    if (FindProcessByName(kDeskLcd, 0)) return;
    // DeskLcd is not built yet: its absence is said once and nothing else depends on it.
    if (RestartProgramFromPath(kDeskLcd, true, false) != ProgramStart::Started)
        m_Log.LogWarning("DeskLcd is not installed in the program folder: the secondary display shows no logo");
}

BOOL CDeskScreenDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CheckProductionTesting();
    CheckScreenResolution();

    // The servers: 5502, 5510, 5501, then the monitor-select port 5503.
    m_pServers->StartMainServers();
    m_pStatusDlg = std::make_unique<CStatusDlg>(this);
    m_pStatusDlg->CreateHidden();
    m_pServers->StartMonitorServer();

    MoveWindow(0, 0, 640, 480);
    SetTimer(kServiceTimer, kServiceTimerMs, nullptr);
    AttachToConsole();
    return TRUE;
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
    if (answer == IDCUSTOM1) machine.WriteInt(SuiteRegistryKey, "FWProductionTesting", 0);
}

void CDeskScreenDlg::CheckScreenResolution() {
    const int width = GetSystemMetrics(SM_CXSCREEN) + GetSystemMetrics(SM_CXBORDER);
    const int height = GetSystemMetrics(SM_CYSCREEN) + GetSystemMetrics(SM_CYBORDER);
    CLocalMachineRegistryObject machine;
    int ask = 1;
    machine.ReadInt(SuiteRegistryKey, "_SetScreenResDoNotShowAgain", ask, 1);
    if ((width <= 650 && height <= 490) || ask == 0) return;
    const MessageBoxParams params = BoxParams(kResolutionIcon, 15, "Change Resolution\nDo Not Change");
    const int answer = XMessageBox(m_hWnd,
                                   "Recommended screen resolution for Korvane is 640 x 480.\r\nThe resolution will "
                                   "automatically change in 15 seconds.\r\nTo stop click 'Do Not Change' now.",
                                   "Korvane Monitor Resolution", kTopmost | MB_DONOTSHOWAGAIN, &params);
    if ((answer & MB_TICKBOX_CHECKED) != 0) machine.WriteInt(SuiteRegistryKey, "_SetScreenResDoNotShowAgain", 0);
    // The display's mode belongs to the desktop session here: a change is refused, and said so.
    if ((answer & ~MB_TICKBOX_CHECKED) == IDCUSTOM1)
        m_Log.LogWarning(fmt::sprintf("The display stays at %d x %d: DeskScreen does not change the display mode",
                                      width, height));
}

// ---------------------------------------------------------------- attach

void CDeskScreenDlg::AttachToConsole() {
    DebugOutput::write("Started check for m_pConsoleSocket->AnyThingToRead()...\n");
    const std::string path = DeskEnginePath();
    if (const ProgramStart started = RestartProgramFromPath(path, true, false); started != ProgramStart::Started)
        m_Log.LogError(fmt::sprintf("Cannot start %s (%s)", path,
                                    started == ProgramStart::OldCopyRunning ? "a running copy did not end" : "not installed"));
    m_nAttachStartMs = platform::uptimeMs();
    m_AttachState = AttachState::Waiting;
    DebugOutput::write("Waiting for m_pConsoleSocket->AnyThingToRead()...\n");
}

void CDeskScreenDlg::WatchAttach() {
    if (m_AttachState != AttachState::Waiting || m_bAttachBoxOpen) return;
    if (m_pServers->ConsoleHasData()) {
        DebugOutput::write("ConsoleSocket AnythingToRead contains data... Boot OK !! \n");
        m_AttachState = AttachState::Attached;
        return;
    }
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
        m_AttachState = AttachState::GaveUp;
        EndDialog(IDCANCEL);
    }
}

// ---------------------------------------------------------------- the service timer

void CDeskScreenDlg::OnTimer(UINT_PTR id) {
    if (id == kServiceTimer) ServiceTick();
    if (id == kExitTimer) OnExitTimer();
    CDialog::OnTimer(id);
}

void CDeskScreenDlg::ServiceTick() {
    const int connected = m_pServers->IsConsoleConnected() ? 1 : 0;
    if (connected != m_nLastConnectionState) m_nLastConnectionState = connected;
    WatchAttach();
    m_pServers->Tick(*this);
}

void CDeskScreenDlg::OnDawPacket(const CDataPacket&) {}

void CDeskScreenDlg::OnConsolePacket(const CDataPacket& packet) {
    const auto bytes = packet.Bytes();
    if (bytes.empty()) return;
    switch (bytes[0]) {
        case StoreMessage::kType:
            if (const auto store = StoreMessage::decode(bytes); store && store->action == 5) OnAsWasStored();
            break;
        case EventMessage::kType:
            if (const auto event = EventMessage::decode(bytes); event && event->code == 5) OnExitAcknowledged();
            break;
        default: break;
    }
}

void CDeskScreenDlg::OnPreampPacket(const CDataPacket&) {}

void CDeskScreenDlg::OnMonitorPacket(const CDataPacket&) {}

// ---------------------------------------------------------------- exit

bool CDeskScreenDlg::SendToEngine(const ByteArray& bytes) {
    return ConsoleSocket() != nullptr && ConsoleSocket()->Send(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
}

void CDeskScreenDlg::SendPage(int page) {
    PageMessage message;
    message.page = page;
    SendToEngine(message.encode());
}

void CDeskScreenDlg::ShowStatus(const std::string& text, int command) {
    if (!m_pStatusDlg) return;
    m_pStatusDlg->SetMessage(text, "", 0);
    m_pStatusDlg->ShowStatus(command);
}

void CDeskScreenDlg::ArmExitTimer(UINT ms) {
    m_nExitTimerMs = ms;
    KillTimer(kExitTimer);
    SetTimer(kExitTimer, ms, nullptr);
}

BOOL CDeskScreenDlg::BeginExit(int action, CWnd* caller) {
    CCurrentUserRegistryObject user;
    int store = AsWasSnapshotDefault;
    user.ReadInt(SuiteRegistryKey, AsWasSnapshotValueName, store, AsWasSnapshotDefault);
    if (action != kExitRestartApps && store != 0) {
        const MessageBoxParams params = BoxParams(kAsWasIcon);
        if (XMessageBox(m_hWnd, "Do you wish to update the 'As Was' Snapshot?", "", kTopmost | MB_YESNO, &params) ==
            IDNO)
            store = 0;
    }
    // Leave the page without reporting it, then tell the engine page 0.
    m_nCurrentPage = 0;
    SendPage(0);

    const auto closeCaller = [caller] {
        if (caller != nullptr && caller->GetSafeHwnd() != nullptr && ::korvane::IsWindow(caller->GetSafeHwnd()))
            caller->SendMessage(WM_COMMAND, IDOK, 0);
    };
    if (store != 0 && action != kExitRestartApps) {
        StoreMessage message;
        message.action = 1;
        message.path = std::u16string(AsWasSnapshotPath.begin(), AsWasSnapshotPath.end());
        SendToEngine(message.encode());
        PostMessage(WM_STATUS_CODE, 7, action);
        // Should the engine never confirm the store, the exit still happens.
        m_nExitAction = action;
        ArmExitTimer(kExitStoreWaitMs);
        closeCaller();
        return TRUE;
    }
    m_nExitAction = action;
    ArmExitTimer(kExitDirectWaitMs);
    SendToEngine(EventMessage::withBytes(5, {}).encode());
    ShowStatus("Exiting Korvane Applications", SW_SHOW);
    closeCaller();
    return FALSE;
}

void CDeskScreenDlg::OnAsWasStored() {
    ShowStatus("Updated Successfully...Exiting", SW_SHOW);
    ArmExitTimer(kExitStoredWaitMs);
}

void CDeskScreenDlg::OnExitAcknowledged() { ArmExitTimer(kExitAcknowledgedWaitMs); }

bool CDeskScreenDlg::ShutdownSystem(bool shutDown) {
    return platform::PowerActions::perform(shutDown ? platform::PowerActions::Action::PowerOff
                                                    : platform::PowerActions::Action::Reboot) ==
           platform::PowerActions::Outcome::Performed;
}

void CDeskScreenDlg::OnExitTimer() {
    KillTimer(kExitTimer);
    const UINT serviceControl = RegisterWindowMessage(MessageName::msgServiceControl);
    switch (m_nExitAction) {
        case kExitRestartApps:
        case kExitToDesktop:
            ::korvane::PostMessage(HWND_BROADCAST, serviceControl, m_nExitAction == kExitRestartApps ? 0 : 1, 0);
            platform::sleepMs(kAfterBroadcastMs);
            break;
        case kExitReboot:
        case kExitShutdown: {
            const bool shutDown = m_nExitAction == kExitShutdown;
            if (ShutdownSystem(shutDown)) {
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

LRESULT CDeskScreenDlg::OnStatusCode(WPARAM code, LPARAM argument) {
    if (!m_pStatusDlg) return 0;
    switch (code) {
        case 0: m_pStatusDlg->UpdateWindow(); break;
        case 2:
            if (argument != 0) ShowStatus("Loading Snapshot", SW_SHOW);
            else {
                m_pStatusDlg->SetMessage("Snapshot Loaded Successfully", "", 0);
                m_pStatusDlg->ShowWindow(SW_HIDE);
            }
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
            else m_pStatusDlg->ShowWindow(SW_HIDE);
            break;
        case 6:
            m_pStatusDlg->SetMessage("Console Restored Successfully", "", 0);
            m_pStatusDlg->ShowWindow(SW_HIDE);
            break;
        case 7:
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
    CDialog::OnDestroy();
}

BOOL CDeskScreenDlg::OnEraseBkgnd(CDC*) { return TRUE; }

}  // namespace korvane
