#pragma once
// The launcher's client of the embedded console host's shell monitor (TCP 5508): one exchange of
// a HostShellCommand and its reply per command, over a link that stays open between commands.
// Nothing of it runs unless the computer uses the embedded host ("NewComputer" 0).
//
// Each command first drops whatever the link still holds (a reply that came after its command
// had given up), then waits up to kReplyWaitMs on the suite clock for the reply, so a late reply
// never answers the next command. A reply shorter than the record, an empty frame or a status
// of 0 is a failure; a failed command with the report flag tells the operator through the
// reporter, in the words of what was asked (start or stop).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/devices/SocketComms.h"
#include "platform/sync/WakeSignal.h"
#include "common/wire/HostShellCommand.h"

namespace korvane {

class CHostShellClient {
public:
    static constexpr int kPort = 5508;
    static constexpr std::uint32_t kReplyWaitMs = 1500;
    static constexpr std::uint32_t kReadTimeoutMs = 3000;
    static constexpr const char* kStartFailedFormat = "Cannot Start CE Host Shell, Please Reset Host: %s";
    static constexpr const char* kStopFailedFormat = "Cannot Stop CE Host Shell, Please Reset Host: %s";

    // Shows a failure to the operator (a message box in the launcher).
    using Reporter = std::function<void(const std::string& text)>;

    // newComputer: the "NewComputer" flag; host: the embedded host's address.
    CHostShellClient(int newComputer, std::string host, Reporter reporter);
    ~CHostShellClient();
    CHostShellClient(const CHostShellClient&) = delete;
    CHostShellClient& operator=(const CHostShellClient&) = delete;

    // The host's address from HKLM "EmbeddedHostAddress" (the one DeskEngine uses too).
    static std::string ConfiguredHost();

    // False at once unless the computer uses the embedded host; else opens the link when it is
    // not open and says whether it is.
    bool Connect();
    // One exchange; true when the host confirmed. False at once, sending nothing, unless the
    // computer uses the embedded host.
    bool SendCommand(std::string_view imageName, std::int32_t action, bool report);
    // Whether the link to the host is up now (a command then needs no new connection).
    bool IsConnected() const { return m_pLink->IsOpen(); }

    bool UsesHost() const { return m_nNewComputer == 0; }
    CSocketComms& Link() { return *m_pLink; }

private:
    // The reply's status; nullopt when no frame came in time or the frame is short.
    std::optional<std::int32_t> AwaitReply();
    void DropStaleReplies();

    int m_nNewComputer;
    std::string m_strHost;
    Reporter m_Reporter;
    std::unique_ptr<CSocketComms> m_pLink;
    // Signalled by the link's receive thread at each arrival.
    std::shared_ptr<platform::WakeSignal> m_pArrival;
};

}  // namespace korvane
