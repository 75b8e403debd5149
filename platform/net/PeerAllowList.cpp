/*
 * Builds the set of IPv4 addresses a server serves and puts it into words for the log.
 * thisComputerAndConfigured() parses the machine setting, warns about each entry it cannot use,
 * then gathers this computer's own addresses and keeps the two sets apart, so that a peer on this
 * computer can be told from one elsewhere. The addresses are collected once: an interface that
 * changes later is noticed only when a new list is made.
 */
#include "platform/net/PeerAllowList.h"

#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <cerrno>

#include "platform/net/TcpServer.h"
#include "platform/system/EventLog.h"
#include "platform/system/LinuxSettings.h"

namespace korvane::platform {

PeerAllowList::Parsed PeerAllowList::parse(std::string_view text) {
    Parsed parsed;
    constexpr std::string_view kSeparators = ",; \t\r\n";
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find_first_of(kSeparators, start), text.size());
        const std::string_view entry = text.substr(start, end - start);
        start = end + 1;
        if (entry.empty()) continue;
        // parse() also takes "LocalHost" and ""; an allow-list names computers by address only.
        const std::optional<SocketAddress> address =
            entry.find_first_not_of("0123456789.") == std::string_view::npos ? SocketAddress::parse(entry, 0)
                                                                            : std::nullopt;
        if (address) parsed.addresses.insert(address->address());
        else parsed.rejected.emplace_back(entry);
    }
    return parsed;
}

namespace {

std::string listed(const std::set<std::uint32_t>& addresses) {
    std::string text;
    for (const std::uint32_t address : addresses) {
        if (!text.empty()) text += ", ";
        text += SocketAddress(address, 0).addressText();
    }
    return text;
}

}  // namespace

std::set<std::uint32_t> PeerAllowList::thisComputersAddresses() {
    std::set<std::uint32_t> addresses{SocketAddress::loopback(0).address()};
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) == 0) {
        for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
            // An interface without an address has a null ifa_addr, and the cast below is valid for
            // AF_INET only.
            if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
            addresses.insert(SocketAddress::fromSockaddr(*reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)).address());
        }
        ::freeifaddrs(interfaces);
    }
    // A loopback alias, or an address the interfaces do not list yet: the servers listen there, so
    // whoever connects from it is on this computer. 0.0.0.0 (every interface) names no address.
    if (const std::optional<std::string> bound = TcpServer::configuredPeerBindAddress()) {
        // resolve() also accepts a host name here, unlike the entries of the allow-list.
        const std::optional<SocketAddress> address = SocketAddress::resolve(*bound, 0);
        if (address && address->address() != 0) addresses.insert(address->address());
    }
    addresses.erase(0);
    return addresses;
}

PeerAllowList PeerAllowList::thisComputerAndConfigured() {
    Parsed parsed = parse(LinuxSettings::read(kSettingValue).value_or(std::string()));
    for (const std::string& entry : parsed.rejected) {
        EventLog(program_invocation_short_name)
            .warning("The setting \"" + std::string(kSettingValue) + "\" holds \"" + entry +
                     "\", which is no IPv4 address: it lets no computer in");
    }
    PeerAllowList list(std::move(parsed.addresses));
    list.m_thisComputer = thisComputersAddresses();
    // An own address that the setting also names stays only in m_thisComputer: allows() still
    // finds it there, and describe() does not list it twice.
    for (const std::uint32_t own : list.m_thisComputer) list.m_addresses.erase(own);
    return list;
}

std::string PeerAllowList::describe() const {
    std::string text = listed(m_addresses);
    if (!m_thisComputer.empty()) {
        text += (text.empty() ? "" : " and ") + std::string("this computer (") + listed(m_thisComputer) + ")";
    }
    // With both sets empty, allows() refuses every peer.
    return text.empty() ? "nobody" : text;
}

}  // namespace korvane::platform
