#pragma once
// The server of the PPC clients: it listens on a suite port (5100) of the machine's peer bind
// address (loopback unless widened, and loopback as well when widened), serves this computer and
// the computers of the machine's allow-list (any other peer is closed at its accept), up to ten
// clients with a thread each, queues the 20-byte records they send that the engine acts on and
// sends records to all of them through a writer of each client's own. Other computers together
// hold at most kMaxClients - kLocalPlaces places, so this computer's clients always find one. A
// client with no place to take takes the place of one that has sent no record the engine acts on
// for kSilentPlaceMs (another computer's client only that of another computer's), or is closed at
// once when none has been silent that long; a client whose connection ends, or which takes no
// record for a write's time-out, is closed and its place freed for the next one.
//
// Thread-safe: the accept thread and the client threads run beside the caller's thread, which
// takes records and sends records. Every wait ends when the server stops.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "common/devices/GenericSocketAdaptor.h"
#include "common/devices/PeerWriter.h"
#include "common/devices/PpcRecord.h"
#include "common/devices/ServerSocketAdaptor.h"
#include "platform/net/PeerAllowList.h"
#include "platform/net/SocketAddress.h"

namespace korvane {

class CPPCSocket {
public:
    static constexpr int kDefaultPort = 5100;
    static constexpr int kMaxClients = 10;
    // Places no other computer's client takes: however many connections the allowed computers
    // open, and however busy they keep them, this computer's clients get in.
    static constexpr int kLocalPlaces = 2;
    // The oldest record goes when the queue would hold more.
    static constexpr std::size_t kQueueLimit = 10000;
    // After the listener is lost, a new one is tried this often.
    static constexpr std::uint32_t kRelistenPauseMs = 1000;
    // A client that has sent no record the engine acts on for this long (suite clock) gives its
    // place to a new one that finds none free, so clients that connect and keep silent, or send
    // only what nothing reads, never lock the others out. A silent client keeps its place while
    // the newcomer has another: listening is its right. The time a socket adaptor waits for its
    // peer before it calls the link broken.
    static constexpr std::uint64_t kSilentPlaceMs = CGenericSocketAdaptor::kDefaultReadTimeoutMs;

    CPPCSocket();
    virtual ~CPPCSocket();  // stops the server
    CPPCSocket(const CPPCSocket&) = delete;
    CPPCSocket& operator=(const CPPCSocket&) = delete;

    // Starts the accept thread on the suite port of basePort; returns 1. A server already
    // started is stopped first.
    int StartServer(int basePort = kDefaultPort);
    // Stops listening, closes every client and ends every thread of the server.
    void StopServer();

    // Serves the connection in a place it may take (above); false, with the connection closed,
    // when it has none.
    bool AddClient(std::shared_ptr<platform::TcpSocket> socket);
    // The record to every client's queue, never waiting on a client; a client whose writer has
    // dropped it (it took nothing for a write's time-out, or its queue is full) is copied to no
    // more, and its place is freed once its writer has ended the connection.
    virtual void SendRecord(const PpcRecord& record);
    // Between the two, the records sent wait in the clients' queues without waking their writers,
    // which are woken once at the release: the engine's frame sends a burst of values, and a
    // writer's wake-up for each would cost the frame more than the values themselves.
    void HoldSends();
    void ReleaseSends();
    // Appends a received record; true when the oldest had to go to make room.
    bool QueueRecord(const PpcRecord& record);
    // The oldest received record into out, removing it from the queue; false, with out's index
    // set to -1, when none is queued.
    bool TakeRecord(PpcRecord& out);

    virtual int GetClientCount() const;
    std::size_t GetQueuedCount() const;
    bool IsListening() const;
    // Where the server listens, once it does.
    std::optional<platform::SocketAddress> GetListenAddress() const;
    int GetPort() const { return m_nPort; }
    // Set when a client asks for everything again (a type 11 record); the engine clears it.
    bool IsRefreshRequested() const { return m_bRefreshRequest.load(); }
    void SetRefreshRequest(bool on) { m_bRefreshRequest = on; }

private:
    struct Client {
        std::shared_ptr<CGenericSocketAdaptor> adaptor;  // empty: the place is free
        std::shared_ptr<CPeerWriter> writer;              // the client's queue of records to send
        std::thread thread;
        bool local = false;  // connected from one of this computer's addresses
    };

    void AcceptClients();
    void ServeClient(int slot, std::shared_ptr<CGenericSocketAdaptor> adaptor);
    // Frees the place when it still holds this client.
    void DropClient(int slot, const std::shared_ptr<CGenericSocketAdaptor>& adaptor);
    int CountClientsLocked() const;
    // Under m_ClientLock: the place a newcomer (of this computer or not) may take, a silent
    // client's closed to free it; -1 when it has none.
    int TakePlaceLocked(bool local);
    // Under m_ClientLock: closes the client silent longest among those a newcomer may displace
    // (any, for one of this computer; another computer's only, otherwise), when it has been
    // silent for kSilentPlaceMs, and returns its freed place; -1 when none has been that silent.
    int TakeSilentPlaceLocked(bool local);
    // Listens on the port; a failure is logged once until the server listens again.
    bool ListenLogged();
    // The client in the place has just sent a record.
    void NoteHeard(int slot, const std::shared_ptr<CGenericSocketAdaptor>& adaptor);
    static std::shared_ptr<CPeerWriter> MakeWriter(int slot, const CGenericSocketAdaptor& adaptor);
    // Waits up to the time unless the server stops; false when it stops.
    bool PauseUnlessStopping(std::uint32_t ms);

    std::atomic<bool> m_bRefreshRequest{false};
    int m_nPort = kDefaultPort;

    mutable std::mutex m_QueueLock;
    std::deque<PpcRecord> m_Queue;

    mutable std::mutex m_ClientLock;
    std::array<Client, kMaxClients> m_Clients;
    int m_nClientCount = 0;
    // Suite clock, when each place's client was accepted or last sent a record.
    std::array<std::uint64_t, kMaxClients> m_LastHeardMs{};
    std::mutex m_AddLock;   // one AddClient at a time
    std::mutex m_SendLock;  // one SendRecord at a time: records never interleave on a client
    bool m_bHoldingSends = false;  // under m_SendLock

    // Who may connect and which of them is this computer; made at each start.
    std::optional<platform::PeerAllowList> m_Peers;
    bool m_bListenFailureLogged = false;  // StartServer's, then the accept thread's

    CServerSocketAdaptor m_Server;
    std::mutex m_StopLock;
    std::condition_variable m_StopSignal;
    bool m_bStopping = false;
    std::thread m_AcceptThread;
};

}  // namespace korvane
