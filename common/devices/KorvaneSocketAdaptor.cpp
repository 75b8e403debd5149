/*
 * Carries a device's reads, writes and polls over one shared TcpSocket. Each call copies the
 * shared pointer under the mutex and then uses the socket without the lock, so a blocked read
 * holds up neither Close nor a writer, and the socket object outlives the call even if the adaptor
 * drops it meanwhile. Connect and AttachSocket put a connection in place; Close takes it out and
 * ends it only when it is owned. Socket failures turn into the device's own error codes.
 */
#include "common/devices/KorvaneSocketAdaptor.h"

#include <chrono>
#include <limits>
#include <span>
#include <system_error>

#include "platform/sync/WaitDeadline.h"

namespace korvane {

namespace {

using Error = CGenericCommunicationsDeviceError;
using platform::TcpSocket;

// The no-limit value has to be caught before the conversion: as a plain count it would mean a wait
// of about 49.7 days.
std::chrono::milliseconds timeoutOf(std::uint32_t ms) {
    return ms == CKorvaneSocketAdaptor::kNoReadTimeout ? TcpSocket::kForever : std::chrono::milliseconds(ms);
}

// PeerClosed and Closed give the same code, so a caller cannot tell from it which side ended the
// connection.
int errorOf(TcpSocket::Status status) {
    switch (status) {
        case TcpSocket::Status::TimedOut: return Error::ReadTimeout;
        case TcpSocket::Status::Aborted: return Error::LinkReadAborted;
        case TcpSocket::Status::Reset: return Error::SocketResetError;
        case TcpSocket::Status::PeerClosed:
        case TcpSocket::Status::Closed:
        case TcpSocket::Status::Ok: break;
    }
    return Error::SocketClosedError;
}

}  // namespace

CKorvaneSocketAdaptor::CKorvaneSocketAdaptor() = default;

CKorvaneSocketAdaptor::CKorvaneSocketAdaptor(std::shared_ptr<platform::TcpSocket> socket, bool owns)
    : m_pSocket(std::move(socket)), m_bOwnsSocket(owns) {
    m_bOpen = m_pSocket && m_pSocket->isOpen();
}

// A derived class's part is already gone here, so the call names this class's Close; a derived
// override would not run.
CKorvaneSocketAdaptor::~CKorvaneSocketAdaptor() { CKorvaneSocketAdaptor::Close(); }

void CKorvaneSocketAdaptor::Open(int port) { Connect(port, kLocalHost); }

void CKorvaneSocketAdaptor::Connect(int port, std::string_view host) {
    // The old connection goes before the host is checked, so a Connect that throws also leaves the
    // adaptor closed.
    Close();
    if (host.size() > kMaxHostLength) ThrowError(Error::GenericLinkError);
    auto socket = std::make_shared<TcpSocket>();
    TcpSocket::ConnectStatus status = TcpSocket::ConnectStatus::Refused;
    try {
        // Runs on a local socket with no lock held, so a slow attempt does not block GetSocket or
        // Close in other threads.
        status = socket->connect(host, port, std::chrono::milliseconds(kConnectTimeoutMs));
    } catch (const std::exception&) {
        // A port outside the suite's range or a failure of the system: no connection.
        ThrowError(Error::GenericLinkError);
    }
    if (status == TcpSocket::ConnectStatus::UnknownHost) ThrowError(Error::GenericLinkError);
    std::lock_guard lock(m_SocketMutex);
    // Recorded even when the attempt failed without a throw: GetPort then names the port tried,
    // and only the open flag tells the caller of the failure.
    m_nPort = port;
    m_bOwnsSocket = true;
    if (status == TcpSocket::ConnectStatus::Connected) {
        m_pSocket = std::move(socket);
        m_bOpen = true;
    }
}

void CKorvaneSocketAdaptor::AttachSocket(std::shared_ptr<platform::TcpSocket> socket) {
    std::lock_guard lock(m_SocketMutex);
    // The flag still speaks of the old connection here, so it is tested before being set for the
    // new one. A borrowed connection is let go without being closed.
    if (m_pSocket && m_bOwnsSocket) m_pSocket->close();
    m_pSocket = std::move(socket);
    m_bOwnsSocket = true;
    m_bOpen = m_pSocket && m_pSocket->isOpen();
}

void CKorvaneSocketAdaptor::Close() {
    std::shared_ptr<TcpSocket> socket;
    bool owns = false;
    {
        std::lock_guard lock(m_SocketMutex);
        // Pointer and ownership leave together under the lock. A second Close, such as the
        // destructor's, finds no socket and closes nothing.
        socket = std::move(m_pSocket);
        m_pSocket.reset();
        owns = m_bOwnsSocket;
        m_bOpen = false;
    }
    if (socket && owns) socket->close();
}

std::shared_ptr<platform::TcpSocket> CKorvaneSocketAdaptor::GetSocket() const {
    std::lock_guard lock(m_SocketMutex);
    return m_pSocket;
}

void CKorvaneSocketAdaptor::Write(const void* data, int length) {
    const std::shared_ptr<TcpSocket> socket = GetSocket();
    // The sign is checked before the cast to size_t, which would turn -1 into a huge span. Null
    // data is accepted with length 0.
    if (!socket || length < 0 || (length > 0 && data == nullptr)) ThrowError(Error::GenericLinkError);
    const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(length));
    TcpSocket::Result sent;
    try {
        sent = socket->write(bytes, TcpSocket::kForever);
    } catch (const std::system_error&) {
        ThrowError(Error::GenericLinkError);
    }
    if (!sent.ok()) ThrowError(Error::GenericLinkError);
}

void CKorvaneSocketAdaptor::Read(void* buffer, std::uint32_t length, std::uint32_t& got) {
    got = 0;
    const std::shared_ptr<TcpSocket> socket = GetSocket();
    if (!socket) ThrowError(Error::SocketClosedError);
    ReadFrom(*socket, buffer, length, got, m_nReadTimeout.load());
}

void CKorvaneSocketAdaptor::ReadAvailable(void* buffer, std::uint32_t length, std::uint32_t& got) {
    got = 0;
    const std::shared_ptr<TcpSocket> socket = GetSocket();
    if (!socket) ThrowError(Error::SocketClosedError);
    ReadFrom(*socket, buffer, length, got, m_nReadTimeout.load(), false);
}

// Being static, it has no device to call ThrowError on and throws the error itself.
void CKorvaneSocketAdaptor::ReadFrom(platform::TcpSocket& socket, void* buffer, std::uint32_t length,
                                     std::uint32_t& got, std::uint32_t timeoutMs, bool whole) {
    got = 0;
    if (length == 0) return;
    if (buffer == nullptr) throw Error(Error::GenericLinkError);
    const std::span<std::uint8_t> into(static_cast<std::uint8_t*>(buffer), length);
    TcpSocket::Result result;
    try {
        // With 10 bytes asked for and 4 waiting, readExact goes on waiting for the other 6, while
        // read returns the 4.
        result = whole ? socket.readExact(into, timeoutOf(timeoutMs)) : socket.read(into, timeoutOf(timeoutMs));
    } catch (const std::system_error&) {
        // A receive that fails in a way the network does not explain would fail again:
        // the connection is as good as lost.
        throw Error(Error::SocketResetError);
    }
    // Set before the status is judged, so the caller still learns how much arrived when the read
    // throws.
    got = static_cast<std::uint32_t>(result.bytes);
    if (!result.ok()) throw Error(errorOf(result.status));
}

int CKorvaneSocketAdaptor::BytesAvailable() {
    const std::shared_ptr<TcpSocket> socket = GetSocket();
    if (!socket) ThrowError(Error::SocketClosedError);
    std::optional<std::size_t> count;
    try {
        count = socket->bytesAvailable();
    } catch (const std::system_error&) {
        ThrowError(Error::SocketClosedError);
    }
    if (!count) ThrowError(Error::SocketClosedError);
    // Capped because a size_t count above the int range could otherwise come out negative.
    return static_cast<int>(std::min<std::size_t>(*count, std::numeric_limits<int>::max()));
}

void CKorvaneSocketAdaptor::WaitForInput(platform::WakeSignal& wake, std::chrono::milliseconds timeout) {
    const std::shared_ptr<TcpSocket> socket = GetSocket();
    if (!socket) {
        // With no connection to watch, the wait falls to wake alone; returning at once would make
        // a polling owner spin.
        wake.wait(timeout);
        return;
    }
    // Fixed before the first wait so that both share one time-out: a hang-up seen after 300 of
    // 1000 ms leaves 700 for the second.
    const platform::WaitDeadline deadline(timeout);
    if (socket->waitReadable(timeout, wake) != TcpSocket::InputWait::Readable) return;
    if (socket->bytesAvailable().value_or(0) > 0) return;
    // Readable with nothing to read: the peer has gone.
    wake.wait(deadline);
}

int CKorvaneSocketAdaptor::GetHandle() {
    const std::shared_ptr<TcpSocket> socket = GetSocket();
    if (!socket) return -1;
    const std::optional<platform::SocketAddress> local = socket->localAddress();
    return local ? local->port() : -1;
}

}  // namespace korvane
