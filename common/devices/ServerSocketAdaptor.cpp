/*
 * Wraps one TCP listener as a socket adaptor: Listen starts it, Accept hands out each client as a
 * Socket, and Abort, from another thread, ends a waiting Accept. A time-out leaves the listener as
 * it was, while any other failed Accept runs CloseListener, so Listen has to succeed again before
 * the next client can come.
 */
#include "common/devices/ServerSocketAdaptor.h"

#include <system_error>

namespace korvane {

CServerSocketAdaptor::CServerSocketAdaptor() = default;

CServerSocketAdaptor::~CServerSocketAdaptor() { m_Listener.close(); }

CServerSocketAdaptor::Socket CServerSocketAdaptor::Accept(std::chrono::milliseconds timeout) {
    platform::TcpServer::AcceptResult result;
    try {
        result = m_Listener.accept(timeout);
    } catch (const std::system_error&) {
        // A thrown system error takes the same way out as a closed listener, so the caller gets
        // nullptr and has nothing to catch.
        result.status = platform::TcpServer::AcceptStatus::Closed;
    }
    switch (result.status) {
        case platform::TcpServer::AcceptStatus::Accepted:
            m_bOpen = true;
            return Socket(std::move(result.socket));
        case platform::TcpServer::AcceptStatus::TimedOut:
            return nullptr;
        case platform::TcpServer::AcceptStatus::Aborted:
        case platform::TcpServer::AcceptStatus::Closed:
            break;
    }
    CloseListener();
    return nullptr;
}

bool CServerSocketAdaptor::Listen(int basePort, std::string_view bindAddress) {
    m_nLinkNumber = basePort;
    try {
        if (m_Listener.listen(basePort, bindAddress) == platform::TcpServer::ListenStatus::Listening) return true;
    } catch (const std::exception&) {
        // A port outside the suite's range, or a system that refuses: no listener either way.
    }
    // Reached both by a refusing status and by an exception, so a failed Listen leaves no
    // half-made listener behind.
    m_Listener.close();
    return false;
}

void CServerSocketAdaptor::CloseListener() {
    m_Listener.close();
    m_bOpen = false;
}

std::optional<platform::SocketAddress> CServerSocketAdaptor::ListenAddress() const {
    try {
        return m_Listener.localAddress();
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

bool CServerSocketAdaptor::Abort() {
    // Listener and base class each keep an abort state, so both are told here and both are reset
    // in ResetAbort; the result is the base's alone.
    m_Listener.abort();
    return CGenericSocketAdaptor::Abort();
}

bool CServerSocketAdaptor::ResetAbort() {
    m_Listener.resetAbort();
    return CGenericSocketAdaptor::ResetAbort();
}

}  // namespace korvane
