#pragma once
// Which peers a server serves, by their address. A server whose peer may sit on another computer
// listens on the address an operator widened it to, so any computer on that network can reach
// the port: the list says who is served there. A peer it does not name is refused by the
// server's accept (TcpServer::setPeerAllowList), closed at once and logged once per address.
//
// "This computer" is every address of its own: 127.0.0.1 (where the suite's programs connect
// from, "LocalHost"), the IPv4 address of each of its interfaces, and the machine's peer bind
// address when that names one address (TcpServer::kPeerBindAddressValue), so a program of this
// computer that connects to the address the servers were widened to is this computer too. The
// other loopback addresses are not: nothing of the suite connects from them. The machine setting
// "PeerAllowList" (LinuxSettings) names the other computers: dotted IPv4 addresses separated by
// commas, semicolons or white space; empty or not set, none.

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

    // Exactly these addresses (host byte order), none of them taken as this computer.
    explicit PeerAllowList(std::set<std::uint32_t> addresses) : m_addresses(std::move(addresses)) {}
    // One peer's address only (the embedded console host's).
    static PeerAllowList only(const SocketAddress& peer) { return PeerAllowList({peer.address()}); }

    struct Parsed {
        std::set<std::uint32_t> addresses;
        std::vector<std::string> rejected;  // entries that are no dotted IPv4 address
    };
    // The entries of a "PeerAllowList" text.
    static Parsed parse(std::string_view text);
    // This computer's own addresses, as they are now (host byte order).
    static std::set<std::uint32_t> thisComputersAddresses();
    // This computer and the addresses of the machine setting. An entry that is no address is
    // logged (under the program's name) and left out: it lets nobody in.
    static PeerAllowList thisComputerAndConfigured();

    // The decision the server's accept takes for each connection.
    bool allows(const SocketAddress& peer) const {
        return m_addresses.contains(peer.address()) || isThisComputer(peer);
    }
    // Whether the peer connects from one of this computer's own addresses, as they were when
    // the list was made; always false for a list of exact addresses.
    bool isThisComputer(const SocketAddress& peer) const { return m_thisComputer.contains(peer.address()); }
    // "10.0.0.7 and this computer (127.0.0.1, 192.0.2.2)", for log lines.
    std::string describe() const;

private:
    std::set<std::uint32_t> m_addresses;     // other computers, or the exact list given
    std::set<std::uint32_t> m_thisComputer;  // empty unless made by thisComputerAndConfigured
};

}  // namespace korvane::platform
