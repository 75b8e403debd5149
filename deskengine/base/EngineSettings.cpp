/*
 * Holds the process-wide settings object and works out, from the embedded host's address, which
 * local interface to bind and which peer to admit. HostFacingBindAddress and EmbeddedHostPeers
 * take the address as text and look it up separately. When the lookup fails, the first gives
 * loopback and the second an empty list.
 */
#include "deskengine/base/EngineSettings.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>

#include "platform/net/SocketAddress.h"
#include "platform/system/UniqueFd.h"

#include "common/names/IoNames.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/names/RegistryNames.h"

namespace korvane {

EngineSettings& GetEngineSettings() {
    static EngineSettings settings;
    return settings;
}

std::string ReadEmbeddedHostAddress() {
    std::string address;
    CLocalMachineRegistryObject().ReadString(SuiteRegistryKey, EmbeddedHostAddressValueName, address,
                                             EmbeddedHostDefaultAddress);
    // A read that leaves the text empty falls back to the default as well.
    if (address.empty()) address = std::string(EmbeddedHostDefaultAddress);
    return address;
}

std::string HostFacingBindAddress(std::string_view hostAddress) {
    const std::string loopback = platform::SocketAddress::loopback(0).addressText();
    const std::optional<platform::SocketAddress> host = platform::SocketAddress::resolve(hostAddress, 9);
    if (!host || (host->address() >> 24) == 127 || host->address() == 0 || host->isMulticast()) return loopback;
    // A datagram socket connected to the host sends nothing, yet the system picks the interface
    // (and its address) that the host is reached through.
    const platform::UniqueFd probe(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!probe) return loopback;
    const sockaddr_in to = host->toSockaddr();
    sockaddr_in local{};
    socklen_t length = sizeof local;
    const bool found = ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
                       ::getsockname(probe.get(), reinterpret_cast<sockaddr*>(&local), &length) == 0;
    if (!found) return loopback;
    const platform::SocketAddress address = platform::SocketAddress::fromSockaddr(local);
    // An address of 0 would mean listening on every interface, so loopback goes out instead.
    return address.address() == 0 ? loopback : address.addressText();
}

platform::PeerAllowList EmbeddedHostPeers(std::string_view hostAddress) {
    const std::optional<platform::SocketAddress> host = platform::SocketAddress::resolve(hostAddress, 0);
    return host ? platform::PeerAllowList::only(*host) : platform::PeerAllowList({});
}

}  // namespace korvane
