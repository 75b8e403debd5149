#pragma once
// The remote keys controller: console keys that DeskScreen forwards to the launcher become text
// tokens sent over TCP 1911 to a client program on the computer next to the console, which types
// them into the application it was told of ("control|" + the name, after each connect). Settings
// live in HKCU "Software\ZETVELK\Korvane" ("RKAutoLoad", "RKIp", "RKLayout",
// "RKCommandingApplication", "RKAutoStart", "RKDebug"); there is no settings screen.
//
// The debug window (template 133, a dark dialog with one read-only edit) lists connection events
// and every token while it runs; the launcher runs it at start when "RKDebug" is set.
//
// Everything runs on the launcher's GUI thread. The client has nothing to tell the launcher:
// what it sends is dropped at the controller's next send, so it never piles up on the link and
// a client that answers each token never finds the launcher holding it back.

#include <cstdint>
#include <memory>
#include <string>

#include "common/gui/BGKorvaneDialog.h"
#include "common/devices/SocketComms.h"
#include "launcher/remotekeys/RemoteKeyTokens.h"

namespace korvane {

class CRemoteKeysControllerDlg : public CBGKorvaneDialog {
public:
    static constexpr UINT IDD = 133;
    static constexpr int kClientPort = 1911;
    static constexpr std::uint32_t kAfterOpenPauseMs = 100;
    static constexpr std::uint32_t kBeforeControlPauseMs = 1000;
    static constexpr const char* kDefaultApplication = "System Events";
    static constexpr std::size_t kMaxAddressLength = 199;

    // Loads the settings and, with auto start, connects.
    explicit CRemoteKeysControllerDlg(CWnd* parent = nullptr);
    ~CRemoteKeysControllerDlg() override;

    void LoadSettings();
    void SaveSettings() const;
    bool Connect();
    void Disconnect();
    bool Ping();
    bool SendToken(const std::string& text);
    bool SendKey(std::uint8_t keyCode, bool down, RemoteKeyTable table);
    // Disconnects and ends the debug window when it runs.
    void Stop();

    // "msgKorvaneRKControl": 0 and 1 store the key code (lParam's low byte), 2 and 3 send the
    // virtual-key or letter event (down = lParam's low byte); every other code does nothing.
    void OnControl(std::uint64_t code, std::int64_t value);

    // Runs the debug window modally (the launcher's start, when "RKDebug" is set).
    INT_PTR RunDebugWindow();
    void AppendDebugText(const std::string& text);

    const std::string& ClientAddress() const { return m_strClientAddress; }
    int Layout() const { return m_nLayout; }
    const std::string& Application() const { return m_strApplication; }
    bool AutoStart() const { return m_bAutoStart; }
    bool AutoLoad() const { return m_bAutoLoad; }
    bool Debug() const { return m_bDebug; }
    void SetDebug(bool on) { m_bDebug = on; }
    bool Connected() const { return m_bConnected; }
    bool DebugWindowRuns() const { return m_bDebugWindow; }
    std::uint8_t KeyCode() const { return m_nKeyCode; }
    CSocketComms* Link() const { return m_pLink.get(); }

protected:
    BOOL OnInitDialog() override;

private:
    // Takes and drops every frame the client has sent.
    void DropClientFrames();

    std::string m_strClientAddress;
    int m_nClientPort = kClientPort;
    int m_nLayout = kRemoteKeysLayoutMac;
    std::string m_strApplication = kDefaultApplication;
    bool m_bAutoStart = true;
    bool m_bAutoLoad = true;
    bool m_bDebug = false;
    std::uint8_t m_nKeyCode = 0;
    bool m_bConnected = false;
    bool m_bDebugWindow = false;
    std::unique_ptr<CSocketComms> m_pLink;
};

}  // namespace korvane
