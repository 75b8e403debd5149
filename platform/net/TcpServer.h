#pragma once
// A listening TCP socket. It binds 127.0.0.1 unless told another address, so a server of the
// suite is reachable from this computer only. A server of a suite port told one other address
// of this computer (an interface's, a loopback alias) listens on the same port of 127.0.0.1 as
// well: the suite's own programs connect to "LocalHost", and a server widened to a network
// still serves them. accept() waits with a time-out; abort() from any thread ends a blocked
// accept at once and keeps ending them until resetAbort(); close() stops listening and ends an
// accept too.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>

#include "platform/net/PeerAllowList.h"
#include "platform/net/SocketAddress.h"
#include "platform/net/SocketHandle.h"
#include "platform/net/TcpSocket.h"

namespace korvane::platform {

class TcpServer {
public:
    static constexpr std::chrono::milliseconds kForever = SocketHandle::kForever;
    static constexpr std::string_view kDefaultBindAddress = "127.0.0.1";
    // The machine setting (LinuxSettings) naming the address that the servers whose peer may sit
    // on another computer bind: the embedded console host's link, MixEngine's PC-client ports
    // and the PPC command server. Every other server stays on loopback.
    static constexpr std::string_view kPeerBindAddressValue = "PeerBindAddress";
    // The setting, when it is set.
    static std::optional<std::string> configuredPeerBindAddress();
    // The setting, or kDefaultBindAddress when it is not set.
    static std::string peerBindAddress();

    enum class ListenStatus {
        Listening,
        AddressInUse,         // another socket listens on the port
        AddressNotAvailable,  // the bind address is not one of this computer's
        UnknownHost,          // the bind address names no host
    };
    enum class AcceptStatus { Accepted, TimedOut, Aborted, Closed };
    struct AcceptResult {
        AcceptStatus status = AcceptStatus::Closed;
        std::unique_ptr<TcpSocket> socket;  // set when Accepted
    };

    TcpServer();  // not listening
    ~TcpServer();
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    // Listens on the suite port of basePort (SuiteRoot::port), and on that port of 127.0.0.1 too
    // when bindAddress is one address other than 127.0.0.1; a status other than Listening when
    // either cannot be had (then nothing listens). A listener held before is closed first.
    ListenStatus listen(int basePort, std::string_view bindAddress = kDefaultBindAddress);
    // Listens on exactly this address; port 0 takes a free port (see localAddress()).
    ListenStatus listen(const SocketAddress& address);

    // The accepted connection has TCP_NODELAY on, like every TcpSocket. A signal on alsoWake
    // ends the wait as well (TimedOut, the signal taken). With an allow-list, a peer it does
    // not name is closed at once and the wait goes on (see setPeerAllowList).
    AcceptResult accept(std::chrono::milliseconds timeout, WakeSignal* alsoWake = nullptr);

    // From now on only the peers the list allows are accepted; nullopt (the default): every
    // peer that reaches the address listened on. A refused peer is logged, under the program's
    // name, the first time its address is refused by this server.
    void setPeerAllowList(std::optional<PeerAllowList> allowList);
    // The peers refused so far, one count per connection.
    std::uint64_t refusedCount() const;

    void abort();
    void resetAbort();
    void close();
    bool isListening() const;
    std::optional<SocketAddress> localAddress() const;

    // A server logs at most this many refused addresses (one line each); later strangers are
    // still refused, without a line.
    static constexpr std::size_t kLoggedRefusalsLimit = 1024;

private:
    // Whether the connection from peer may be served; a refusal is counted and logged.
    bool admit(const SocketAddress& peer);
    static ListenStatus open(SocketHandle& handle, const SocketAddress& address);

    SocketHandle m_handle;
    // 127.0.0.1's listener beside m_handle's other address; open and closed with it.
    SocketHandle m_loopback;
    // The listener tried first by the next accept, so a flood at one address never keeps the
    // other's connections waiting.
    std::atomic<bool> m_loopbackFirst{false};
    mutable std::mutex m_allowMutex;
    std::optional<PeerAllowList> m_allowList;
    std::set<std::uint32_t> m_loggedRefusals;
    std::uint64_t m_refused = 0;
};

}  // namespace korvane::platform
