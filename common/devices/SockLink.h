#pragma once
// The automation engine's link to one PC client: link n listens on base port 6020 + n (on
// 127.0.0.1), takes one client and then reads and writes that connection. The engine's
// receiver opens the link; its sender takes the same connection with ShareSocket, so one
// connection carries both directions.
//
// Open blocks until a client connects and then stops listening, so a second client is refused
// until the owner opens the link again for the next one. Open blocks until a client connects; Abort or Close from another thread ends that wait
// (the link stays closed) and a blocked Read (got 0). A lost connection shows as a Read that
// returns got = 0; the owner closes the link and opens it again for the next client.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "common/devices/GenericCommunicationsDevice.h"
#include "common/devices/PeerWriter.h"
#include "platform/net/TcpServer.h"
#include "platform/net/TcpSocket.h"

#include "common/names/RegistryNames.h"

namespace korvane {

class CSockLink : public CGenericCommunicationsDevice {
public:
    static constexpr int kBasePort = 6020;
    static constexpr std::int32_t kClosedLinkNumber = 255;
    static constexpr std::size_t kReceiveBufferSize = 1024;
    // HKCU: a non-zero "NoDelay" (the default 1) sends small writes at once.
    static constexpr std::string_view kTcpIpKey = TcpIpSettingsKey;
    static constexpr std::string_view kNoDelayValue = NoDelayValueName;

    CSockLink();
    ~CSockLink() override;

    // Listens on base port 6020 + link and waits for one client. The link is open when a
    // client was accepted; a port that cannot be bound, or an Abort, leaves it closed.
    void Open(int link) override;
    void Close() override;
    // Queues every byte for the connection's writer, which hands them over in order without the
    // caller waiting; without a connection nothing is sent. A failure is not raised here: the
    // connection is closed (the next Read says so) and the link is closed.
    void Write(const void* data, int length) override;
    // The same, saying whether the bytes were queued (false without a connection, or once the
    // writer has dropped the client: it took nothing for the write time-out).
    bool WriteChecked(const void* data, int length);
    void SetWriteTimeout(std::chrono::milliseconds timeout) { m_WriteTimeout = timeout; }
    // Exactly length bytes, from the receive buffer first; got = 0, with the bytes taken
    // dropped, when the connection ends or fails first.
    void Read(void* buffer, std::uint32_t length, std::uint32_t& got) override;
    // Bytes a Read can take without waiting: those in the receive buffer and those waiting on
    // the connection. SocketClosedError without a connection.
    int BytesAvailable() override;
    // Ends a blocked Open and a blocked Read; the owner then closes the link.
    bool Abort() override;
    // The connection's local port, which tells connections apart; -1 without one.
    int GetHandle() override;

    // Whether the peer has ended the connection (or there is none), seen without reading: the
    // owner of a link whose reader is held elsewhere can tell that its client has gone. Looks
    // for at most kPeerGoneLook.
    static constexpr std::chrono::milliseconds kPeerGoneLook{1};
    bool PeerGone() const;

    // The sender's side: uses the receiver's connection; open when the receiver has one.
    void ShareSocket(CSockLink& receiver);

    bool IsServer() const { return m_bServer; }

private:
    std::shared_ptr<platform::TcpSocket> ConnectedSocket() const;
    std::shared_ptr<CPeerWriter> MakeWriter(const std::shared_ptr<platform::TcpSocket>& socket) const;

    bool m_bServer = false;
    std::chrono::milliseconds m_WriteTimeout = platform::TcpSocket::kForever;
    platform::TcpServer m_Listener;
    mutable std::mutex m_SocketMutex;  // guards the pointer and the abort flag
    std::shared_ptr<platform::TcpSocket> m_pSocket;
    std::shared_ptr<CPeerWriter> m_pWriter;  // the connection's writer, made with it
    bool m_bAborted = false;
    // A listen that failed is logged once, until the link listens again (Open runs on one thread).
    bool m_bListenFailureLogged = false;
    // The receive buffer belongs to the reading thread; the count is also read by others.
    std::uint32_t m_nBufferPosition = 0;
    std::atomic<std::uint32_t> m_nBufferCount{0};
    std::array<std::uint8_t, kReceiveBufferSize> m_ReceiveBuffer{};
};

}  // namespace korvane
