#include "common/devices/PPCSocket.h"

#include <cerrno>
#include <cstdio>

#include "common/base/DebugPrint.h"
#include "platform/system/EventLog.h"
#include "platform/net/PeerAllowList.h"
#include "platform/net/TcpServer.h"
#include "platform/system/Clock.h"
#include "platform/process/Thread.h"

namespace korvane {

namespace {
using Error = CGenericCommunicationsDeviceError;
}  // namespace

CPPCSocket::CPPCSocket() = default;

CPPCSocket::~CPPCSocket() { StopServer(); }

int CPPCSocket::StartServer(int basePort) {
    StopServer();
    m_nPort = basePort;
    {
        std::lock_guard guard(m_StopLock);
        m_bStopping = false;
    }
    m_Server.ResetAbort();
    // The PPC clients may sit on other computers: the machine's peer bind address, and only this
    // computer and those the machine's allow-list names are served there.
    platform::PeerAllowList peers = platform::PeerAllowList::thisComputerAndConfigured();
    m_Server.SetPeerAllowList(peers);
    {
        std::lock_guard guard(m_ClientLock);
        m_Peers = std::move(peers);
    }
    m_bListenFailureLogged = false;
    ListenLogged();
    m_AcceptThread = std::thread([this] { AcceptClients(); });
    return 1;
}

bool CPPCSocket::ListenLogged() {
    const std::string address = platform::TcpServer::peerBindAddress();
    if (m_Server.Listen(m_nPort, address)) {
        m_bListenFailureLogged = false;
        return true;
    }
    DebugPrint("PPC SOCKET cannot listen on port %d\n", m_nPort);
    if (!m_bListenFailureLogged) {
        m_bListenFailureLogged = true;
        const std::optional<platform::SocketAddress> port = platform::SocketAddress::forSuite(address, m_nPort);
        platform::EventLog(program_invocation_short_name)
            .warning("The PPC command server cannot listen on " +
                     (port ? port->toString() : address + " port " + std::to_string(m_nPort)) +
                     " (or on 127.0.0.1's same port): it is taken, or not an address of this computer; it is tried "
                     "again every second");
    }
    return false;
}

void CPPCSocket::StopServer() {
    {
        std::lock_guard guard(m_StopLock);
        m_bStopping = true;
    }
    m_StopSignal.notify_all();
    m_Server.Abort();
    if (m_AcceptThread.joinable()) m_AcceptThread.join();
    m_Server.CloseListener();

    std::array<std::thread, kMaxClients> threads;
    std::array<std::shared_ptr<CPeerWriter>, kMaxClients> writers;
    {
        std::lock_guard guard(m_ClientLock);
        for (std::size_t i = 0; i < m_Clients.size(); ++i) {
            if (m_Clients[i].adaptor) m_Clients[i].adaptor->Close();
            m_Clients[i].adaptor.reset();
            writers[i] = std::move(m_Clients[i].writer);
            threads[i] = std::move(m_Clients[i].thread);
        }
        m_nClientCount = 0;
    }
    for (std::thread& thread : threads) {
        if (thread.joinable()) thread.join();
    }
}

bool CPPCSocket::PauseUnlessStopping(std::uint32_t ms) {
    std::unique_lock lock(m_StopLock);
    platform::Clock::instance().waitFor(m_StopSignal, lock, std::chrono::milliseconds(ms),
                                        [this] { return m_bStopping; });
    return !m_bStopping;
}

void CPPCSocket::AcceptClients() {
    platform::Thread::setCurrentName("PPCAccept");
    for (;;) {
        {
            std::lock_guard guard(m_StopLock);
            if (m_bStopping) return;
        }
        // A lost listener is made again, a pause apart, instead of failing at once forever.
        if (!m_Server.IsListening() && !ListenLogged()) {
            if (!PauseUnlessStopping(kRelistenPauseMs)) return;
            continue;
        }
        CGenericSocketAdaptor::Socket socket = m_Server.Accept();
        {
            std::lock_guard guard(m_StopLock);
            if (m_bStopping) return;
        }
        DebugPrint("PPC SOCKET CALLS\n");
        if (socket) AddClient(std::move(socket));
    }
}

int CPPCSocket::CountClientsLocked() const {
    int count = 0;
    for (const Client& client : m_Clients) count += client.adaptor ? 1 : 0;
    return count;
}

bool CPPCSocket::AddClient(std::shared_ptr<platform::TcpSocket> socket) {
    if (!socket) return false;
    std::lock_guard adding(m_AddLock);
    auto adaptor = std::make_shared<CGenericSocketAdaptor>(std::move(socket), true);
    // A client is served as long as it stays; only its own end or a failed send ends it.
    adaptor->SetTimeout(-1);
    int slot = -1;
    std::thread finished;
    // A silent client's writer, whose place this client takes: it ends outside the lock.
    std::shared_ptr<CPeerWriter> previousWriter;
    const std::optional<platform::SocketAddress> peer = adaptor->GetSocket()->peerAddress();
    {
        std::lock_guard guard(m_ClientLock);
        // A connection whose peer cannot be told any more is served as another computer's.
        const bool local = peer && m_Peers && m_Peers->isThisComputer(*peer);
        slot = TakePlaceLocked(local);
        if (slot >= 0) {
            m_LastHeardMs[static_cast<std::size_t>(slot)] = platform::Clock::instance().uptimeMs();
            Client& client = m_Clients[static_cast<std::size_t>(slot)];
            client.adaptor = adaptor;
            client.local = local;
            previousWriter = std::move(client.writer);
            client.writer = MakeWriter(slot, *adaptor);
            finished = std::move(client.thread);
            // Counted as it is listed: once its thread has read a record from it, what is sent to
            // the clients reaches it too.
            m_nClientCount = CountClientsLocked();
        }
    }
    if (slot < 0) {
        // Nobody would ever read from it: closing lets the client know at once.
        DebugPrint("PPC SOCKET no place for %s: closed\n", peer ? peer->toString().c_str() : "a client");
        adaptor->Close();
        return false;
    }
    // The place's previous client has freed it, so its thread has ended or is ending.
    if (finished.joinable()) finished.join();
    std::thread serving([this, slot, adaptor] { ServeClient(slot, adaptor); });
    int count = 0;
    {
        std::lock_guard guard(m_ClientLock);
        m_Clients[static_cast<std::size_t>(slot)].thread = std::move(serving);
        count = m_nClientCount;
    }
    DebugPrint("PPC SOCKET ADDED : %d clients\n", count);
    return true;
}

void CPPCSocket::ServeClient(int slot, std::shared_ptr<CGenericSocketAdaptor> adaptor) {
    platform::Thread::setCurrentName("PPCClient:" + std::to_string(slot));
    try {
        while (adaptor->IsOpen()) {
            std::array<std::uint8_t, PpcRecord::kSize> bytes{};
            std::uint32_t got = 0;
            adaptor->Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()), got);
            if (got < bytes.size()) throw Error(Error::GenericLinkError);
            // Only what the engine acts on is queued and keeps the client's place: records that
            // nothing reads would crowd the queue and let a client hold a place by chatter.
            const PpcRecord record = PpcRecord::Decode(bytes);
            if (!record.IsServedRequest()) {
                DebugPrint("PPC SOCKET %d: record %s is none the engine acts on: let go\n", slot,
                           record.TraceText().c_str());
                continue;
            }
            QueueRecord(record);
            NoteHeard(slot, adaptor);
        }
    } catch (const CGenericCommunicationsDeviceError&) {
        // The client has gone, or its connection broke: either way it is no longer served.
    }
    adaptor->Close();
    // Its writer ends here, not on a thread that happens to let go of it last (the engine's).
    std::shared_ptr<CPeerWriter> writer;
    {
        std::lock_guard guard(m_ClientLock);
        const Client& client = m_Clients[static_cast<std::size_t>(slot)];
        if (client.adaptor == adaptor) writer = client.writer;
    }
    if (writer) writer->Stop();
    DropClient(slot, adaptor);
}

int CPPCSocket::TakePlaceLocked(bool local) {
    int others = 0;
    for (const Client& client : m_Clients) others += client.adaptor && !client.local ? 1 : 0;
    if (local || others < kMaxClients - kLocalPlaces) {
        for (int i = 0; i < kMaxClients; ++i) {
            if (!m_Clients[static_cast<std::size_t>(i)].adaptor) return i;
        }
    }
    return TakeSilentPlaceLocked(local);
}

int CPPCSocket::TakeSilentPlaceLocked(bool local) {
    const std::uint64_t now = platform::Clock::instance().uptimeMs();
    int silent = -1;
    for (int i = 0; i < kMaxClients; ++i) {
        const Client& client = m_Clients[static_cast<std::size_t>(i)];
        if (!client.adaptor || (client.local && !local)) continue;
        const std::uint64_t heard = m_LastHeardMs[static_cast<std::size_t>(i)];
        if (now - heard >= kSilentPlaceMs && (silent < 0 || heard < m_LastHeardMs[static_cast<std::size_t>(silent)]))
            silent = i;
    }
    if (silent < 0) return -1;
    Client& client = m_Clients[static_cast<std::size_t>(silent)];
    DebugPrint("PPC SOCKET %d silent for %llu ms: its place goes to a new client\n", silent,
               static_cast<unsigned long long>(now - m_LastHeardMs[static_cast<std::size_t>(silent)]));
    // Its thread sees the close, ends, and finds its place taken (DropClient leaves it alone).
    client.adaptor->Close();
    client.adaptor.reset();
    return silent;
}

void CPPCSocket::NoteHeard(int slot, const std::shared_ptr<CGenericSocketAdaptor>& adaptor) {
    std::lock_guard guard(m_ClientLock);
    if (m_Clients[static_cast<std::size_t>(slot)].adaptor == adaptor)
        m_LastHeardMs[static_cast<std::size_t>(slot)] = platform::Clock::instance().uptimeMs();
}

void CPPCSocket::DropClient(int slot, const std::shared_ptr<CGenericSocketAdaptor>& adaptor) {
    std::lock_guard guard(m_ClientLock);
    Client& client = m_Clients[static_cast<std::size_t>(slot)];
    if (client.adaptor != adaptor) return;
    client.adaptor.reset();
    client.writer.reset();
    m_nClientCount = CountClientsLocked();
}

std::shared_ptr<CPeerWriter> CPPCSocket::MakeWriter(int slot, const CGenericSocketAdaptor& adaptor) {
    // The client has as long as a write has to take its records; a client that takes none for
    // that long is dropped by its writer, which ends the connection and so frees the place.
    return std::make_shared<CPeerWriter>(adaptor.GetSocket(), "PPCWrite:" + std::to_string(slot),
                                         std::chrono::milliseconds(CGenericSocketAdaptor::kWriteTimeoutMs));
}

void CPPCSocket::SendRecord(const PpcRecord& record) {
    std::lock_guard sending(m_SendLock);
    std::array<std::shared_ptr<CGenericSocketAdaptor>, kMaxClients> clients;
    std::array<std::shared_ptr<CPeerWriter>, kMaxClients> writers;
    {
        std::lock_guard guard(m_ClientLock);
        if (m_nClientCount == 0) return;
        for (std::size_t i = 0; i < m_Clients.size(); ++i) {
            clients[i] = m_Clients[i].adaptor;
            writers[i] = m_Clients[i].writer;
        }
    }
    const std::array<std::uint8_t, PpcRecord::kSize> bytes = record.Encode();
    for (std::size_t i = 0; i < clients.size(); ++i) {
        if (!clients[i] || !writers[i]) continue;
        // The record waits in the client's queue: a client that stops reading holds up nobody.
        // One whose queue is full is dropped by its writer and copied to no more: the post is
        // refused at once, the writer logs why and ends the connection on its own thread, and
        // the client's thread sees the end and frees the place.
        writers[i]->Post(bytes, !m_bHoldingSends);
    }
}

void CPPCSocket::HoldSends() {
    std::lock_guard sending(m_SendLock);
    m_bHoldingSends = true;
}

void CPPCSocket::ReleaseSends() {
    std::array<std::shared_ptr<CPeerWriter>, kMaxClients> writers;
    {
        std::lock_guard sending(m_SendLock);
        if (!m_bHoldingSends) return;
        m_bHoldingSends = false;
        std::lock_guard guard(m_ClientLock);
        for (std::size_t i = 0; i < m_Clients.size(); ++i) writers[i] = m_Clients[i].writer;
    }
    for (const std::shared_ptr<CPeerWriter>& writer : writers)
        if (writer) writer->Wake();
}

bool CPPCSocket::QueueRecord(const PpcRecord& record) {
    std::lock_guard guard(m_QueueLock);
    m_Queue.push_back(record);
    if (m_Queue.size() <= kQueueLimit) return false;
    m_Queue.pop_front();
    return true;
}

bool CPPCSocket::TakeRecord(PpcRecord& out) {
    std::lock_guard guard(m_QueueLock);
    out.index = -1;
    if (m_Queue.empty()) return false;
    out = m_Queue.front();
    m_Queue.pop_front();
    return true;
}

int CPPCSocket::GetClientCount() const {
    std::lock_guard guard(m_ClientLock);
    return m_nClientCount;
}

std::size_t CPPCSocket::GetQueuedCount() const {
    std::lock_guard guard(m_QueueLock);
    return m_Queue.size();
}

bool CPPCSocket::IsListening() const { return m_Server.IsListening(); }

std::optional<platform::SocketAddress> CPPCSocket::GetListenAddress() const { return m_Server.ListenAddress(); }

}  // namespace korvane
