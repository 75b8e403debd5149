#pragma once
// One TCP connection over IPv4. Every wait has a time-out (kForever when the caller wants
// none) on the suite's clock. One thread may read while another writes; abort() from any
// thread ends a blocked read or connect at once and keeps ending them until resetAbort();
// close() from any thread ends every call. Nagle's algorithm is off: the suite's messages
// are small and latency matters more than throughput.
//
// Expected outcomes (time-out, refused, peer gone, aborted) come back as values; a failure
// that means a fault in this program or the system throws std::system_error.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/net/SocketAddress.h"
#include "platform/net/SocketHandle.h"
#include "platform/sync/WakeSignal.h"

namespace korvane::platform {

class TcpSocket {
public:
    static constexpr std::chrono::milliseconds kForever = SocketHandle::kForever;

    enum class Status {
        Ok,
        TimedOut,
        PeerClosed,  // the peer ended the connection in order
        Reset,       // the connection broke (reset by the peer, or lost)
        Aborted,     // abort() on this socket
        Closed,      // close() on this socket, or it was never connected
    };
    struct Result {
        std::size_t bytes = 0;
        Status status = Status::Ok;
        bool ok() const { return status == Status::Ok; }
    };

    enum class ConnectStatus { Connected, UnknownHost, Refused, Unreachable, TimedOut, Aborted };

    TcpSocket();  // not connected
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // Connects to the suite port of basePort (SuiteRoot::port) on host ("LocalHost" and ""
    // are 127.0.0.1). A connection held before is closed first.
    ConnectStatus connect(std::string_view host, int basePort, std::chrono::milliseconds timeout);
    // Connects to exactly this address; the port is not moved. A close() from another thread
    // ends a connect in progress as Aborted.
    ConnectStatus connect(const SocketAddress& address, std::chrono::milliseconds timeout);

    // Waits for at least one byte and returns what has arrived, up to buffer.size().
    Result read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout);
    // Fills the whole buffer within the time-out; on any other outcome bytes says how much
    // of it was filled.
    Result readExact(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout);
    // Sends every byte within the time-out, however the system splits the sends. abort()
    // does not end a write; close() does.
    Result write(std::span<const std::uint8_t> data, std::chrono::milliseconds timeout);

    enum class InputWait { Readable, Woken, TimedOut, Aborted, Closed };
    // Reads nothing: waits until bytes wait to be read (or the peer has ended the connection,
    // which the next read reports), wake is signalled, the time-out passes, or the socket is
    // aborted or closed. Lets one thread watch a connection and its other work at once.
    InputWait waitReadable(std::chrono::milliseconds timeout, WakeSignal& wake);

    // Bytes received and not yet read; nullopt when not connected.
    std::optional<std::size_t> bytesAvailable() const;
    void setNoDelay(bool on);

    void abort();
    void resetAbort();
    // Shuts the connection down both ways and releases it; the socket may connect again.
    void close();
    bool isOpen() const;

    std::optional<SocketAddress> localAddress() const;
    std::optional<SocketAddress> peerAddress() const;

private:
    friend class TcpServer;
    explicit TcpSocket(int connectedFd);  // takes an accepted connection, TCP_NODELAY set

    static void setNoDelayOn(int fd, bool on);
    Result readSome(std::span<std::uint8_t> buffer, const SocketHandle::Deadline& deadline);

    SocketHandle m_handle;
};

}  // namespace korvane::platform
