#pragma once
// A socket adaptor that listens on a suite port and accepts clients; each accepted connection
// goes to a socket adaptor of its own. It listens on the loopback address unless told another,
// and a server whose peer may sit on another computer names the peers it serves. Its open flag is set by the first client
// accepted; Abort() ends a blocked Accept.

#include <chrono>
#include <string_view>
#include <optional>

#include "common/devices/GenericSocketAdaptor.h"
#include "platform/net/SocketAddress.h"
#include "platform/net/TcpServer.h"

namespace korvane {

class CServerSocketAdaptor : public CGenericSocketAdaptor {
public:
    static constexpr std::chrono::milliseconds kForever = platform::TcpServer::kForever;

    CServerSocketAdaptor();
    ~CServerSocketAdaptor() override;

    // Waits up to timeout for one client and returns its connection. nullptr on a time-out
    // (the adaptor keeps listening), or when the listener failed, was closed or was aborted:
    // then the listener is closed, the open flag cleared, and Listen must come again.
    virtual Socket Accept(std::chrono::milliseconds timeout = kForever);
    // Listens on the suite port of basePort at the address (loopback unless a server's peer may
    // sit on another computer); false (and no listener) when the port is taken or the system
    // refuses.
    virtual bool Listen(int basePort, std::string_view bindAddress = platform::TcpServer::kDefaultBindAddress);
    virtual void CloseListener();
    // Only the peers the list allows are accepted from now on (platform::TcpServer::setPeerAllowList).
    void SetPeerAllowList(std::optional<platform::PeerAllowList> allowList) {
        m_Listener.setPeerAllowList(std::move(allowList));
    }

    bool IsListening() const { return m_Listener.isListening(); }
    // The address and port actually listened on.
    std::optional<platform::SocketAddress> ListenAddress() const;

    bool Abort() override;
    bool ResetAbort() override;

private:
    platform::TcpServer m_Listener;
};

}  // namespace korvane
