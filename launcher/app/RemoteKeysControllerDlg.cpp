/*
 * Turns key events into text tokens and sends them over one socket link to a client computer, with
 * a log in an optional debug window. The constructor loads the settings and may connect; after
 * that OnControl stores a key code and sends its events through SendKey and SendToken. Connect
 * creates the link, and Disconnect pings, closes and destroys it. Sends, pings and connection
 * changes report through AppendDebugText, which drops the text while the debug window is not
 * running.
 */
#include "launcher/app/RemoteKeysControllerDlg.h"

#include <arpa/inet.h>

#include <fmt/printf.h>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "framework/windows/Monitors.h"
#include "framework/windows/WinConstants.h"
#include "launcher/app/LauncherResources.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

constexpr std::string_view kAutoLoad = "RKAutoLoad";
constexpr std::string_view kIp = "RKIp";
constexpr std::string_view kLayout = "RKLayout";
constexpr std::string_view kApplication = "RKCommandingApplication";
constexpr std::string_view kAutoStart = "RKAutoStart";
constexpr std::string_view kDebugValue = "RKDebug";

// A dotted IPv4 address of a host: four numbers 0-255; the broadcast address is none.
bool IsClientAddress(const std::string& text) {
    in_addr address{};
    if (text.empty() || ::inet_pton(AF_INET, text.c_str(), &address) != 1) return false;
    // The broadcast address has all bits set, so the comparison holds in either byte order.
    return address.s_addr != INADDR_BROADCAST;
}

}  // namespace

// The resources come first, as the dialog's template is among them. With auto start and a stored
// address the constructor blocks for the pauses in Connect.
CRemoteKeysControllerDlg::CRemoteKeysControllerDlg(CWnd* parent) : CBGKorvaneDialog(IDD, parent) {
    launcher_res::RegisterLauncherResources();
    LoadSettings();
    if (m_bAutoStart) Connect();
}

CRemoteKeysControllerDlg::~CRemoteKeysControllerDlg() = default;

void CRemoteKeysControllerDlg::LoadSettings() {
    CCurrentUserRegistryObject user;
    user.ReadBool(SuiteRegistryKey, kAutoLoad, m_bAutoLoad, true);
    // With auto load off the other members keep their present values. For a new object that means
    // an empty address, so Connect does nothing.
    if (m_bAutoLoad) {
        user.ReadString(SuiteRegistryKey, kIp, m_strClientAddress, "");
        user.ReadInt(SuiteRegistryKey, kLayout, m_nLayout, kRemoteKeysLayoutMac);
        user.ReadString(SuiteRegistryKey, kApplication, m_strApplication, kDefaultApplication);
        user.ReadBool(SuiteRegistryKey, kAutoStart, m_bAutoStart, true);
        user.ReadBool(SuiteRegistryKey, kDebugValue, m_bDebug, false);
    }
    if (m_strClientAddress.size() > kMaxAddressLength) m_strClientAddress.resize(kMaxAddressLength);
    // A text that is no address becomes empty, the one state Connect has to test for. The longest
    // dotted address has 15 characters, so a text that was cut to 199 ends up empty too.
    if (!IsClientAddress(m_strClientAddress)) m_strClientAddress.clear();
}

void CRemoteKeysControllerDlg::SaveSettings() const {
    CCurrentUserRegistryObject user;
    user.WriteDword(SuiteRegistryKey, kAutoLoad, m_bAutoLoad ? 1 : 0);
    // Mirrors LoadSettings: with auto load off just the flag is written, and the values stored
    // earlier stay in the registry.
    if (!m_bAutoLoad) return;
    user.WriteString(SuiteRegistryKey, kIp, m_strClientAddress);
    user.WriteString(SuiteRegistryKey, kApplication, m_strApplication);
    user.WriteDword(SuiteRegistryKey, kLayout, static_cast<std::uint32_t>(m_nLayout));
    user.WriteDword(SuiteRegistryKey, kAutoStart, m_bAutoStart ? 1 : 0);
    user.WriteDword(SuiteRegistryKey, kDebugValue, m_bDebug ? 1 : 0);
}

bool CRemoteKeysControllerDlg::Connect() {
    if (m_nClientPort <= 0 || m_strClientAddress.empty()) return m_bConnected;
    // An existing link is kept and opened again; a new one is made after Disconnect has destroyed
    // the last.
    if (!m_pLink) m_pLink = std::make_unique<CSocketComms>(true);
    m_pLink->Open(m_nClientPort, m_strClientAddress, 0);
    platform::sleepMs(kAfterOpenPauseMs);
    // Whether the connection counts as up is decided by the ping being sent, not by the result of
    // Open.
    m_bConnected = Ping();
    if (m_bConnected) {
        AppendDebugText(fmt::sprintf("Connected to client - %s:%d\r\n", m_strClientAddress, m_nClientPort));
        // With the default application this is "control|System Events". It goes out after a
        // further pause of a second, and its own result does not change m_bConnected.
        const std::string control = "control|" + m_strApplication;
        platform::sleepMs(kBeforeControlPauseMs);
        SendToken(control);
    }
    return m_bConnected;
}

void CRemoteKeysControllerDlg::DropClientFrames() {
    if (!m_pLink) return;
    while (m_pLink->GetPacketCount() > 0) m_pLink->TakePacket(true);
}

bool CRemoteKeysControllerDlg::Ping() {
    if (!m_pLink) return false;
    DropClientFrames();
    static constexpr char kPing[] = "ping";
    // Five bytes go out, as sizeof counts the terminating zero. The result says that the send
    // worked; no answer is awaited.
    const bool sent = m_pLink->Send(kPing, sizeof kPing);
    AppendDebugText(fmt::sprintf(sent ? "Client - %s:%d is active\r\n" : "Client - %s:%d is not active\r\n",
                                 m_strClientAddress, m_nClientPort));
    return sent;
}

bool CRemoteKeysControllerDlg::SendToken(const std::string& text) {
    bool sent = false;
    if (m_pLink) {
        DropClientFrames();
        const std::vector<std::uint8_t> message = RemoteKeyMessage(text);
        sent = m_pLink->Send(message.data(), static_cast<int>(message.size()));
    }
    // The count shown is the length of the token, for example 21 for "control|System Events", and
    // not that of the message built from it.
    AppendDebugText(sent ? fmt::sprintf("%d bytes sent: %s\r\n", static_cast<int>(text.size()), text)
                         : fmt::sprintf("%s message not sent\r\n", text));
    return sent;
}

bool CRemoteKeysControllerDlg::SendKey(std::uint8_t keyCode, bool down, RemoteKeyTable table) {
    const std::optional<std::string> token = RemoteKeyToken(keyCode, down, table, m_nLayout);
    // A key without a token in the chosen table and layout sends nothing and leaves no line in the
    // log.
    if (!token) return false;
    return SendToken(*token);
}

void CRemoteKeysControllerDlg::Disconnect() {
    if (m_pLink) {
        // Close is called just when the ping still went out, but the link is destroyed in both
        // cases, so the next Connect starts with a new one.
        if (Ping()) m_pLink->Close();
        m_pLink.reset();
        AppendDebugText(fmt::sprintf("Disconnected from client - %s:%d\r\n", m_strClientAddress, m_nClientPort));
    }
    m_bConnected = false;
}

void CRemoteKeysControllerDlg::Stop() {
    // Disconnecting comes before EndDialog so that its lines still reach the open window. A second
    // call finds neither link nor window and changes nothing.
    Disconnect();
    if (m_bDebugWindow && m_hWnd != nullptr) EndDialog(IDOK);
    m_bDebugWindow = false;
}

void CRemoteKeysControllerDlg::OnControl(std::uint64_t code, std::int64_t value) {
    // Only the low byte counts: 0x141 is read as 0x41, and 0x100 as 0, which means key up.
    const auto low = static_cast<std::uint8_t>(value & 0xFF);
    switch (code) {
        case 0:
        case 1: m_nKeyCode = low; break;
        // The stored code stays after a send, so code 0 with 0x41, then code 2 with 1 and code 2
        // with 0, sends that key's down and up.
        case 2: SendKey(m_nKeyCode, low != 0, RemoteKeyTable::VirtualKey); break;
        case 3: SendKey(m_nKeyCode, low != 0, RemoteKeyTable::Letter); break;
        default: break;
    }
}

INT_PTR CRemoteKeysControllerDlg::RunDebugWindow() {
    // Set before DoModal because AppendDebugText tests it while the modal loop runs. Stop ends
    // that loop from inside through EndDialog.
    m_bDebugWindow = true;
    const INT_PTR result = DoModal();
    m_bDebugWindow = false;
    return result;
}

BOOL CRemoteKeysControllerDlg::OnInitDialog() {
    CBGKorvaneDialog::OnInitDialog();
    // Places the window by its top left corner, near the lower right of the screen: at 1920 x 1080
    // that is (1600, 900). SWP_NOSIZE makes the two zeros for the size count for nothing.
    const int x = GetSystemMetrics(SM_CXSCREEN) - 320;
    const int y = GetSystemMetrics(SM_CYSCREEN) - 180;
    SetWindowPos(&wndTopMost, x, y, 0, 0, SWP_NOSIZE);
    return FALSE;
}

void CRemoteKeysControllerDlg::AppendDebugText(const std::string& text) {
    if (!m_bDebugWindow || m_hWnd == nullptr) return;
    CWnd* edit = GetDlgItem(launcher_res::kDebugEdit);
    if (edit == nullptr) return;
    std::string shown;
    // The edit control holds the one copy of the log, so the whole text is read, extended and
    // written back for each line.
    edit->GetWindowText(shown);
    shown += text;
    edit->SetWindowText(shown.c_str());
    // The newest line in view.
    const auto end = static_cast<WPARAM>(shown.size());
    edit->SendMessage(EM_SETSEL, end, static_cast<LPARAM>(end));
    edit->SendMessage(EM_SCROLLCARET, 0, 0);
}

}  // namespace korvane
