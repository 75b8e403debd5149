/*
 * Moves bytes between a caller's buffer and a TcpSocket and turns each unsuccessful ending into a
 * thrown device error. Both reads go through receive, which makes one socket read and throws the
 * code ReadErrorOf picks; Read repeats it until the buffer is full, ReadAvailable calls it once.
 * Write and BytesAvailable bypass it, as each reports a single code whatever the cause. The socket
 * stays the caller's: nothing here closes it after a failure.
 */
#include "common/devices/SocketDeviceIo.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <system_error>

#include "common/devices/GenericCommunicationsDeviceError.h"

namespace korvane {

namespace {

using Error = CGenericCommunicationsDeviceError;
using Status = platform::TcpSocket::Status;

std::chrono::milliseconds waitOf(int timeoutMs) {
    return timeoutMs < 0 ? platform::TcpSocket::kForever : std::chrono::milliseconds(timeoutMs);
}

}  // namespace

int SocketDeviceIo::ReadErrorOf(Status status) {
    switch (status) {
        case Status::Ok: return -1;
        case Status::PeerClosed:
        case Status::Closed: return Error::SocketClosedError;
        case Status::Reset: return Error::SocketResetError;
        case Status::Aborted: return Error::LinkReadAborted;
        case Status::TimedOut: break;
    }
    // A time-out ends here, so callers cannot tell it from other general link failures by its
    // code.
    return Error::GenericLinkError;
}

namespace {

void receive(platform::TcpSocket& socket, std::span<std::uint8_t> buffer, int timeoutMs, std::uint32_t& got) {
    platform::TcpSocket::Result result;
    try {
        // Continues behind the bytes already read: with 3 of 8 in place, the socket is offered the
        // last 5, each time with the full time-out.
        result = socket.read(buffer.subspan(got), waitOf(timeoutMs));
    } catch (const std::system_error&) {
        // The system refused the receive for a reason the link cannot mend.
        throw Error(Error::GenericLinkError);
    }
    // Counted before the status is checked, so the caller's got is right even when the next line
    // throws.
    got += static_cast<std::uint32_t>(result.bytes);
    if (!result.ok()) throw Error(SocketDeviceIo::ReadErrorOf(result.status));
}

}  // namespace

void SocketDeviceIo::Read(platform::TcpSocket* socket, std::span<std::uint8_t> buffer, int timeoutMs,
                          std::uint32_t& got) {
    got = 0;
    // Asking for nothing succeeds even without a connection, so this test comes before the null
    // check.
    if (buffer.empty()) return;
    if (socket == nullptr) throw Error(Error::SocketClosedError);
    while (got < buffer.size()) receive(*socket, buffer, timeoutMs, got);
}

void SocketDeviceIo::ReadAvailable(platform::TcpSocket* socket, std::span<std::uint8_t> buffer, int timeoutMs,
                                   std::uint32_t& got) {
    got = 0;
    if (buffer.empty()) return;
    if (socket == nullptr) throw Error(Error::SocketClosedError);
    receive(*socket, buffer, timeoutMs, got);
}

void SocketDeviceIo::Write(platform::TcpSocket* socket, std::span<const std::uint8_t> data, int timeoutMs) {
    if (data.empty()) return;
    if (socket == nullptr) throw Error(Error::GenericLinkError);
    platform::TcpSocket::Result result;
    try {
        result = socket->write(data, waitOf(timeoutMs));
    } catch (const std::system_error&) {
        throw Error(Error::GenericLinkError);
    }
    if (!result.ok() || result.bytes != data.size()) throw Error(Error::GenericLinkError);
}

int SocketDeviceIo::BytesAvailable(const platform::TcpSocket* socket) {
    if (socket == nullptr) throw Error(Error::SocketClosedError);
    std::optional<std::size_t> count;
    try {
        count = socket->bytesAvailable();
    } catch (const std::system_error&) {
        throw Error(Error::SocketClosedError);
    }
    if (!count) throw Error(Error::SocketClosedError);
    // A count above INT_MAX is capped, since converting it could give a negative number.
    return *count > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(*count);
}

int SocketDeviceIo::NextSocketId() {
    static std::atomic<int> next{1};
    return next.fetch_add(1);
}

}  // namespace korvane
