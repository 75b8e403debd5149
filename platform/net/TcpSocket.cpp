/*
 * Runs one TCP connection as non-blocking system calls with waits between them. connect() makes
 * the descriptor and hands it to m_handle; reads and writes then take a lease on that handle, try
 * the call first and go to m_handle.wait() only when the system says it would block. The handle
 * also carries the closed and aborted states that other threads set, so the loops consult it
 * before believing a system call's result. Expected outcomes become status values; errors outside
 * the known lists are thrown.
 */
#include "platform/net/TcpSocket.h"

#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace korvane::platform {

namespace {

using Deadline = SocketHandle::Deadline;

// Errors by which the network tells that a connection is gone; anything else is a fault.
bool isConnectionLost(int error) {
    switch (error) {
        case ECONNRESET:
        case ECONNABORTED:
        case ETIMEDOUT:
        case EHOSTUNREACH:
        case ENETUNREACH:
        case ENETDOWN:
        case ENETRESET:
            return true;
        default:
            return false;
    }
}

// Folds a wait's outcome into a read or write status. Those calls pass no WakeSignal, so Woken has
// no status of its own and counts as TimedOut.
TcpSocket::Status statusOf(SocketHandle::Wait wait) {
    switch (wait) {
        case SocketHandle::Wait::TimedOut:
        case SocketHandle::Wait::Woken: return TcpSocket::Status::TimedOut;
        case SocketHandle::Wait::Aborted: return TcpSocket::Status::Aborted;
        case SocketHandle::Wait::Closed: return TcpSocket::Status::Closed;
        case SocketHandle::Wait::Ready: break;
    }
    return TcpSocket::Status::Ok;
}

}  // namespace

void TcpSocket::setNoDelayOn(int fd, bool on) {
    const int value = on ? 1 : 0;
    if (::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value) != 0) {
        throw std::system_error(errno, std::generic_category(), "setsockopt TCP_NODELAY");
    }
}

TcpSocket::TcpSocket() = default;

// Owns connectedFd from the start: it is closed if the socket cannot be built.
TcpSocket::TcpSocket(int connectedFd) try {
    // If attach() throws, the handler closes the descriptor and, being the handler of a
    // constructor, rethrows by itself, so the caller never gets a half-built socket.
    m_handle.attach(connectedFd);
} catch (...) {
    ::close(connectedFd);
}

TcpSocket::~TcpSocket() = default;

TcpSocket::ConnectStatus TcpSocket::connect(std::string_view host, int basePort,
                                            std::chrono::milliseconds timeout) {
    const std::optional<SocketAddress> address = SocketAddress::forSuite(host, basePort);
    if (!address) {
        close();
        return ConnectStatus::UnknownHost;
    }
    return connect(*address, timeout);
}

TcpSocket::ConnectStatus TcpSocket::connect(const SocketAddress& address, std::chrono::milliseconds timeout) {
    const Deadline deadline = Deadline(timeout);
    close();
    // An abort() made earlier still holds, so until resetAbort() no socket is even created.
    if (m_handle.aborted()) return ConnectStatus::Aborted;
    // With SOCK_NONBLOCK the later calls return at once and leave the waiting to m_handle.wait(),
    // where the deadline, abort() and close() can end it.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "socket");
    try {
        m_handle.attach(fd);
    } catch (...) {
        ::close(fd);
        throw;
    }
    const SocketHandle::Lease lease = *m_handle.lease();
    setNoDelayOn(fd, true);

    const sockaddr_in target = address.toSockaddr();
    int error = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        error = errno;
        // An interrupted connect goes on in the background, like one in progress.
        if (error == EINPROGRESS || error == EINTR) {
            switch (m_handle.wait(lease, POLLOUT, deadline, true)) {
                case SocketHandle::Wait::Ready: {
                    socklen_t length = sizeof error;
                    // POLLOUT tells only that the attempt has ended. SO_ERROR holds its result: 0
                    // when connected, or for instance ECONNREFUSED, which the switch below turns
                    // into Refused.
                    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
                    break;
                }
                case SocketHandle::Wait::TimedOut:
                case SocketHandle::Wait::Woken:
                    close();
                    return ConnectStatus::TimedOut;
                case SocketHandle::Wait::Aborted:
                case SocketHandle::Wait::Closed:
                    close();
                    return ConnectStatus::Aborted;
            }
        }
    }
    if (error == 0) return ConnectStatus::Connected;
    // The failed descriptor is released before the error is sorted or thrown; the error sits in a
    // local, so it does not matter what close() does to errno.
    close();
    switch (error) {
        case ECONNREFUSED:
            return ConnectStatus::Refused;
        case ENETUNREACH:
        case EHOSTUNREACH:
        case ETIMEDOUT:
        case EADDRNOTAVAIL:
        case ENETDOWN:
            return ConnectStatus::Unreachable;
        default:
            throw std::system_error(error, std::generic_category(), "connect to " + address.toString());
    }
}

TcpSocket::Result TcpSocket::read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) {
    return readSome(buffer, Deadline(timeout));
}

TcpSocket::Result TcpSocket::readExact(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) {
    // One deadline covers all parts: with a time-out of 1000 ms and a first part after 700 ms, the
    // rest has 300 ms left.
    const Deadline deadline = Deadline(timeout);
    Result total;
    while (total.bytes < buffer.size()) {
        // With a buffer of 10 bytes, a first part of 4 leaves 6 for the next call. If the peer
        // ends the connection then, the result is 4 bytes and PeerClosed.
        const Result part = readSome(buffer.subspan(total.bytes), deadline);
        total.bytes += part.bytes;
        if (!part.ok()) {
            total.status = part.status;
            return total;
        }
    }
    return total;
}

// Tries recv before it waits, so data already received is returned even when the deadline has
// passed. close() and abort() are checked ahead of recv on each round and so win over waiting
// data.
TcpSocket::Result TcpSocket::readSome(std::span<std::uint8_t> buffer, const Deadline& deadline) {
    const std::optional<SocketHandle::Lease> lease = m_handle.lease();
    if (!lease) return {0, Status::Closed};
    for (;;) {
        if (lease->closed()) return {0, Status::Closed};
        if (m_handle.aborted()) return {0, Status::Aborted};
        // recv with no room returns 0, which would read as the peer's end of the connection.
        if (buffer.empty()) return {};
        const ssize_t got = ::recv(lease->fd(), buffer.data(), buffer.size(), 0);
        if (got > 0) return {static_cast<std::size_t>(got), Status::Ok};
        // A 0 from recv means the end of the stream, and our own close() causes one too by
        // shutting the connection down; the lease tells the two apart.
        if (got == 0) return {0, lease->closed() ? Status::Closed : Status::PeerClosed};
        const int error = errno;
        if (error == EINTR) continue;
        if (error == EAGAIN || error == EWOULDBLOCK) {
            const SocketHandle::Wait wait = m_handle.wait(*lease, POLLIN, deadline, true);
            if (wait != SocketHandle::Wait::Ready) return {0, statusOf(wait)};
            continue;
        }
        if (lease->closed()) return {0, Status::Closed};
        if (isConnectionLost(error)) return {0, Status::Reset};
        throw std::system_error(error, std::generic_category(), "recv");
    }
}

TcpSocket::Result TcpSocket::write(std::span<const std::uint8_t> data, std::chrono::milliseconds timeout) {
    const Deadline deadline = Deadline(timeout);
    const std::optional<SocketHandle::Lease> lease = m_handle.lease();
    if (!lease) return {0, Status::Closed};
    Result total;
    while (total.bytes < data.size()) {
        if (lease->closed()) return {total.bytes, Status::Closed};
        // MSG_NOSIGNAL: a peer that has gone is an outcome to report, not a reason to die.
        const ssize_t sent = ::send(lease->fd(), data.data() + total.bytes, data.size() - total.bytes,
                                    MSG_NOSIGNAL);
        if (sent >= 0) {
            // send may take only a part: if it accepts 3000 of 5000 bytes, the next round sends
            // the other 2000 from offset 3000.
            total.bytes += static_cast<std::size_t>(sent);
            continue;
        }
        const int error = errno;
        if (error == EINTR) continue;
        if (error == EAGAIN || error == EWOULDBLOCK) {
            // The send buffer is full, so wait for room. The last argument is false where the
            // reads pass true, so abort() does not end this wait.
            const SocketHandle::Wait wait = m_handle.wait(*lease, POLLOUT, deadline, false);
            if (wait != SocketHandle::Wait::Ready) {
                total.status = statusOf(wait);
                return total;
            }
            continue;
        }
        // The lease is asked first because sending after our own shutdown fails with EPIPE as
        // well, and that would be reported as PeerClosed.
        if (lease->closed()) total.status = Status::Closed;
        else if (error == EPIPE) total.status = Status::PeerClosed;
        else if (isConnectionLost(error)) total.status = Status::Reset;
        else throw std::system_error(error, std::generic_category(), "send");
        return total;
    }
    return total;
}

TcpSocket::InputWait TcpSocket::waitReadable(std::chrono::milliseconds timeout, WakeSignal& wake) {
    const std::optional<SocketHandle::Lease> lease = m_handle.lease();
    if (!lease) return InputWait::Closed;
    switch (m_handle.wait(*lease, POLLIN, Deadline(timeout), true, &wake)) {
        case SocketHandle::Wait::Ready: return InputWait::Readable;
        case SocketHandle::Wait::Woken: return InputWait::Woken;
        case SocketHandle::Wait::TimedOut: return InputWait::TimedOut;
        case SocketHandle::Wait::Aborted: return InputWait::Aborted;
        case SocketHandle::Wait::Closed: break;
    }
    return InputWait::Closed;
}

std::optional<std::size_t> TcpSocket::bytesAvailable() const {
    const std::optional<SocketHandle::Lease> lease = m_handle.lease();
    if (!lease) return std::nullopt;
    int count = 0;
    if (::ioctl(lease->fd(), FIONREAD, &count) != 0) {
        throw std::system_error(errno, std::generic_category(), "ioctl FIONREAD");
    }
    return static_cast<std::size_t>(count);
}

void TcpSocket::setNoDelay(bool on) {
    // Lasts only for the present connection: without one nothing happens, and the next connect()
    // turns TCP_NODELAY on again.
    if (const std::optional<SocketHandle::Lease> lease = m_handle.lease()) setNoDelayOn(lease->fd(), on);
}

void TcpSocket::abort() { m_handle.abort(); }
void TcpSocket::resetAbort() { m_handle.resetAbort(); }
void TcpSocket::close() { m_handle.close(); }
bool TcpSocket::isOpen() const { return m_handle.isOpen(); }

namespace {
// getsockname and getpeername share a signature, so one helper serves both. nullopt covers a
// failing query too, for example getpeername after the connection has been lost.
template <typename Query>
std::optional<SocketAddress> addressOf(const SocketHandle& handle, Query query) {
    const std::optional<SocketHandle::Lease> lease = handle.lease();
    if (!lease) return std::nullopt;
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (query(lease->fd(), reinterpret_cast<sockaddr*>(&address), &length) != 0) return std::nullopt;
    return SocketAddress::fromSockaddr(address);
}
}  // namespace

std::optional<SocketAddress> TcpSocket::localAddress() const { return addressOf(m_handle, ::getsockname); }
std::optional<SocketAddress> TcpSocket::peerAddress() const { return addressOf(m_handle, ::getpeername); }

}  // namespace korvane::platform
