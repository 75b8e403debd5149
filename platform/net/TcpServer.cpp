#include "platform/net/TcpServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/system/EventLog.h"
#include "platform/system/LinuxSettings.h"
#include "platform/system/UniqueFd.h"

namespace korvane::platform {

std::optional<std::string> TcpServer::configuredPeerBindAddress() { return LinuxSettings::read(kPeerBindAddressValue); }

std::string TcpServer::peerBindAddress() {
    return configuredPeerBindAddress().value_or(std::string(kDefaultBindAddress));
}

TcpServer::TcpServer() = default;
TcpServer::~TcpServer() = default;

TcpServer::ListenStatus TcpServer::listen(int basePort, std::string_view bindAddress) {
    const std::optional<SocketAddress> address = SocketAddress::forSuite(bindAddress, basePort);
    if (!address) {
        close();
        return ListenStatus::UnknownHost;
    }
    const ListenStatus status = listen(*address);
    const std::uint32_t loopback = SocketAddress::loopback(0).address();
    if (status != ListenStatus::Listening || address->address() == 0 || address->address() == loopback)
        return status;
    // address->port() has been through forSuite() already, so both listeners share the same final
    // port.
    const ListenStatus local = open(m_loopback, SocketAddress(loopback, address->port()));
    // Both listen or neither does: a failure here takes the main listener down too, and its status
    // is what the caller gets.
    if (local != ListenStatus::Listening) close();
    return local;
}

TcpServer::ListenStatus TcpServer::listen(const SocketAddress& address) {
    close();
    return open(m_handle, address);
}

// The two failures an operator can cause, a taken port and an address this computer lacks, come
// back as a status; anything else throws. handle is changed only on success.
TcpServer::ListenStatus TcpServer::open(SocketHandle& handle, const SocketAddress& address) {
    // Non-blocking, because accept() relies on EAGAIN to learn that nothing is pending.
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
    if (!fd) throw std::system_error(errno, std::generic_category(), "socket");
    // A server that restarts must find its port free while connections of its previous run
    // still linger in TIME_WAIT.
    const int on = 1;
    if (::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        throw std::system_error(errno, std::generic_category(), "setsockopt SO_REUSEADDR");
    }
    const sockaddr_in local = address.toSockaddr();
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::listen(fd.get(), SOMAXCONN) != 0) {
        // Saved at once, since later calls may overwrite errno.
        const int error = errno;
        if (error == EADDRINUSE) return ListenStatus::AddressInUse;
        if (error == EADDRNOTAVAIL) return ListenStatus::AddressNotAvailable;
        throw std::system_error(error, std::generic_category(), "listen on " + address.toString());
    }
    // attach() before release(): if attach() throws, the UniqueFd still owns the descriptor and
    // closes it.
    handle.attach(fd.get());
    fd.release();
    return ListenStatus::Listening;
}

TcpServer::AcceptResult TcpServer::accept(std::chrono::milliseconds timeout, WakeSignal* alsoWake) {
    const SocketHandle::Deadline deadline = SocketHandle::Deadline(timeout);
    // The leases keep both descriptor numbers from being reused while this call runs, even if
    // another thread closes the server.
    const std::optional<SocketHandle::Lease> lease = m_handle.lease();
    if (!lease) return {AcceptStatus::Closed, nullptr};
    const std::optional<SocketHandle::Lease> loopback = m_loopback.lease();
    const SocketHandle::Lease* also = loopback ? &*loopback : nullptr;
    for (;;) {
        if (lease->closed() || (also != nullptr && also->closed())) return {AcceptStatus::Closed, nullptr};
        if (m_handle.aborted()) return {AcceptStatus::Aborted, nullptr};
        sockaddr_in peer{};
        UniqueFd fd;
        int error = EAGAIN;
        // Changing which listener is asked first keeps a steady stream of connections on one from
        // holding back those on the other.
        const bool loopbackFirst = also != nullptr && m_loopbackFirst.exchange(!m_loopbackFirst.load());
        for (const SocketHandle::Lease* listener : {loopbackFirst ? also : &*lease, loopbackFirst ? &*lease : also}) {
            if (listener == nullptr) continue;
            socklen_t peerLength = sizeof peer;
            fd = UniqueFd(::accept4(listener->fd(), reinterpret_cast<sockaddr*>(&peer), &peerLength,
                                    SOCK_NONBLOCK | SOCK_CLOEXEC));
            if (fd) break;
            error = errno;
            // EAGAIN only means this listener has nothing, so the other is tried; any other error
            // ends the round and is sorted below.
            if (error != EAGAIN) break;
        }
        if (fd && !admit(SocketAddress::fromSockaddr(peer))) {
            // Closed before a byte is read or written: the stranger learns nothing but the close.
            fd.reset();
            continue;
        }
        if (fd) {
            TcpSocket::setNoDelayOn(fd.get(), true);
            return {AcceptStatus::Accepted, std::unique_ptr<TcpSocket>(new TcpSocket(fd.release()))};
        }
        switch (error) {
            case EAGAIN:
            case EINTR:
            // A client that gave up before it was taken, or a network error the system
            // passes on from the pending connection: the next one may be fine.
            case ECONNABORTED:
            case EPROTO:
            case ENETDOWN:
            case ENOPROTOOPT:
            case EHOSTDOWN:
            case ENONET:
            case EHOSTUNREACH:
            case EOPNOTSUPP:
            case ENETUNREACH:
                break;
            default:
                // A close during accept4() can surface as an error such as EINVAL; it is reported
                // as Closed instead of thrown.
                if (lease->closed() || (also != nullptr && also->closed())) return {AcceptStatus::Closed, nullptr};
                throw std::system_error(error, std::generic_category(), "accept");
        }
        // The transient errors skip the wait and try again at once, so for them the deadline is
        // checked in the else branch.
        if (error == EAGAIN) {
            switch (m_handle.wait(*lease, POLLIN, deadline, true, alsoWake, also)) {
                case SocketHandle::Wait::Ready: break;
                case SocketHandle::Wait::TimedOut:
                // A wake signal looks like a time-out to the caller, which has to check for itself
                // what it was woken for.
                case SocketHandle::Wait::Woken: return {AcceptStatus::TimedOut, nullptr};
                case SocketHandle::Wait::Aborted: return {AcceptStatus::Aborted, nullptr};
                case SocketHandle::Wait::Closed: return {AcceptStatus::Closed, nullptr};
            }
        } else if (deadline.passed()) {
            return {AcceptStatus::TimedOut, nullptr};
        }
    }
}

// Takes effect from the next connection; those already accepted are not looked at again. With
// nullopt every peer is admitted.
void TcpServer::setPeerAllowList(std::optional<PeerAllowList> allowList) {
    std::lock_guard guard(m_allowMutex);
    m_allowList = std::move(allowList);
}

std::uint64_t TcpServer::refusedCount() const {
    std::lock_guard guard(m_allowMutex);
    return m_refused;
}

bool TcpServer::admit(const SocketAddress& peer) {
    std::string allowed;
    {
        std::lock_guard guard(m_allowMutex);
        if (!m_allowList || m_allowList->allows(peer)) return true;
        ++m_refused;
        // Each address is logged once, and the set stops growing at kLoggedRefusalsLimit, so many
        // different peers can fill neither the log nor the memory. Refusals that are not logged
        // still count in m_refused.
        if (m_loggedRefusals.size() >= kLoggedRefusalsLimit || !m_loggedRefusals.insert(peer.address()).second)
            return false;
        // Copied while the lock is held, so that the logging below can run without it.
        allowed = m_allowList->describe();
    }
    std::optional<SocketAddress> local;
    try {
        local = localAddress();
    } catch (const std::system_error&) {
        // The line names the port only when the listener can still tell it.
    }
    EventLog(program_invocation_short_name)
        .warning("Refused a connection from " + peer.addressText() + " on " +
                 (local ? local->toString() : std::string("a closed listener")) + ": only " + allowed +
                 " may connect here");
    return false;
}

// Enough for both listeners, because accept() waits through m_handle and checks its abort flag
// alone.
void TcpServer::abort() { m_handle.abort(); }
void TcpServer::resetAbort() { m_handle.resetAbort(); }
void TcpServer::close() {
    // The loopback listener first: a wait that watches both is woken by m_handle's close.
    m_loopback.close();
    m_handle.close();
}
bool TcpServer::isListening() const { return m_handle.isOpen(); }

// Tells the main listener's address as the system bound it, which gives the real port even when
// port 0 was asked for.
std::optional<SocketAddress> TcpServer::localAddress() const {
    const std::optional<SocketHandle::Lease> lease = m_handle.lease();
    if (!lease) return std::nullopt;
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(lease->fd(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::system_error(errno, std::generic_category(), "getsockname");
    }
    return SocketAddress::fromSockaddr(address);
}

}  // namespace korvane::platform
