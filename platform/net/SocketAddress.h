#pragma once
// An IPv4 address and port, the only kind of address the suite's sockets use. The suite's
// own port numbers are moved by the port offset here and nowhere else: forSuite() takes the
// base port the programs know, resolve() takes the port as it goes on the wire.

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::platform {

class SocketAddress {
public:
    SocketAddress() = default;  // 0.0.0.0:0, "any address, any port"
    SocketAddress(std::uint32_t hostOrderAddress, std::uint16_t port)
        : m_address(hostOrderAddress), m_port(port) {}

    // "LocalHost" in any case and "" are 127.0.0.1; a dotted address is taken as it stands;
    // nullopt for anything else. Never asks a name server.
    static std::optional<SocketAddress> parse(std::string_view host, std::uint16_t port);
    // As parse(), and any other text is looked up as an IPv4 host name. nullopt when it
    // names no host.
    static std::optional<SocketAddress> resolve(std::string_view host, std::uint16_t port);
    // As resolve(), on the port SuiteRoot::port(basePort).
    static std::optional<SocketAddress> forSuite(std::string_view host, int basePort);
    static SocketAddress loopback(std::uint16_t port) { return {0x7F000001u, port}; }

    std::uint32_t address() const { return m_address; }  // host byte order
    std::uint16_t port() const { return m_port; }
    std::string addressText() const;  // "127.0.0.1"
    std::string toString() const;     // "127.0.0.1:5501"
    bool isMulticast() const { return (m_address >> 28) == 0xE; }

    sockaddr_in toSockaddr() const;
    static SocketAddress fromSockaddr(const sockaddr_in& address);

    bool operator==(const SocketAddress&) const = default;

private:
    std::uint32_t m_address = 0;
    std::uint16_t m_port = 0;
};

}  // namespace korvane::platform
