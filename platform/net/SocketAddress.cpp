/*
 * Turns host text into an IPv4 address and converts between the host byte order kept inside and
 * the network byte order of the socket calls. parse() handles what needs no lookup; resolve()
 * tries it first and asks the system's resolver only for other text, which can block; forSuite()
 * adds the suite's port mapping on top.
 */
#include "platform/net/SocketAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include "platform/system/NoCase.h"
#include "platform/system/SuiteRoot.h"

namespace korvane::platform {

namespace {

bool isLocalHostName(std::string_view host) { return host.empty() || equalsNoCase(host, "localhost"); }

}  // namespace

std::optional<SocketAddress> SocketAddress::parse(std::string_view host, std::uint16_t port) {
    // The system's resolver may answer "localhost" with ::1 or an address from /etc/hosts;
    // the suite's peers listen on 127.0.0.1, so the name is fixed here.
    if (isLocalHostName(host)) return loopback(port);
    const std::string text(host);
    in_addr parsed{};
    if (text.find('\0') == std::string::npos && ::inet_pton(AF_INET, text.c_str(), &parsed) == 1) {
        return SocketAddress(ntohl(parsed.s_addr), port);
    }
    return std::nullopt;
}

std::optional<SocketAddress> SocketAddress::resolve(std::string_view host, std::uint16_t port) {
    if (const std::optional<SocketAddress> parsed = parse(host, port)) return parsed;
    const std::string text(host);
    if (text.find('\0') != std::string::npos) return std::nullopt;

    addrinfo hints{};
    // Limiting the answer to AF_INET is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(text.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return std::nullopt;
    const auto* first = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    // Copied out before the list is freed; only the first address found is used.
    const SocketAddress result(ntohl(first->sin_addr.s_addr), port);
    ::freeaddrinfo(found);
    return result;
}

std::optional<SocketAddress> SocketAddress::forSuite(std::string_view host, int basePort) {
    return resolve(host, SuiteRoot::port(basePort));
}

std::string SocketAddress::addressText() const {
    // One byte per part, highest first: 0x7F000001 gives 127, 0, 0 and 1.
    return std::to_string(m_address >> 24) + '.' + std::to_string((m_address >> 16) & 0xFF) + '.' +
           std::to_string((m_address >> 8) & 0xFF) + '.' + std::to_string(m_address & 0xFF);
}

std::string SocketAddress::toString() const { return addressText() + ':' + std::to_string(m_port); }

sockaddr_in SocketAddress::toSockaddr() const {
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_addr.s_addr = htonl(m_address);
    result.sin_port = htons(m_port);
    return result;
}

SocketAddress SocketAddress::fromSockaddr(const sockaddr_in& address) {
    return {ntohl(address.sin_addr.s_addr), ntohs(address.sin_port)};
}

}  // namespace korvane::platform
