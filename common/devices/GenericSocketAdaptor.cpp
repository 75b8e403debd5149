/*
 * Runs a link device over a TCP socket held by shared pointer. Connect or a constructor puts the
 * socket in place, and each operation copies the pointer under m_SocketMutex and then works
 * outside the lock, so a waiting Read does not hold up Close or Abort on another thread. Writes go
 * straight to the socket until QueueWrites names a writer; after that they pass through a
 * CPeerWriter tied to the current connection. The ownership flag decides whether dropping a
 * connection also closes it and stops its writer.
 */
#include "common/devices/GenericSocketAdaptor.h"

#include <chrono>
#include <climits>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <utility>

#include "common/registry/RegLM.h"
#include "common/devices/SocketDeviceIo.h"
#include "platform/net/SocketAddress.h"

namespace korvane {

namespace {

using Error = CGenericCommunicationsDeviceError;

// Negative seconds become -1, no limit. The product is tested before it is made: 2147483 seconds
// still fit as 2147483000 ms, while 2147484 would overflow and give INT_MAX.
int millisecondsOf(int seconds) {
    if (seconds < 0) return -1;
    return seconds > INT_MAX / 1000 ? INT_MAX : seconds * 1000;
}

}  // namespace

CGenericSocketAdaptor::CGenericSocketAdaptor() = default;

// An empty socket leaves the device closed.
CGenericSocketAdaptor::CGenericSocketAdaptor(Socket socket, bool ownsSocket) : m_bOwnsSocket(ownsSocket) {
    if (socket) {
        TakeSocket(std::move(socket), SocketDeviceIo::NextSocketId());
        m_bOpen = true;
    }
}

// Shares the connection but not the base state: the new device has its own events and locks, and
// link number -1. The ownership flag is copied too, so where it is set, closing either device
// closes the connection for both.
CGenericSocketAdaptor::CGenericSocketAdaptor(CGenericSocketAdaptor& other) : m_bOwnsSocket(other.m_bOwnsSocket) {
    std::lock_guard guard(other.m_SocketMutex);
    m_hSocket = other.m_hSocket;
    m_nSocketId = other.m_nSocketId;
    // Both write through the one writer, so that their bytes keep their order.
    m_WriterName = other.m_WriterName;
    m_pWriter = other.m_pWriter;
    m_bOpen = m_hSocket != nullptr;
}

CGenericSocketAdaptor::~CGenericSocketAdaptor() { CGenericSocketAdaptor::Close(); }

// Swaps the connection under the lock, then stops the old writer and closes the old socket outside
// it, so that neither holds up other callers. Handing in the socket already held keeps it and its
// writer and renews only the id; an empty one drops the connection and makes the id -1.
void CGenericSocketAdaptor::TakeSocket(Socket socket, int id) {
    Socket previous;
    std::shared_ptr<CPeerWriter> writer;
    {
        std::lock_guard guard(m_SocketMutex);
        if (socket != m_hSocket) {
            previous = m_hSocket;
            writer = std::move(m_pWriter);
        }
        m_hSocket = std::move(socket);
        m_nSocketId = m_hSocket ? id : -1;
    }
    if (writer && m_bOwnsSocket) writer->Stop();
    if (previous && m_bOwnsSocket) previous->close();
}

CGenericSocketAdaptor::Socket CGenericSocketAdaptor::CurrentSocket() const {
    std::lock_guard guard(m_SocketMutex);
    return m_hSocket;
}

// Fails in two ways. An address that cannot be formed throws and leaves the former connection in
// place, though the link number has already changed. A connection that does not come about throws
// nothing: it drops the former one and leaves IsOpen false, which the caller must ask.
void CGenericSocketAdaptor::Connect(int basePort, std::string_view host) {
    const std::string name(host.substr(0, std::min(host.size(), kMaxHostLength)));
    m_nLinkNumber = basePort;
    std::optional<platform::SocketAddress> address;
    try {
        address = platform::SocketAddress::forSuite(name.c_str(), basePort);
    } catch (const std::exception&) {
        // A port outside the suite's range names no server either.
    }
    if (!address) throw Error(Error::GenericLinkError);

    auto socket = std::make_shared<platform::TcpSocket>();
    // A link read without a time-out still connects within one: a host that never answers
    // would otherwise hold the caller for as long as the system keeps trying.
    const int timeout = m_nReadTimeout.load() < 0 ? kDefaultReadTimeoutMs : m_nReadTimeout.load();
    // Starts as a failure, so the path through the catch below counts as not connected.
    platform::TcpSocket::ConnectStatus status = platform::TcpSocket::ConnectStatus::Unreachable;
    try {
        status = socket->connect(*address, std::chrono::milliseconds(timeout));
    } catch (const std::system_error&) {
        // A connection the system refuses to try is a connection that failed.
    }
    const bool connected = status == platform::TcpSocket::ConnectStatus::Connected;
    TakeSocket(connected ? std::move(socket) : nullptr, SocketDeviceIo::NextSocketId());
    m_bOpen = connected;
}

void CGenericSocketAdaptor::Open(int basePort) {
    std::string host;
    CRegLM().ReadString(kHostKey, kHostValue, host, kDefaultHost);
    Connect(basePort, host);
}

// Takes socket and writer out under the lock, so a second call, such as the destructor's, finds
// nothing left to stop or close.
void CGenericSocketAdaptor::Close() {
    Socket socket;
    std::shared_ptr<CPeerWriter> writer;
    {
        std::lock_guard guard(m_SocketMutex);
        socket = std::exchange(m_hSocket, nullptr);
        writer = std::move(m_pWriter);
        m_nSocketId = -1;
    }
    // The stop ends the writer's wait on the peer with the connection, so it returns at once.
    if (writer && m_bOwnsSocket) writer->Stop();
    if (socket && m_bOwnsSocket) socket->close();
    m_bOpen = false;
}

void CGenericSocketAdaptor::Read(void* buffer, std::uint32_t length, std::uint32_t& got) {
    got = 0;
    if (length == 0) return;
    // The look does not take the auto-reset event: every later read fails too, until ResetAbort.
    if (m_hEvents[AbortEvent].isSet()) throw Error(Error::LinkReadAborted);
    // The local copy keeps the socket object alive for the whole read, even if Close drops the
    // device's own pointer meanwhile.
    const Socket socket = CurrentSocket();
    SocketDeviceIo::Read(socket.get(), {static_cast<std::uint8_t*>(buffer), length}, m_nReadTimeout.load(), got);
}

void CGenericSocketAdaptor::ReadAvailable(void* buffer, std::uint32_t length, std::uint32_t& got) {
    got = 0;
    if (length == 0) return;
    if (m_hEvents[AbortEvent].isSet()) throw Error(Error::LinkReadAborted);
    const Socket socket = CurrentSocket();
    SocketDeviceIo::ReadAvailable(socket.get(), {static_cast<std::uint8_t*>(buffer), length}, m_nReadTimeout.load(),
                                  got);
}

// With a writer the call ends once Post accepts the bytes; without one it writes to the socket
// itself, within kWriteTimeoutMs.
void CGenericSocketAdaptor::Write(const void* data, int length) {
    if (length < 0) throw Error(Error::GenericLinkError);
    const Socket socket = CurrentSocket();
    const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(length));
    if (const std::shared_ptr<CPeerWriter> writer = WriterFor(socket)) {
        if (!writer->Post(bytes)) throw Error(Error::GenericLinkError);
        return;
    }
    SocketDeviceIo::Write(socket.get(), bytes, kWriteTimeoutMs);
}

// Creates nothing yet: the next Write makes the writer. One already made for this connection keeps
// its old name.
void CGenericSocketAdaptor::QueueWrites(std::string writerName) {
    std::lock_guard guard(m_SocketMutex);
    m_WriterName = std::move(writerName);
}

// Returns nullptr when writes are not queued. Otherwise it finds the writer of the given socket,
// or makes one on the first write of a connection.
std::shared_ptr<CPeerWriter> CGenericSocketAdaptor::WriterFor(const Socket& socket) {
    std::shared_ptr<CPeerWriter> previous;
    std::shared_ptr<CPeerWriter> writer;
    {
        std::lock_guard guard(m_SocketMutex);
        if (!m_WriterName) return nullptr;
        // Without a connection, or on one closed meanwhile, the write fails as it would unqueued.
        if (!socket || socket != m_hSocket) throw Error(Error::GenericLinkError);
        if (!m_pWriter || m_pWriter->GetSocket() != socket) {
            previous = std::exchange(m_pWriter, std::make_shared<CPeerWriter>(
                                                    socket, *m_WriterName, std::chrono::milliseconds(kWriteTimeoutMs)));
        }
        writer = m_pWriter;
    }
    // The connection before has ended: its writer goes with it.
    if (previous) previous->Stop();
    return writer;
}

int CGenericSocketAdaptor::BytesAvailable() {
    const Socket socket = CurrentSocket();
    return SocketDeviceIo::BytesAvailable(socket.get());
}

// The number comes from NextSocketId and not from the system, so it must not be used as a
// descriptor; -1 means no connection.
int CGenericSocketAdaptor::GetHandle() {
    std::lock_guard guard(m_SocketMutex);
    return m_nSocketId;
}

CGenericSocketAdaptor::Socket CGenericSocketAdaptor::GetSocket() const { return CurrentSocket(); }

// Takes effect with the next read, since a read loads the limit once as it starts.
void CGenericSocketAdaptor::SetTimeout(int seconds) { m_nReadTimeout = millisecondsOf(seconds); }

// Read looks at the event only as it starts, so the socket is told as well. The result speaks for
// the event alone; without a connection the event still makes later reads fail.
bool CGenericSocketAdaptor::Abort() {
    const bool set = CGenericCommunicationsDevice::Abort();
    if (const Socket socket = CurrentSocket()) socket->abort();
    return set;
}

// Undoes both halves of Abort; clearing just one would leave the event or the socket aborted.
bool CGenericSocketAdaptor::ResetAbort() {
    const bool reset = CGenericCommunicationsDevice::ResetAbort();
    if (const Socket socket = CurrentSocket()) socket->resetAbort();
    return reset;
}

}  // namespace korvane
