/*
 * Runs a console link over two TCP connections, one for raw data and one for service requests,
 * which succeed or fail together. Open connects data first, then service, and takes the server's
 * greeting before it marks the link open. After that Read and Write use only the data socket,
 * while SetTimeout and the link controls go through ServiceRequest, which waits for a one-byte
 * answer. Failures in these calls reach the owner as device errors, whereas a failed Open only
 * leaves the link closed. After Abort, ResetAbort must run before the link is read again.
 */
#include "common/devices/SocketLinkAdaptor.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <optional>
#include <string>
#include <system_error>

#include "common/wire/ByteArray.h"
#include "common/base/DebugPrint.h"
#include "common/devices/GenericSocketAdaptor.h"
#include "common/registry/RegCU.h"
#include "common/registry/RegLM.h"
#include "common/devices/SocketDeviceIo.h"
#include "platform/system/Clock.h"
#include "platform/net/SocketAddress.h"

namespace korvane {

namespace {

using Error = CGenericCommunicationsDeviceError;
using ConnectStatus = platform::TcpSocket::ConnectStatus;

// The system's error number for a connection that failed, as the traces show it.
int errorNumberOf(ConnectStatus status) {
    switch (status) {
        case ConnectStatus::Connected: return 0;
        case ConnectStatus::Refused: return ECONNREFUSED;
        case ConnectStatus::TimedOut: return ETIMEDOUT;
        case ConnectStatus::Aborted: return EINTR;
        case ConnectStatus::UnknownHost:
        case ConnectStatus::Unreachable: break;
    }
    return EHOSTUNREACH;
}

// Negative seconds become -1, which SocketDeviceIo takes as no limit. The test comes before the
// multiplication because that could overflow: 2147483 seconds still fit as 2147483000 ms, 2147484
// give INT_MAX.
int millisecondsOf(int seconds) {
    if (seconds < 0) return -1;
    return seconds > INT_MAX / 1000 ? INT_MAX : seconds * 1000;
}

int localPortOf(const platform::TcpSocket& socket) {
    const std::optional<platform::SocketAddress> local = socket.localAddress();
    return local ? local->port() : -1;
}

}  // namespace

CSocketLinkAdaptor::CSocketLinkAdaptor(bool retry) : m_bRetry(retry) { m_nLinkDelay = 0; }

// CloseSockets rather than Close, so destruction does not sit through the closing pause.
CSocketLinkAdaptor::~CSocketLinkAdaptor() { CloseSockets(); }

bool CSocketLinkAdaptor::ConnectWithRetries(platform::TcpSocket& socket, int basePort, std::string_view host,
                                            bool data) {
    std::optional<platform::SocketAddress> address;
    try {
        address = platform::SocketAddress::forSuite(host, basePort);
    } catch (const std::exception&) {
        // A link number whose ports lie outside the suite's range names no server.
    }
    if (!address) return false;
    const int retries = m_bRetry ? kRetriesWithOwnerRetry : kRetries;
    // The first attempt is not a retry: a limit of 2 allows 3 attempts with 2 pauses (500 ms), a
    // limit of 8 allows 9 with 8 pauses (2 seconds). Attempts that run into their own 5-second
    // limit come on top, up to 47 seconds for one socket in the longer case.
    for (int attempt = 0;; ++attempt) {
        ConnectStatus status = ConnectStatus::Unreachable;
        try {
            status = socket.connect(*address, std::chrono::milliseconds(kConnectTimeoutMs));
        } catch (const std::system_error& error) {
            // An exception, unlike a failed status, ends the attempts at once.
            if (data) DebugPrint("ERROR: invalid data socket : %d\n", error.code().value());
            return false;
        }
        if (status == ConnectStatus::Connected) break;
        // An abort gives up without another pause, so the owner does not wait out the remaining
        // retries.
        if (status == ConnectStatus::Aborted || attempt == retries) return false;
        if (data) {
            DebugPrint("data server not ready yet\n");
        } else {
            DebugPrint("services server not ready yet error:%d\n", errorNumberOf(status));
        }
        platform::sleepMs(kRetryPauseMs);
    }
    DebugPrint(data ? "data server socket : %x\n" : "service server socket : %x\n", localPortOf(socket));
    return true;
}

void CSocketLinkAdaptor::Open(int link) {
    std::string host;
    CRegLM().ReadString(CGenericSocketAdaptor::kHostKey, CGenericSocketAdaptor::kHostValue, host,
                        CGenericSocketAdaptor::kDefaultHost);
    // Link 3 uses base ports 1006 and 1007. The service connection is not tried when the data
    // connection failed, which spares a second round of retries.
    bool open = ConnectWithRetries(m_DataSocket, DataPortOf(link), host, true) &&
                ConnectWithRetries(m_ServiceSocket, ServicePortOf(link), host, false);
    if (open) {
        int noDelay = 1;
        CRegCU().ReadInt(kNoDelayKey, kNoDelayValue, noDelay, 1);
        try {
            m_DataSocket.setNoDelay(noDelay != 0);
        } catch (const std::system_error&) {
            // Nagle's algorithm only costs time; the link works either way.
        }
        m_nLinkNumber = link;
        // The server greets each data connection once; a server that does not is not ready.
        std::uint8_t greeting = 0;
        std::uint32_t got = 0;
        try {
            // The greeting has to be taken here, or the owner's first Read would return it as link
            // data. The wait uses the current data time-out, 60 seconds unless SetTimeout changed
            // it.
            SocketDeviceIo::Read(&m_DataSocket, {&greeting, 1}, m_nDataTimeout, got);
        } catch (const CGenericCommunicationsDeviceError&) {
            open = false;
        }
    }
    // Either socket may be connected at this point, for instance when only the service port
    // refused, so both are closed.
    if (!open) CloseSockets();
    m_bOpen = open;
    DebugPrint("Socket Attached : %d\n", open ? 1 : 0);
}

void CSocketLinkAdaptor::CloseSockets() {
    m_DataSocket.close();
    m_ServiceSocket.close();
}

void CSocketLinkAdaptor::Close() {
    CloseSockets();
    m_bOpen = false;
    platform::sleepMs(kClosePauseMs);
}

void CSocketLinkAdaptor::Read(void* buffer, std::uint32_t length, std::uint32_t& got) {
    got = 0;
    if (length == 0) return;
    // An abort that came before this call ends it here, without touching the socket.
    if (m_hEvents[AbortEvent].isSet()) ThrowError(Error::LinkReadAborted);
    SocketDeviceIo::Read(&m_DataSocket, {static_cast<std::uint8_t*>(buffer), length}, m_nDataTimeout, got);
}

void CSocketLinkAdaptor::Write(const void* data, int length) {
    if (length < 0) ThrowError(Error::GenericLinkError);
    // Length and bytes go in one send, so a failure never leaves half a message on the wire.
    ByteArray message;
    // A message of 3 bytes goes out as 7: four for the length, then the data. A length of 0 still
    // sends the four length bytes.
    message.u32(static_cast<std::uint32_t>(length))
        .bytes({static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(length)});
    SocketDeviceIo::Write(&m_DataSocket, message.span(), kWriteTimeoutMs);
}

int CSocketLinkAdaptor::BytesAvailable() { return SocketDeviceIo::BytesAvailable(&m_DataSocket); }

void CSocketLinkAdaptor::ServiceRequest(std::uint32_t code, std::span<const std::uint8_t> data) {
    ByteArray request;
    // Without data a request is 8 bytes, the number 4 and the code. Data follows behind a length
    // of its own, so SetTimeout's four-byte value makes 16.
    request.u32(4).u32(code);
    if (!data.empty()) request.u32(static_cast<std::uint32_t>(data.size())).bytes(data);
    SocketDeviceIo::Write(&m_ServiceSocket, request.span(), kWriteTimeoutMs);
    std::uint8_t answer = 0;
    std::uint32_t got = 0;
    // Waiting for the answer keeps requests and answers in step: one left unread would be taken
    // for the answer to the next request. Its value is not used, only its arrival.
    SocketDeviceIo::Read(&m_ServiceSocket, {&answer, 1}, m_nServiceTimeout, got);
}

void CSocketLinkAdaptor::SetTimeout(int seconds) {
    ByteArray value;
    value.i32(seconds);
    // The server is asked first: if the request throws, both time-outs here keep their old values.
    // The answer to this request is itself still awaited under the old service time-out.
    ServiceRequest(kSetTimeoutRequest, value.span());
    m_nDataTimeout = millisecondsOf(seconds);
    m_nServiceTimeout = m_nDataTimeout;
}

void CSocketLinkAdaptor::LinkControl0() {
    ServiceRequest(kLinkControl0Request);
    std::uint8_t dropped[kDrainBytes];
    std::uint32_t got = 0;
    try {
        // Read tries to fill all 128 bytes, so on a quiet link it ends by a time-out after 500 ms,
        // which is the normal way out. The limit applies to each wait, so bytes that trickle in
        // can stretch the drain beyond that.
        SocketDeviceIo::Read(&m_DataSocket, dropped, kDrainTimeoutMs, got);
    } catch (const CGenericCommunicationsDeviceError&) {
        // Fewer bytes than that, or none: the link is as empty as it gets.
    }
}

void CSocketLinkAdaptor::LinkControl1() { ServiceRequest(kLinkControl1Request); }

bool CSocketLinkAdaptor::Abort() {
    const bool set = CGenericLinkAdaptor::Abort();
    // Both sockets are aborted because the owner may be blocked on either, in a Read or waiting
    // for a service answer. The returned value is the base class's alone.
    m_DataSocket.abort();
    m_ServiceSocket.abort();
    return set;
}

bool CSocketLinkAdaptor::ResetAbort() {
    const bool reset = CGenericLinkAdaptor::ResetAbort();
    m_DataSocket.resetAbort();
    m_ServiceSocket.resetAbort();
    return reset;
}

}  // namespace korvane
