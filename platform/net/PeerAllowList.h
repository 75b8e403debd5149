#pragma once
// Which peers a server serves, by their address. A server whose peer may sit on another computer
// listens on the address an operator widened it to, so any computer on that network can reach
// the port: the list says who is served there. A peer it does not name is refused by the
// server's accept (TcpServer::setPeerAllowList), closed at once and logged once per address.
//
// "This computer" is 127.0.0.1, the address the suite's own programs connect from ("LocalHost").
// The machine setting "PeerAllowList" (LinuxSettings) names the other computers: dotted IPv4
// addresses separated by commas, semicolons or white space; empty or not set, none.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/SocketAddress.h"

namespace korvane::platform {

class PeerAllowList {
public:
    static constexpr std::string_view kSettingValue = "PeerAllowList";

    // Exactly these addresses (host byte order).
    explicit PeerAllowList(std::set<std::uint32_t> addresses) : m_addresses(std::move(addresses)) {}
    // One peer's address only (the embedded console host's).
    static PeerAllowList only(const SocketAddress& peer) { return PeerAllowList({peer.address()}); }

    struct Parsed {
        std::set<std::uint32_t> addresses;
        std::vector<std::string> rejected;  // entries that are no dotted IPv4 address
    };
    // The entries of a "PeerAllowList" text.
    static Parsed parse(std::string_view text);
    // 127.0.0.1 and the addresses of the machine setting. An entry that is no address is
    // logged (under the program's name) and left out: it lets nobody in.
    static PeerAllowList thisComputerAndConfigured();

    // The decision the server's accept takes for each connection.
    bool allows(const SocketAddress& peer) const { return m_addresses.contains(peer.address()); }
    // "127.0.0.1, 10.0.0.7", for log lines.
    std::string describe() const;

private:
    std::set<std::uint32_t> m_addresses;
};

}  // namespace korvane::platform
