/*
 * Builds the bridge dialog from its Setup and runs it from construction to teardown. The
 * constructor ends the other programs and reads the rescale flag; DoModal then registers a
 * template copy, and OnInitDialog builds the link and the ports. The registered message arrives
 * through WindowProc and shows or hides the window, while OnOK ends the modal loop. Teardown runs
 * in the destructor, so the ports outlive DoModal.
 */
#include "bridges/frame/BridgeDlg.h"

#include "bridges/core/BridgeFontSize.h"
#include "common/gui/ProgressWnd.h"
#include "common/names/RegistryNames.h"
#include "common/process/ProcessControl.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/drawing/Resources.h"
#include "framework/windows/Monitors.h"
#include "framework/windows/WinApp.h"

namespace korvane {

namespace {

int PrimaryMonitorHeight() {
    MONITORINFO info;
    if (!GetMonitorInfo(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info)) return kBridgeBaseScreenHeight;
    return info.rcMonitor.bottom - info.rcMonitor.top;
}

}  // namespace

// The base class is initialised before m_Setup, so the template id is read before setup is moved
// from. A missing template passes id 0, and DoModal later refuses to run.
CBridgeDlg::CBridgeDlg(Setup setup, CWnd* parent)
    : CDialog(setup.dialogTemplate != nullptr ? setup.dialogTemplate->id : 0, parent), m_Setup(std::move(setup)) {
    EndOtherPrograms(m_Setup.programsToEnd);
    m_nShowHideMessage = RegisterWindowMessage(m_Setup.showHideMessage);
    if (!m_Setup.rescaleValueName.empty())
        CCurrentUserRegistryObject().ReadInt(SuiteRegistryKey, m_Setup.rescaleValueName, m_nRescale, 0);
}

// The factory can be stored this late because no port is built before OnInitDialog.
CBridgeDlg::CBridgeDlg(Setup setup, PortFactory factory, CWnd* parent) : CBridgeDlg(std::move(setup), parent) {
    m_PortFactory = std::move(factory);
}

std::unique_ptr<CBridgePort> CBridgeDlg::CreatePort(int index, CBridgeConsoleLink& link) {
    if (!m_PortFactory) return nullptr;
    return m_PortFactory(index, link.GetEngineSocket(), link.GetScreenSocket());
}

// The code posted is the argument and not the action's own member, so a caller can send one
// button's action under another code.
void CBridgeDlg::PanelAction::PostOn(CBridgePort& port, std::uint8_t actionCode) const {
    switch (kind) {
        case Kind::Press:
            port.PostConsoleEvent(actionCode, 1);
            port.PostConsoleEvent(actionCode, 0);
            break;
        case Kind::Event: port.PostConsoleEvent(actionCode, b1); break;
        case Kind::Packet: port.PostConsolePacket(actionCode, b1, b2); break;
    }
}

// The first match wins, and the pointer refers into the caller's own array, so it is valid only as
// long as that array is.
const CBridgeDlg::PanelAction* CBridgeDlg::FindPanelAction(std::span<const PanelAction> actions, int id) {
    for (const PanelAction& action : actions)
        if (action.id == id) return &action;
    return nullptr;
}

// The template behind m_Setup.dialogTemplate is read again here, so it must outlive the dialog.
CBridgeDlg::~CBridgeDlg() {
    TearDown();
    if (m_hWnd != nullptr) DestroyWindow();
    // The run's copy of the template dies with us; the program's own template serves again.
    if (m_Setup.dialogTemplate != nullptr) CResources::AddDialog(*m_Setup.dialogTemplate);
}

void CBridgeDlg::TearDown() {
    // No packet may reach a port being torn down, and no port may send on a deleted socket.
    if (m_pConsoleLink) m_pConsoleLink->StopDispatch();
    // Resetting the slots by hand fixes the order from 0 to 5; the array's own destruction would
    // run from the last slot to the first. Empty slots are harmless.
    for (auto& port : m_Ports) port.reset();
    m_pConsoleLink.reset();
}

void CBridgeDlg::EndOtherPrograms(std::span<const std::string> programs) {
    for (const std::string& program : programs) KillProgram(1, program);
}

int CBridgeDlg::FontSize() const { return BridgeDialogFontSize(GetRescale(), PrimaryMonitorHeight()); }

INT_PTR CBridgeDlg::DoModal() {
    if (m_Setup.dialogTemplate == nullptr) return -1;
    // The font is changed in a copy, so the program's own template keeps its face and size.
    m_RunTemplate = *m_Setup.dialogTemplate;
    // A bridge without the rescale option keeps its template's font.
    if (!m_Setup.rescaleValueName.empty()) {
        m_RunTemplate.fontFace = kFontFace;
        m_RunTemplate.pointSize = FontSize();
    }
    // CDialog was given only the template's id, so the adjusted copy has to be registered under it
    // before the base DoModal runs.
    CResources::AddDialog(m_RunTemplate);
    return CDialog::DoModal();
}

CBridgePort* CBridgeDlg::GetPort(int index) const {
    if (index < 0 || index >= kPortCount) return nullptr;
    return m_Ports[static_cast<std::size_t>(index)].get();
}

BOOL CBridgeDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (!m_Setup.minimise) {
        // Off screen until some program asks to see it.
        RECT rect;
        GetWindowRect(&rect);
        const int width = rect.right - rect.left;
        const int height = rect.bottom - rect.top;
        // A window 300 high goes to -300 and ends exactly at the top edge of the screen.
        MoveWindow(0, -height, width, height, FALSE);
    }
    m_hIcon = korvane::LoadIcon(m_Setup.iconId);
    if (m_hIcon != nullptr) {
        // TRUE sets the large icon and FALSE the small one.
        SetIcon(m_hIcon, TRUE);
        SetIcon(m_hIcon, FALSE);
    }
    if (m_Setup.popupTitle.empty()) {
        BuildLinkAndPorts();
    } else {
        // The popup lives only while the ports are built: its end enables the dialog again
        // whatever became of its posted close.
        CProgressWnd progress(CProgressWnd::Look::Bridge);
        progress.Create(this, m_Setup.popupTitle, TRUE);
        progress.BeginModal("Progress", FALSE);
        progress.SetText(m_Setup.popupText);
        BuildLinkAndPorts();
        progress.OnCancel();
    }
    // Posted and not sent, so the hide is left to the message loop instead of running in the
    // middle of the initialisation.
    PostMessage(m_nShowHideMessage, 0, 0);
    if (m_Setup.minimise) ShowWindow(SW_MINIMIZE);
    return TRUE;
}

// The order matters: the ports need the link's sockets, the link needs the finished ports, and
// dispatching starts only after SetPorts so that a packet finds its port.
void CBridgeDlg::BuildLinkAndPorts() {
    m_pConsoleLink = std::make_unique<CBridgeConsoleLink>(m_Setup.enginePort, m_Setup.screenPort);
    std::array<CBridgePort*, kPortCount> ports{};
    for (int n = 0; n < kPortCount; ++n) {
        // Counting down, n = 0 builds port 5 and n = 5 builds port 0.
        const int i = m_Setup.portsDescending ? kPortCount - 1 - n : n;
        m_Ports[static_cast<std::size_t>(i)] = CreatePort(i, *m_pConsoleLink);
    }
    // The link gets plain pointers in index order whatever the build order was; m_Ports keeps the
    // ownership, and an empty slot is passed as null.
    for (int i = 0; i < kPortCount; ++i) ports[static_cast<std::size_t>(i)] = m_Ports[static_cast<std::size_t>(i)].get();
    m_pConsoleLink->SetPorts(ports);
    m_pConsoleLink->StartDispatch();
}

LRESULT CBridgeDlg::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    // RegisterWindowMessage returns 0 when it fails, and 0 is also WM_NULL; without the first test
    // such a message would hide the window.
    if (m_nShowHideMessage != 0 && msg == m_nShowHideMessage) return OnShowHide(wp, lp);
    return CDialog::WindowProc(msg, wp, lp);
}

LRESULT CBridgeDlg::OnShowHide(WPARAM wp, LPARAM) {
    ShowWindow(wp != 0 ? SW_SHOW : SW_HIDE);
    // Centring happens on a hide too, so the first hide already brings the window down from its
    // place above the screen.
    CenterWindow();
    return 0;
}

void CBridgeDlg::OnCancel() {
    // Closing only hides: this bridge and every other one that listens.
    korvane::PostMessage(HWND_BROADCAST, m_nShowHideMessage, 0, 0);
}

// Ends the modal loop, and DoModal returns IDOK; OnCancel leaves that loop running.
void CBridgeDlg::OnOK() { EndDialog(IDOK); }

void CBridgeDlg::OnRescaleChanged(bool checked) {
    m_nRescale = checked ? 1 : 0;
    // Stored before the question is asked, so after a No the choice still holds for the next
    // start. The font of the open window was fixed in DoModal and does not change.
    CCurrentUserRegistryObject().WriteInt(SuiteRegistryKey, m_Setup.rescaleValueName, m_nRescale);
    if (AfxMessageBox(kRestartQuestion, MB_YESNO) != IDYES) return;
    RestartProgramFromPath(m_Setup.programPath, true, false);
}

}  // namespace korvane
