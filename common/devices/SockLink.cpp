/*
 * Accepts one TCP client per link and moves bytes both ways over that connection. Open publishes
 * the accepted socket in m_pSocket, and the other methods copy that shared pointer under
 * m_SocketMutex and do their blocking work with the mutex free, which lets Abort or Close on
 * another thread shut a socket that a Read is waiting on. Incoming bytes pass through
 * m_ReceiveBuffer, which is refilled only once it is drained; outgoing bytes are queued on a
 * CPeerWriter tied to one socket. An abort stays in force until the next Open.
 */
#include "common/devices/SockLink.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <span>
#include <system_error>

#include "common/registry/CurrentUserRegistryObject.h"
#include "common/base/DebugPrint.h"
#include "platform/net/PeerAllowList.h"
#include "platform/sync/WakeSignal.h"
#include "platform/system/EventLog.h"

namespace korvane {

namespace {

using Error = CGenericCommunicationsDeviceError;
using platform::TcpServer;
using platform::TcpSocket;

// Called before the wait for a client, so a setting changed during that wait applies from the next
// Open on.
bool readNoDelay() {
    int value = 1;
    CCurrentUserRegistryObject().ReadInt(CSockLink::kTcpIpKey, CSockLink::kNoDelayValue, value, 1);
    return value != 0;
}

}  // namespace

CSockLink::CSockLink() { m_nLinkNumber = kClosedLinkNumber; }

CSockLink::~CSockLink() { CSockLink::Close(); }

// The returned copy keeps the socket object alive even if Close drops m_pSocket meanwhile. It is
// null when there is no connection, so callers test it first.
std::shared_ptr<platform::TcpSocket> CSockLink::ConnectedSocket() const {
    std::lock_guard lock(m_SocketMutex);
    return m_pSocket;
}

void CSockLink::Open(int link) {
    Close();
    {
        std::lock_guard lock(m_SocketMutex);
        m_bAborted = false;
    }
    // Close leaves the receive buffer alone, so it is emptied here; otherwise bytes left from the
    // previous client would be read as the new client's first input.
    m_nBufferPosition = 0;
    m_nBufferCount = 0;
    m_nLinkNumber = link;
    m_bServer = true;
    m_Listener.resetAbort();

    // Link 3, for example, listens on port 6023.
    const int port = kBasePort + link;
    TcpServer::AcceptResult accepted;
    try {
        // A PC client may sit on another computer: the machine's peer bind address, where only
        // this computer and those the machine's allow-list names are served.
        m_Listener.setPeerAllowList(platform::PeerAllowList::thisComputerAndConfigured());
        const std::string bindAddress = TcpServer::peerBindAddress();
        const TcpServer::ListenStatus status = m_Listener.listen(port, bindAddress);
        if (status != TcpServer::ListenStatus::Listening) {
            DebugPrint("PC link %d cannot listen on port %d\n", link, port);
            if (!m_bListenFailureLogged) {
                m_bListenFailureLogged = true;
                const std::optional<platform::SocketAddress> at = platform::SocketAddress::forSuite(bindAddress, port);
                platform::EventLog(program_invocation_short_name)
                    .warning("The PC-client port of link " + std::to_string(link) + " cannot listen on " +
                             (at ? at->toString() : bindAddress) +
                             (status == TcpServer::ListenStatus::AddressInUse  ? ": the port is taken"
                              : status == TcpServer::ListenStatus::UnknownHost ? ": the address names no host"
                                                                               : ": the address is not this computer's") +
                             " (the suite's programs reach it on 127.0.0.1's same port as well)");
            }
            return;
        }
        m_bListenFailureLogged = false;
        const bool noDelay = readNoDelay();
        accepted = m_Listener.accept(TcpServer::kForever);
        // One client at a time: until the link listens again, another client is refused rather
        // than left waiting in the backlog for a connection that the next listen would drop.
        m_Listener.close();
        if (accepted.status != TcpServer::AcceptStatus::Accepted) return;
        accepted.socket->setNoDelay(noDelay);
    } catch (const std::exception& error) {
        // A connection accepted before the exception still belongs to the local result and is
        // released on return, so the link stays closed.
        DebugPrint("PC link %d on port %d: %s\n", link, port, error.what());
        return;
    }

    std::shared_ptr<TcpSocket> socket(std::move(accepted.socket));
    std::lock_guard lock(m_SocketMutex);
    // An Abort that arrives after accept returned but before this lock found no m_pSocket to
    // close. The flag is its only trace, and without this test the link would open despite it.
    if (m_bAborted) {
        socket->close();
        return;
    }
    m_pSocket = std::move(socket);
    m_bOpen = true;
}

void CSockLink::Close() {
    m_nLinkNumber = kClosedLinkNumber;
    std::shared_ptr<TcpSocket> socket;
    std::shared_ptr<CPeerWriter> writer;
    {
        // The pointers are moved out under the lock, and stopping and closing happen after it, so
        // other threads can take the mutex meanwhile. A second Close finds both empty and skips
        // those steps.
        std::lock_guard lock(m_SocketMutex);
        socket = std::move(m_pSocket);
        m_pSocket.reset();
        writer = std::move(m_pWriter);
        m_bOpen = false;
    }
    if (writer) writer->Stop();
    if (socket) socket->close();
    m_Listener.close();
}

bool CSockLink::Abort() {
    std::shared_ptr<TcpSocket> socket;
    {
        // Setting the flag and copying the socket under one lock pairs with the test at the end of
        // Open: either this call sees the published socket and closes it, or Open sees the flag
        // and discards its connection.
        std::lock_guard lock(m_SocketMutex);
        m_bAborted = true;
        socket = m_pSocket;
    }
    m_Listener.abort();
    if (socket) socket->close();
    return true;
}

void CSockLink::Write(const void* data, int length) { (void)WriteChecked(data, length); }

bool CSockLink::WriteChecked(const void* data, int length) {
    std::shared_ptr<TcpSocket> socket;
    std::shared_ptr<CPeerWriter> writer;
    {
        std::lock_guard lock(m_SocketMutex);
        socket = m_pSocket;
        // A link that writes on the connection it accepted makes its writer at the first write.
        if (socket && (!m_pWriter || m_pWriter->GetSocket() != socket)) m_pWriter = MakeWriter(socket);
        writer = m_pWriter;
    }
    if (!socket || !writer) return false;
    // Nothing to send counts as success, but only after the connection test: a zero length gives
    // true on a connected link and false on one without a connection.
    if (data == nullptr || length <= 0) return true;
    // Queued for the client's writer: the engine never waits for a client that stops reading.
    if (writer->Post(std::span(static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(length))))
        return true;
    // The writer dropped the client: the connection is shut for its reader too, and dropped here
    // unless another connection has taken its place meanwhile.
    socket->close();
    std::lock_guard lock(m_SocketMutex);
    if (m_pSocket == socket) {
        m_pSocket.reset();
        m_pWriter.reset();
        m_bOpen = false;
    }
    return false;
}

// The time-out is handed over when the writer is made, so SetWriteTimeout has to be called before
// the connection gets its writer. A null socket gives no writer, which ShareSocket relies on.
std::shared_ptr<CPeerWriter> CSockLink::MakeWriter(const std::shared_ptr<TcpSocket>& socket) const {
    if (!socket) return nullptr;
    return std::make_shared<CPeerWriter>(socket, "PcLinkWrite", m_WriteTimeout);
}

void CSockLink::Read(void* buffer, std::uint32_t length, std::uint32_t& got) {
    got = 0;
    if (length == 0) return;
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::uint32_t buffered = m_nBufferCount;
    if (buffered >= length) {
        std::memcpy(out, m_ReceiveBuffer.data() + m_nBufferPosition, length);
        m_nBufferPosition += length;
        m_nBufferCount = buffered - length;
        got = length;
        return;
    }

    // The buffered bytes must leave first, because the loop below receives into the same buffer
    // from its start.
    std::memcpy(out, m_ReceiveBuffer.data() + m_nBufferPosition, buffered);
    std::uint32_t taken = buffered;
    m_nBufferPosition = 0;
    m_nBufferCount = 0;
    // Taken once for the whole call, so one request is never pieced together from two connections.
    const std::shared_ptr<TcpSocket> socket = ConnectedSocket();
    while (socket && taken < length) {
        TcpSocket::Result received;
        try {
            received = socket->read(m_ReceiveBuffer, TcpSocket::kForever);
        } catch (const std::system_error& error) {
            DebugPrint("PC link %d: receive failed: %s\n", m_nLinkNumber, error.what());
            break;
        }
        if (!received.ok() || received.bytes == 0) break;
        const auto arrived = static_cast<std::uint32_t>(received.bytes);
        // With length 10 and 4 bytes already taken, an arrival of 20 gives needed = 6; position
        // becomes 6 and count 14, which serve the next Read.
        const std::uint32_t needed = std::min(length - taken, arrived);
        std::memcpy(out + taken, m_ReceiveBuffer.data(), needed);
        taken += needed;
        m_nBufferPosition = needed;
        m_nBufferCount = arrived - needed;
    }
    // A short result is reported as nothing at all: got stays 0, although the caller's buffer may
    // already hold some bytes.
    if (taken < length) {
        m_nBufferPosition = 0;
        m_nBufferCount = 0;
        return;
    }
    got = length;
}

int CSockLink::BytesAvailable() {
    const std::shared_ptr<TcpSocket> socket = ConnectedSocket();
    if (!socket) ThrowError(Error::SocketClosedError);
    std::optional<std::size_t> waiting;
    try {
        waiting = socket->bytesAvailable();
    } catch (const std::system_error&) {
        ThrowError(Error::SocketClosedError);
    }
    if (!waiting) ThrowError(Error::SocketClosedError);
    // With 100 bytes on the socket and 14 in the buffer the answer is 114; a sum beyond the int
    // range is capped at its maximum.
    const std::size_t total = *waiting + m_nBufferCount;
    return static_cast<int>(std::min<std::size_t>(total, std::numeric_limits<int>::max()));
}

bool CSockLink::PeerGone() const {
    const std::shared_ptr<TcpSocket> socket = ConnectedSocket();
    if (!socket || !socket->isOpen()) return true;
    // Nothing signals this local object, so the wait ends by input, by the connection's end or by
    // the time limit.
    platform::WakeSignal wake;
    const TcpSocket::InputWait state = socket->waitReadable(kPeerGoneLook, wake);
    if (state == TcpSocket::InputWait::Closed || state == TcpSocket::InputWait::Aborted) return true;
    if (state != TcpSocket::InputWait::Readable) return false;
    // Readable with nothing to read: the peer's end of the connection.
    const std::optional<std::size_t> waiting = socket->bytesAvailable();
    // Unread input hides an end behind it: a client that sends 5 bytes and closes counts as
    // present until those 5 are read.
    return !waiting || *waiting == 0;
}

int CSockLink::GetHandle() {
    const std::shared_ptr<TcpSocket> socket = ConnectedSocket();
    if (!socket) return -1;
    const std::optional<platform::SocketAddress> local = socket->localAddress();
    return local ? local->port() : -1;
}

void CSockLink::ShareSocket(CSockLink& receiver) {
    // The receiver's mutex is released before this link's own is taken, so the two are never held
    // together and cannot deadlock.
    std::shared_ptr<TcpSocket> socket = receiver.ConnectedSocket();
    std::shared_ptr<CPeerWriter> previous;
    {
        std::lock_guard lock(m_SocketMutex);
        // Sharing the same connection again keeps its writer, along with what is queued there.
        if (socket != m_pSocket) {
            previous = std::move(m_pWriter);
            m_pWriter = MakeWriter(socket);
        }
        m_pSocket = std::move(socket);
        m_bOpen = m_pSocket && m_pSocket->isOpen();
    }
    // The previous client's connection has ended: its writer goes with it.
    if (previous) previous->Stop();
}

}  // namespace korvane
