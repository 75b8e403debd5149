#pragma once
// A TCP connection of the suite as a communications device: the base of the socket link and
// the device its owners read and write directly when they frame messages themselves. Ports
// are the suite's base ports; the platform moves them by the suite's port offset.
//
// Reads and writes end with a CGenericCommunicationsDeviceError (thrown by value) on every
// failure; a write sends every byte or throws. Close from any thread ends a read or a write
// blocked on the connection.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "common/devices/GenericCommunicationsDevice.h"
#include "common/names/IoNames.h"
#include "platform/net/TcpSocket.h"

namespace korvane {

class CKorvaneSocketAdaptor : public CGenericCommunicationsDevice {
public:
    // A read timeout of this many milliseconds waits without limit.
    static constexpr std::uint32_t kNoReadTimeout = 0xFFFFFFFF;
    // Host names longer than this are refused as unknown.
    static constexpr std::size_t kMaxHostLength = 63;
    // A connect gives up after this long; on this computer it is answered at once.
    static constexpr std::uint32_t kConnectTimeoutMs = 5000;
    static constexpr std::string_view kLocalHost = LocalHostName;

    // No connection; Close will close the connections this adaptor makes.
    CKorvaneSocketAdaptor();
    // Wraps a connection; Close closes it only when owns is set.
    CKorvaneSocketAdaptor(std::shared_ptr<platform::TcpSocket> socket, bool owns);
    ~CKorvaneSocketAdaptor() override;

    // Connects to the base port on "LocalHost".
    void Open(int port) override;
    // Connects to the base port on host (a dotted address, "LocalHost" or a name to look up).
    // An unknown host throws GenericLinkError; a refused or unreachable connection leaves the
    // link closed. A connection held before is let go first.
    void Connect(int port, std::string_view host);
    void Close() override;
    void Write(const void* data, int length) override;
    void Read(void* buffer, std::uint32_t length, std::uint32_t& got) override;
    // One receive of what has come, up to length; waits as Read does while nothing has.
    void ReadAvailable(void* buffer, std::uint32_t length, std::uint32_t& got) override;
    // Bytes received and not yet read; SocketClosedError without a connection.
    int BytesAvailable() override;
    // Watches the connection itself: returns when bytes wait to be read, wake is signalled or
    // the time-out passes. A connection the peer has ended, which the owner has not yet read
    // to its end, waits on wake alone rather than reporting the hang-up again and again.
    void WaitForInput(platform::WakeSignal& wake, std::chrono::milliseconds timeout) override;
    // The connection's local port, which tells connections apart; -1 without one. The
    // descriptor itself stays inside the platform layer.
    int GetHandle() override;

    std::shared_ptr<platform::TcpSocket> GetSocket() const;
    void SetReadTimeout(std::uint32_t milliseconds) { m_nReadTimeout = milliseconds; }
    std::uint32_t GetReadTimeout() const { return m_nReadTimeout; }
    // The base port connected to, or served; -1 before either.
    int GetPort() const { return m_nPort; }

protected:
    // Fills the buffer from the connection within the timeout (kNoReadTimeout: none), or throws
    // SocketClosedError (peer closed, connection closed), SocketResetError (connection lost or
    // failing), ReadTimeout or LinkReadAborted; got says how much arrived.
    // With whole false, returns after the first receive that brings anything.
    static void ReadFrom(platform::TcpSocket& socket, void* buffer, std::uint32_t length, std::uint32_t& got,
                         std::uint32_t timeoutMs, bool whole = true);
    // Takes a connection as the link's own (owned) and marks the link open.
    void AttachSocket(std::shared_ptr<platform::TcpSocket> socket);
    void SetPort(int port) { m_nPort = port; }

private:
    mutable std::mutex m_SocketMutex;  // guards the pointer, not the calls on the connection
    std::shared_ptr<platform::TcpSocket> m_pSocket;
    bool m_bOwnsSocket = true;
    std::atomic<int> m_nPort{-1};
    std::atomic<std::uint32_t> m_nReadTimeout{kNoReadTimeout};
};

}  // namespace korvane
