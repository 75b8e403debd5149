/*
 * Joins one multicast group on one interface and exchanges datagrams with it through two sockets:
 * m_receive is bound to the group, m_send to the interface's own address. Both constructors check
 * the group and then run open(), which builds the two descriptors under guards and hands them to
 * the handles only when the set-up steps have succeeded. send() does not wait for the network,
 * while receive() tries, waits on its handle and tries again until a deadline, abort() or close().
 * The sender's address is kept so that receive() can mark datagrams that came from this object.
 */
#include "platform/net/UdpMulticastSocket.h"

#include "platform/system/LinuxSettings.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/system/SuiteRoot.h"

namespace korvane::platform {

namespace {

using Stage = UdpMulticastSocket::SetupError::Stage;

SocketAddress parseAddress(std::string_view text, std::uint16_t port, const char* role) {
    const std::optional<SocketAddress> address = SocketAddress::parse(text, port);
    if (!address) throw std::invalid_argument(std::string(role) + " \"" + std::string(text) + "\" is no dotted address");
    return *address;
}

SocketAddress checkedGroup(SocketAddress group) {
    if (!group.isMulticast()) {
        throw std::invalid_argument("multicast group " + group.addressText() + " is not a multicast address");
    }
    return group;
}

// Closes fd unless released, so that a failing set-up step leaks nothing.
class PendingFd {
public:
    PendingFd(int fd, Stage stage, std::string context) : m_fd(fd), m_stage(stage), m_context(std::move(context)) {
        if (fd < 0) fail("socket");
    }
    ~PendingFd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    PendingFd(const PendingFd&) = delete;
    PendingFd& operator=(const PendingFd&) = delete;

    int fd() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

    void check(int rc, const char* what) const {
        if (rc != 0) fail(what);
    }
    // The type of value sets the length passed to the system, so it must be the one the option
    // expects: int for SO_REUSEADDR, in_addr for IP_MULTICAST_IF, ip_mreq for the membership.
    template <typename T>
    void set(int level, int option, const T& value, const char* what) const {
        check(::setsockopt(m_fd, level, option, &value, sizeof value), what);
    }
    SocketAddress localAddress() const {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        check(::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length), "getsockname");
        return SocketAddress::fromSockaddr(address);
    }

private:
    [[noreturn]] void fail(const char* what) const {
        // Saved first, since building the message may change errno.
        const int error = errno;
        throw UdpMulticastSocket::SetupError(m_stage, error, std::string(what) + " (" + m_context + ")");
    }

    int m_fd;
    Stage m_stage;
    std::string m_context;
};

}  // namespace

// Here the port is moved by SuiteRoot::port; the other constructor takes the group's port as
// given.
UdpMulticastSocket::UdpMulticastSocket(int basePort, std::string_view interfaceAddress, std::string_view group)
    : m_group(checkedGroup(parseAddress(group, SuiteRoot::port(basePort), "multicast group"))) {
    open(interfaceAddress);
}

UdpMulticastSocket::UdpMulticastSocket(const SocketAddress& group, std::string_view interfaceAddress)
    : m_group(checkedGroup(group)) {
    open(interfaceAddress);
}

UdpMulticastSocket::~UdpMulticastSocket() { close(); }

void UdpMulticastSocket::open(std::string_view interfaceAddress) {
    const SocketAddress interface = parseAddress(interfaceAddress, 0, "multicast interface");
    // "Any" would let the system pick the interface by its routes, and traffic could leave
    // where nobody configured it to.
    if (interface.address() == INADDR_ANY) throw std::invalid_argument("the multicast interface must be one address");
    const in_addr interfaceIn = interface.toSockaddr().sin_addr;
    const std::string where = m_group.toString() + " on " + interface.addressText();

    // Bound to the group's address rather than to any address, the socket takes only this
    // group's datagrams, not unicast ones nor other groups' that share the port.
    PendingFd receiver(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP), Stage::Receive,
                       where);
    // Has to come before bind, where it lets several sockets of this computer share the group's
    // port.
    receiver.set(SOL_SOCKET, SO_REUSEADDR, 1, "setsockopt SO_REUSEADDR");
    const sockaddr_in bound = m_group.toSockaddr();
    receiver.check(::bind(receiver.fd(), reinterpret_cast<const sockaddr*>(&bound), sizeof bound), "bind");
    // Read back because a group given with port 0 gets its port from bind; send() must then target
    // that port.
    m_group = receiver.localAddress();
    ip_mreq membership{};
    // Binding only filters what arrives; joining is what makes the system take in the group's
    // traffic on this interface.
    membership.imr_multiaddr = bound.sin_addr;
    membership.imr_interface = interfaceIn;
    receiver.set(IPPROTO_IP, IP_ADD_MEMBERSHIP, membership, "join the group");

    PendingFd sender(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP), Stage::Send, where);
    // The port is 0 from parseAddress above, so the system picks a free one, and datagrams leave
    // with the interface's address as their source.
    const sockaddr_in source = interface.toSockaddr();
    sender.check(::bind(sender.fd(), reinterpret_cast<const sockaddr*>(&source), sizeof source),
                 "bind the send socket");
    sender.set(IPPROTO_IP, IP_MULTICAST_IF, interfaceIn, "setsockopt IP_MULTICAST_IF");
    sender.set(IPPROTO_IP, IP_MULTICAST_TTL, static_cast<unsigned char>(kTimeToLive), "setsockopt IP_MULTICAST_TTL");
    // Loopback lets other programs on this computer hear the group; it also brings back this
    // object's own datagrams, which receive() marks with fromSelf.
    sender.set(IPPROTO_IP, IP_MULTICAST_LOOP, static_cast<unsigned char>(1), "setsockopt IP_MULTICAST_LOOP");
    // Known only after bind has picked the port; receive() compares each source with it.
    m_sendAddress = sender.localAddress();

    // attach comes before release, so that if it throws the guard still closes the descriptor;
    // afterwards release keeps the guard from closing what the handle now owns.
    m_receive.attach(receiver.fd());
    receiver.release();
    m_send.attach(sender.fd());
    sender.release();
}

bool UdpMulticastSocket::send(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > kMaxDatagram) {
        throw std::invalid_argument("datagram of " + std::to_string(bytes.size()) + " bytes is over " +
                                    std::to_string(kMaxDatagram));
    }
    const std::optional<SocketHandle::Lease> lease = m_send.lease();
    if (!lease) return false;
    const sockaddr_in target = m_group.toSockaddr();
    for (;;) {
        // A datagram that does not fit the send buffer now is dropped like one lost on the
        // way; a sender is never held up by the network.
        if (::sendto(lease->fd(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                     reinterpret_cast<const sockaddr*>(&target), sizeof target) >= 0) {
            return true;
        }
        const int error = errno;
        switch (error) {
            case EINTR:
                continue;
            case EAGAIN:
            case ENOBUFS:
            case ENETUNREACH:
            case EHOSTUNREACH:
            case ENETDOWN:
            case EPERM:  // a packet filter said no
                return false;
            default:
                if (lease->closed()) return false;
                throw std::system_error(error, std::generic_category(), "send to " + m_group.toString());
        }
    }
}

UdpMulticastSocket::ReceiveResult UdpMulticastSocket::receive(std::chrono::milliseconds timeout) {
    const SocketHandle::Deadline deadline = SocketHandle::Deadline(timeout);
    const std::optional<SocketHandle::Lease> lease = m_receive.lease();
    if (!lease) return {};
    // One recvfrom takes one datagram, and send() refuses more than kMaxDatagram bytes, so
    // whatever this class sends fits.
    std::array<std::uint8_t, kMaxDatagram> buffer;
    for (;;) {
        if (lease->closed()) return {};
        if (m_receive.aborted()) return {ReceiveStatus::Aborted, {}};
        sockaddr_in source{};
        socklen_t length = sizeof source;
        const ssize_t got = ::recvfrom(lease->fd(), buffer.data(), buffer.size(), 0,
                                       reinterpret_cast<sockaddr*>(&source), &length);
        // Zero is a valid length: an empty datagram counts as Received, unlike a TCP stream, where
        // 0 means the end.
        if (got >= 0) {
            if (lease->closed()) return {};  // woken by the shutdown of close()
            ReceiveResult result{ReceiveStatus::Received, {}};
            result.datagram.bytes.assign(buffer.begin(), buffer.begin() + got);
            result.datagram.source = SocketAddress::fromSockaddr(source);
            result.datagram.fromSelf = result.datagram.source == m_sendAddress;
            return result;
        }
        const int error = errno;
        if (error == EINTR) continue;
        if (error != EAGAIN) {
            if (lease->closed()) return {};
            throw std::system_error(error, std::generic_category(), "receive from " + m_group.toString());
        }
        // After Ready the loop calls recvfrom again instead of assuming a datagram: another
        // thread's receive() may have taken it, and EAGAIN then leads back here with the same
        // deadline.
        switch (m_receive.wait(*lease, POLLIN, deadline, true)) {
            case SocketHandle::Wait::Ready: break;
            case SocketHandle::Wait::TimedOut:
            case SocketHandle::Wait::Woken: return {ReceiveStatus::TimedOut, {}};
            case SocketHandle::Wait::Aborted: return {ReceiveStatus::Aborted, {}};
            case SocketHandle::Wait::Closed: return {};
        }
    }
}

// Reaches receive() only; send() never looks at an abort.
void UdpMulticastSocket::abort() { m_receive.abort(); }
void UdpMulticastSocket::resetAbort() { m_receive.resetAbort(); }

void UdpMulticastSocket::close() {
    // Closing the receiving socket leaves the group.
    m_receive.close();
    m_send.close();
}

// The receiving handle speaks for both, as open() attaches and close() closes the two together.
bool UdpMulticastSocket::isOpen() const { return m_receive.isOpen(); }

std::string UdpMulticastSocket::configuredInterface() {
    // The constructors do not consult the setting; it takes effect only if this result is given to
    // them as interfaceAddress.
    return LinuxSettings::read(kSettingValue).value_or(std::string(kDefaultInterface));
}

}  // namespace korvane::platform
