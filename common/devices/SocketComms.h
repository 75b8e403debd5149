#pragma once
// The suite's message link over TCP on this computer: DeskScreen and DeskEngine serve and
// connect with it, and so do the bridges, PreampLink and the launcher. Every message is one
// frame, a 16-bit little-endian length and that many payload bytes (1 to 65535). A receive
// thread per connection queues each payload as a CDataPacket; the owner takes them from its
// own thread. Send may be called from any thread: each frame goes out whole, in the order sent,
// through the connection's writer (CPeerWriter), so a sender never waits on a peer that has
// stopped reading; a peer that takes nothing for kWriteTime, or whose queue outgrows its limit,
// is dropped and logged.
//
// Server: StartServer listens on a base port and serves one client at a time; the next is
// accepted when the connection ends. With a silent-client grace (SetSilentClientGrace) a client
// that has sent nothing for that long gives way to a client waiting behind it, so a connection
// that never speaks cannot keep the port from a peer that does. Client: Open connects; when the peer goes (or is
// dropped), the link closes and the owner opens it again, or, with SetReconnect, the link connects
// again from a thread of its own and counts the connection (GetConnectionCount), so the owner can
// greet each new one. Abort stops either role; so does the destructor.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "common/devices/PeerWriter.h"
#include "common/wire/DataPacket.h"
#include "common/base/FastCriticalSection.h"
#include "common/devices/KorvaneSocketAdaptor.h"
#include "common/wire/PacketQueue.h"
#include "platform/net/TcpServer.h"

namespace korvane {

class CSocketComms : public CKorvaneSocketAdaptor {
public:
    // When more packets than this wait, the receive thread stops reading until the owner takes
    // one, and TCP holds the sender back.
    static constexpr int kMaxWaitingPackets = 999;
    // The longest payload a frame carries: every length its 16-bit count gives is carried, so a
    // peer's frame never ends the link. Memory stays bounded by kMaxWaitingPackets of these.
    static constexpr int kMaxPayload = CDataPacket::kMaxLength;
    // How long Abort waits for the receive thread to end.
    static constexpr std::uint32_t kAbortWaitMs = 4000;
    // How long StartServer waits for the first attempt to listen.
    static constexpr std::uint32_t kStartServerWaitMs = 2000;
    // The pause before a server tries again after its port could not be bound or accept failed.
    static constexpr std::uint32_t kListenRetryMs = 1000;
    static constexpr std::string_view kListenThreadName = "SockSrvr";
    // How long Close waits for the frames sent before it to be handed to a peer that reads.
    static constexpr std::chrono::milliseconds kCloseFlushTime{2000};
    // How long a peer may take over a piece of what waits for it (CPeerWriter) before it is
    // dropped: the time the suite's socket devices give a write (CGenericSocketAdaptor).
    static constexpr std::chrono::milliseconds kWriteTime{20000};
    static constexpr std::string_view kReconnectThreadName = "SockConn";

    // receiveThread: whether connections get a receive thread (every program's links do; an
    // owner that reads the connection itself passes false).
    explicit CSocketComms(bool receiveThread = true);
    ~CSocketComms() override;

    // Server role: listens on the base port from a thread of its own and serves one client at a
    // time. It binds 127.0.0.1 unless given the address of another of this computer's
    // interfaces, for a peer on another computer. True when the port is listening; when it
    // could not be bound the thread tries again every kListenRetryMs until Abort. A server
    // running before is stopped.
    bool StartServer(int port, std::string_view bindAddress = platform::TcpServer::kDefaultBindAddress);
    // For the server role, before StartServer: a client that has sent no frame within graceMs of
    // its acceptance (suite clock) is closed as soon as another client waits, which is served
    // in its place; one that spoke keeps the port until it ends. 0 (the default): never.
    void SetSilentClientGrace(std::uint32_t graceMs) { m_nSilentGraceMs = graceMs; }
    // For the server role, before StartServer: only the peers the list allows are served; any
    // other is closed at its accept (platform::TcpServer::setPeerAllowList). Default: every peer.
    void SetPeerAllowList(std::optional<platform::PeerAllowList> allowList) { m_PeerAllowList = std::move(allowList); }

    // Client role: closes a connection held before, connects to the base port on host and,
    // with the receive-thread flag, starts the receive thread at the given priority (the
    // system's relative levels: -15 idle, -1 below normal, 0 normal, 1 above, 2 highest).
    // True when connected; an unknown host or a refused connection gives false.
    using CKorvaneSocketAdaptor::Open;
    bool Open(int port, std::string_view host, int priority);
    // For the client role, before Open: whenever the link has no connection (the first attempt
    // failed, the peer went or was dropped), a thread of the link's own connects again, one
    // attempt every retry on the suite clock, until Close or Abort. 0 (the default): never.
    void SetReconnect(std::chrono::milliseconds retry) { m_Reconnect = retry; }
    // The connections made so far (each Open that connected and each reconnection). A
    // reconnection is counted before the link shows it open.
    std::uint64_t GetConnectionCount() const { return m_nConnections.load(); }

    // One frame with the payload, queued for the connection's writer; false, with nothing
    // written, when the link is not open, data is null or the length is outside 1..kMaxPayload,
    // and false once the writer has dropped the peer. The connection is left as it is: the
    // receive side sees a failure.
    bool Send(const void* data, int length);
    bool Send(std::span<const std::uint8_t> payload);
    bool SendPacket(const CDataPacket* packet);
    // One frame [length + 1][type][bytes], under the same rules (length 1..kMaxPayload - 1).
    bool SendTyped(std::uint8_t type, const void* data, int length);

    // The oldest received packet; an empty one (length 0) when none waits, whatever the flag
    // says (a take from an empty queue is never a fault). Packets stay takeable after the
    // connection has ended.
    std::unique_ptr<CDataPacket> TakePacket(bool emptyIfNone);
    CPacketQueue& GetPacketQueue() { return m_PacketQueue; }
    int GetPacketCount() const { return m_PacketQueue.GetCount(); }

    // With a receive thread the arrivals signal the owner's wake (SetArrivalSignal); without
    // one the connection itself is watched, and a server signals the wake when it accepts a client.
    void WaitForInput(platform::WakeSignal& wake, std::chrono::milliseconds timeout) override;

    // Stops the link: no more reading, the connection closed, a server no longer listening.
    // Waits up to kAbortWaitMs (on the suite clock) for the receive and listen threads to end
    // and says whether they did; a link without such threads returns at once.
    bool Abort() override;
    // Hands what was sent before to the peer (at most kCloseFlushTime), then closes.
    void Close() override;
    // Bytes for the connection's writer, behind everything sent before: GenericLinkError when
    // the link has no connection or its peer was dropped.
    void Write(const void* data, int length) override;

    bool IsServer() const { return m_bServer.load(); }
    bool IsListening() const;
    const std::string& GetHost() const { return m_strHost; }

private:
    void ListenThread();
    // The client's reconnection: waits for the connection's end, then connects again.
    void ReconnectThread();
    // Ends the reconnection thread and waits for it.
    void StopReconnecting();
    // Under m_StateMutex: a client connection of the reconnection thread's (the writer made,
    // the receive thread started, the connection counted); false when it could not be served.
    bool ServeConnectionLocked(std::shared_ptr<platform::TcpSocket> socket);
    // Under m_StateMutex, while a client is served: waits for the connection's end, or hands
    // over a client that waited behind a silent one (the silent one closed).
    std::unique_ptr<platform::TcpSocket> ServeClient(std::unique_lock<std::mutex>& lock,
                                                     platform::TcpServer& listener);
    void ReceiveThread(std::shared_ptr<platform::TcpSocket> socket, int priority);
    // Under m_StateMutex: marks the receive thread running and starts it on the link's socket.
    void StartReceiveThreadLocked(int priority);
    bool QueuePacket(std::unique_ptr<CDataPacket> packet);
    // Waits kListenRetryMs or until Abort; false when stopped.
    bool PauseBeforeRetry();
    void SetListening(bool listening);
    // Stops and joins the threads of an earlier run.
    void JoinThreads();
    // The writer of that connection, made (in place of the one before) when it has none yet: the
    // link's own new connection, while it attaches it.
    std::shared_ptr<CPeerWriter> WriterFor(const std::shared_ptr<platform::TcpSocket>& socket);
    // A sender's writer: the one of the connection open now, taken with the connection under the
    // writers' lock, so that no sender holds a connection that was replaced meanwhile and a writer
    // of an old connection never takes the new one's place. GenericLinkError when none is open.
    std::shared_ptr<CPeerWriter> OpenConnectionsWriter();
    // Under m_WriterMutex: the writer of socket, made when the one there belongs to another
    // connection (handed back in previous, for the caller to stop outside the lock).
    std::shared_ptr<CPeerWriter> WriterLocked(const std::shared_ptr<platform::TcpSocket>& socket,
                                              std::shared_ptr<CPeerWriter>& previous);
    // Takes the connection's writer away: flushed first when flush is set, then stopped.
    void StopWriter(bool flush);

    CFastCriticalSection m_SendLock;
    std::mutex m_WriterMutex;  // guards the pointer, not the writer's use
    std::shared_ptr<CPeerWriter> m_pWriter;
    CPacketQueue m_PacketQueue;
    std::string m_strHost = "localhost";
    std::unique_ptr<platform::TcpServer> m_pListener;
    std::string m_BindAddress{platform::TcpServer::kDefaultBindAddress};
    std::optional<platform::PeerAllowList> m_PeerAllowList;
    std::thread m_ReceiveThread;
    std::thread m_ListenThread;
    std::thread m_ReconnectThread;

    // Guards the state below; m_StateChanged tells of each change.
    mutable std::mutex m_StateMutex;
    std::condition_variable m_StateChanged;
    // Signalled when the served client first speaks and when its connection ends: wakes a
    // server that waits for a client behind a silent one.
    platform::WakeSignal m_ServedClientChange;
    bool m_bReceiving = false;     // a receive thread serves a connection
    bool m_bListenTried = false;   // the server has tried to listen at least once
    bool m_bListening = false;
    bool m_bListenRunning = false; // the listen thread has not yet let its port go
    bool m_bReconnecting = false;  // the reconnection thread is to go on

    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bServer{false};
    std::atomic<bool> m_bSpoke{false};  // the served client has sent a frame
    std::uint32_t m_nSilentGraceMs = 0;
    std::uint64_t m_nAcceptedAtMs = 0;  // suite clock, when the served client was accepted
    const bool m_bReceiveThread;
    int m_nPriority = 0;
    std::chrono::milliseconds m_Reconnect{0};
    std::atomic<std::uint64_t> m_nConnections{0};
};

}  // namespace korvane
