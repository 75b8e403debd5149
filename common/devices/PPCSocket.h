#pragma once
// The server of the PPC clients: it listens on a suite port (5100) of the machine's peer bind
// address (loopback unless widened), serves this computer and the computers of the machine's
// allow-list (any other peer is closed at its accept), up to ten clients with a thread each,
// queues the 20-byte records they send and sends records to all of them through a writer of each
// client's own. A client beyond the ten takes the place of one that has sent nothing for
// kSilentPlaceMs, or is closed at once when none has been silent that long; a client whose
// connection ends, or which takes no record for a write's time-out, is closed and its place freed
// for the next one.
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
#include "platform/net/SocketAddress.h"

namespace korvane {

class CPPCSocket {
public:
    static constexpr int kDefaultPort = 5100;
    static constexpr int kMaxClients = 10;
    // The oldest record goes when the queue would hold more.
    static constexpr std::size_t kQueueLimit = 10000;
    // After the listener is lost, a new one is tried this often.
    static constexpr std::uint32_t kRelistenPauseMs = 1000;
    static constexpr const char* kDefaultHost = "localhost";
    // A client that has sent no record for this long (suite clock) gives its place to a new one
    // when all ten are taken, so clients that connect and keep silent never lock the others
    // out. A silent client keeps its place while a place is free: listening is its right.
    // The time a socket adaptor waits for its peer before it calls the link broken.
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

    // Serves the connection in the first free place; false, with the connection closed, when
    // all ten are taken.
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
    const std::string& GetHostName() const { return m_strHostName; }
    // Set once a client thread serves its connection.
    bool IsClientStarted() const { return m_bClientStarted.load(); }
    // Set when a client asks for everything again (a type 11 record); the engine clears it.
    bool IsRefreshRequested() const { return m_bRefreshRequest.load(); }
    void SetRefreshRequest(bool on) { m_bRefreshRequest = on; }

private:
    struct Client {
        std::shared_ptr<CGenericSocketAdaptor> adaptor;  // empty: the place is free
        std::shared_ptr<CPeerWriter> writer;              // the client's queue of records to send
        std::thread thread;
    };

    void AcceptClients();
    void ServeClient(int slot, std::shared_ptr<CGenericSocketAdaptor> adaptor);
    // Frees the place when it still holds this client.
    void DropClient(int slot, const std::shared_ptr<CGenericSocketAdaptor>& adaptor);
    int CountClientsLocked() const;
    // Under m_ClientLock: closes the client silent longest, when it has been silent for
    // kSilentPlaceMs, and returns its freed place; -1 when no client has been that silent.
    int TakeSilentPlaceLocked();
    // The client in the place has just sent a record.
    void NoteHeard(int slot, const std::shared_ptr<CGenericSocketAdaptor>& adaptor);
    static std::shared_ptr<CPeerWriter> MakeWriter(int slot, const CGenericSocketAdaptor& adaptor);
    // Waits up to the time unless the server stops; false when it stops.
    bool PauseUnlessStopping(std::uint32_t ms);

    std::atomic<bool> m_bRefreshRequest{false};
    std::atomic<bool> m_bClientStarted{false};
    int m_nPort = kDefaultPort;
    std::string m_strHostName = kDefaultHost;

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

    CServerSocketAdaptor m_Server;
    std::mutex m_StopLock;
    std::condition_variable m_StopSignal;
    bool m_bStopping = false;
    std::thread m_AcceptThread;
};

}  // namespace korvane
