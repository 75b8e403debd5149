#include "common/devices/SocketComms.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "common/base/DebugPrint.h"
#include "common/base/FastSingleLock.h"
#include "common/base/LogNewThread.h"
#include "common/devices/GenericSocketAdaptor.h"
#include "platform/system/Clock.h"
#include "platform/system/EventLog.h"
#include "platform/process/Thread.h"

namespace korvane {

namespace {

using Error = CGenericCommunicationsDeviceError;
using platform::TcpServer;
using platform::TcpSocket;
using Millis = std::chrono::milliseconds;

static_assert(CSocketComms::kWriteTime.count() == CGenericSocketAdaptor::kWriteTimeoutMs,
              "the socket link gives a peer the time the suite's socket devices give a write");

platform::Thread::Priority priorityOf(int level) {
    using Priority = platform::Thread::Priority;
    if (level <= -15) return Priority::Idle;
    if (level < 0) return Priority::BelowNormal;
    if (level == 0) return Priority::Normal;
    if (level == 1) return Priority::AboveNormal;
    return Priority::Highest;
}

}  // namespace

CSocketComms::CSocketComms(bool receiveThread) : m_bReceiveThread(receiveThread) {}

CSocketComms::~CSocketComms() {
    Abort();
    JoinThreads();
}

void CSocketComms::JoinThreads() {
    // A server's listen thread joins the receive threads it starts, and so does a client's
    // reconnection thread; a client's is joined here otherwise.
    if (m_ReconnectThread.joinable()) m_ReconnectThread.join();
    if (m_ListenThread.joinable()) m_ListenThread.join();
    if (m_ReceiveThread.joinable()) m_ReceiveThread.join();
}

bool CSocketComms::StartServer(int port, std::string_view bindAddress) {
    if (m_ListenThread.joinable() || m_ReceiveThread.joinable()) {
        Abort();
        JoinThreads();
    }
    {
        std::lock_guard lock(m_StateMutex);
        m_bStop = false;
        m_bListenTried = false;
        m_bListening = false;
        m_bListenRunning = true;
    }
    SetPort(port);
    m_BindAddress = std::string(bindAddress);
    m_bServer = true;
    m_pListener = std::make_unique<TcpServer>();
    m_pListener->setPeerAllowList(m_PeerAllowList);
    try {
        m_ListenThread = std::thread(&CSocketComms::ListenThread, this);
    } catch (const std::system_error&) {
        std::lock_guard lock(m_StateMutex);
        m_bListenRunning = false;
        return false;
    }
    std::unique_lock lock(m_StateMutex);
    platform::Clock::instance().waitFor(m_StateChanged, lock, Millis(kStartServerWaitMs),
                                        [&] { return m_bListenTried || m_bStop.load(); });
    return m_bListening;
}

bool CSocketComms::IsListening() const {
    std::lock_guard lock(m_StateMutex);
    return m_bListening;
}

void CSocketComms::SetListening(bool listening) {
    std::lock_guard lock(m_StateMutex);
    m_bListening = listening;
    m_bListenTried = true;
    m_StateChanged.notify_all();
}

bool CSocketComms::PauseBeforeRetry() {
    std::unique_lock lock(m_StateMutex);
    return !platform::Clock::instance().waitFor(m_StateChanged, lock, Millis(kListenRetryMs),
                                                [&] { return m_bStop.load(); });
}

void CSocketComms::ListenThread() {
    LogNewThread(kListenThreadName);
    TcpServer& listener = *m_pListener;
    // A client that waited behind a silent one, taken from the backlog already.
    std::unique_ptr<TcpSocket> next;
    // A port that cannot be had is told once, not at every retry, until the server listens.
    bool failureLogged = false;
    while (!m_bStop) {
        if (!listener.isListening()) {
            bool listening = false;
            try {
                listening = listener.listen(GetPort(), m_BindAddress) == TcpServer::ListenStatus::Listening;
            } catch (const std::exception& error) {
                DebugPrint("Socket server on port %d cannot listen: %s\n", GetPort(), error.what());
            }
            if (!listening && !failureLogged) {
                failureLogged = true;
                const std::optional<platform::SocketAddress> at = platform::SocketAddress::forSuite(m_BindAddress, GetPort());
                platform::EventLog(program_invocation_short_name)
                    .warning("The server of port " + std::to_string(GetPort()) + " cannot listen on " +
                             (at ? at->toString() : m_BindAddress) +
                             ": the port is taken, or the address is not this computer's; it is tried again");
            }
            if (listening) failureLogged = false;
            SetListening(listening);
            if (!listening) {
                if (!PauseBeforeRetry()) break;
                continue;
            }
        }

        TcpServer::AcceptResult accepted;
        if (next) {
            accepted.status = TcpServer::AcceptStatus::Accepted;
            accepted.socket = std::move(next);
        } else {
            try {
                accepted = listener.accept(TcpServer::kForever);
            } catch (const std::system_error& error) {
                DebugPrint("Socket server on port %d: accept failed: %s\n", GetPort(), error.what());
                listener.close();
                SetListening(false);
            }
        }
        if (accepted.status != TcpServer::AcceptStatus::Accepted) {
            if (m_bStop) break;
            // Nothing ended this wait on purpose: listen again after a pause instead of spinning.
            listener.close();
            SetListening(false);
            if (!PauseBeforeRetry()) break;
            continue;
        }

        std::unique_lock lock(m_StateMutex);
        if (m_bStop) {
            accepted.socket->close();
            break;
        }
        // Taken before the link shows open, so the grace runs from the acceptance as its owner sees it.
        m_nAcceptedAtMs = platform::Clock::instance().uptimeMs();
        m_bSpoke = false;
        const std::shared_ptr<TcpSocket> socket(std::move(accepted.socket));
        // Made before the link shows open, so that no send finds the link open without one.
        WriterFor(socket);
        AttachSocket(socket);
        if (m_bReceiveThread) {
            try {
                StartReceiveThreadLocked(m_nPriority);
            } catch (const std::system_error& error) {
                DebugPrint("Socket server on port %d: no receive thread: %s\n", GetPort(), error.what());
                lock.unlock();
                CKorvaneSocketAdaptor::Close();
                if (!PauseBeforeRetry()) break;
                continue;
            }
            next = ServeClient(lock, listener);
            lock.unlock();
            m_ReceiveThread.join();
        } else {
            // The owner reads the connection itself and may be waiting for it: the client's
            // arrival wakes it. The next client waits until this one closes.
            SignalArrival();
            m_StateChanged.wait(lock, [&] { return m_bStop.load() || !IsOpen(); });
        }
        m_bOpen = false;
    }
    listener.close();
    std::lock_guard lock(m_StateMutex);
    m_bListening = false;
    m_bListenTried = true;
    m_bListenRunning = false;
    m_StateChanged.notify_all();
}

void CSocketComms::StartReceiveThreadLocked(int priority) {
    m_bReceiving = true;
    try {
        m_ReceiveThread = std::thread(&CSocketComms::ReceiveThread, this, GetSocket(), priority);
    } catch (...) {
        m_bReceiving = false;
        throw;
    }
}

bool CSocketComms::Open(int port, std::string_view host, int priority) {
    StopReconnecting();
    m_nPriority = priority;
    if (IsOpen()) Close();
    if (m_ReceiveThread.joinable()) {
        // The previous connection's receive thread may wait for room in the queue: stop it
        // the way Abort does, keeping what it has queued.
        m_bStop = true;
        m_PacketQueue.WakeWaiters();
        CKorvaneSocketAdaptor::Close();
        m_ReceiveThread.join();
    }
    m_bStop = false;
    SetPort(port);
    m_strHost = std::string(host);
    try {
        Connect(port, host);
    } catch (const CGenericCommunicationsDeviceError&) {
        return false;
    }
    if (const std::shared_ptr<TcpSocket> socket = GetSocket()) WriterFor(socket);
    bool served = true;
    if (m_bReceiveThread && IsOpen()) {
        std::lock_guard lock(m_StateMutex);
        try {
            StartReceiveThreadLocked(priority);
        } catch (const std::system_error&) {
            CKorvaneSocketAdaptor::Close();
            served = false;
        }
    }
    if (served && IsOpen()) ++m_nConnections;
    // Only a link whose receive thread sees the connection's end can tell when to connect again.
    if (m_Reconnect.count() > 0 && m_bReceiveThread) {
        std::lock_guard lock(m_StateMutex);
        m_bReconnecting = true;
        try {
            m_ReconnectThread = std::thread(&CSocketComms::ReconnectThread, this);
        } catch (const std::system_error& error) {
            m_bReconnecting = false;
            DebugPrint("Socket link on port %d: no reconnection thread: %s\n", GetPort(), error.what());
        }
    }
    return served && IsOpen();
}

void CSocketComms::StopReconnecting() {
    {
        std::lock_guard lock(m_StateMutex);
        m_bReconnecting = false;
        m_StateChanged.notify_all();
    }
    if (m_ReconnectThread.joinable() && m_ReconnectThread.get_id() != std::this_thread::get_id())
        m_ReconnectThread.join();
}

void CSocketComms::ReconnectThread() {
    LogNewThread(kReconnectThreadName);
    platform::Clock& clock = platform::Clock::instance();
    const auto ended = [&] { return !m_bReconnecting || m_bStop.load() || !m_bReceiving; };
    const auto stopped = [&] { return !m_bReconnecting || m_bStop.load(); };
    std::unique_lock lock(m_StateMutex);
    for (;;) {
        // The connection held (if any) ends with its receive thread.
        m_StateChanged.wait(lock, ended);
        if (stopped()) break;
        if (m_ReceiveThread.joinable()) {
            lock.unlock();
            m_ReceiveThread.join();
            lock.lock();
        }
        if (clock.waitFor(m_StateChanged, lock, m_Reconnect, stopped)) break;
        lock.unlock();
        auto socket = std::make_shared<TcpSocket>();
        TcpSocket::ConnectStatus status = TcpSocket::ConnectStatus::Refused;
        try {
            status = socket->connect(m_strHost, GetPort(), Millis(kConnectTimeoutMs));
        } catch (const std::exception&) {
            // A failure of the system: tried again after the pause.
        }
        lock.lock();
        if (status != TcpSocket::ConnectStatus::Connected) continue;
        if (stopped()) {
            socket->close();
            break;
        }
        if (!ServeConnectionLocked(std::move(socket))) continue;
    }
}

bool CSocketComms::ServeConnectionLocked(std::shared_ptr<TcpSocket> socket) {
    // Made before the link shows open, so that no send finds the link open without one; counted
    // before too, so an owner that sees the link open sees this connection's count.
    WriterFor(socket);
    ++m_nConnections;
    AttachSocket(std::move(socket));
    try {
        StartReceiveThreadLocked(m_nPriority);
    } catch (const std::system_error& error) {
        DebugPrint("Socket link on port %d: no receive thread: %s\n", GetPort(), error.what());
        CKorvaneSocketAdaptor::Close();
        return false;
    }
    DebugPrint("Socket link on port %d: connected again\n", GetPort());
    // The owner may be waiting for input: the new connection is news to it.
    SignalArrival();
    return true;
}

std::unique_ptr<TcpSocket> CSocketComms::ServeClient(std::unique_lock<std::mutex>& lock, TcpServer& listener) {
    const auto ended = [&] { return !m_bReceiving; };
    const auto spokeOrEnded = [&] { return !m_bReceiving || m_bSpoke.load(); };
    platform::Clock& clock = platform::Clock::instance();
    if (m_nSilentGraceMs == 0 ||
        clock.waitUntil(m_StateChanged, lock, m_nAcceptedAtMs + m_nSilentGraceMs, spokeOrEnded)) {
        m_StateChanged.wait(lock, ended);
        return {};
    }
    // Silent for the whole grace: a client waiting in the backlog is served in its place. The
    // next client's arrival, the served one's first frame and its end each wake the wait: none
    // of them is looked for now and then.
    for (;;) {
        if (spokeOrEnded()) {
            m_StateChanged.wait(lock, ended);
            return {};
        }
        lock.unlock();
        TcpServer::AcceptResult waiting;  // Closed when the listener fails
        try {
            waiting = listener.accept(TcpServer::kForever, &m_ServedClientChange);
        } catch (const std::system_error&) {
            // The listener's own fault shows at the next accept of the loop above.
        }
        lock.lock();
        if (waiting.status == TcpServer::AcceptStatus::Accepted) {
            // Taken from the backlog, it is served next: at once when the client before is still
            // silent, else (it spoke just now) once that one ends, as the backlog would have.
            if (!m_bSpoke) {
                DebugPrint("Socket server on port %d: a client silent for %u ms gives way to the next\n", GetPort(),
                           m_nSilentGraceMs);
                lock.unlock();
                CKorvaneSocketAdaptor::Close();
                lock.lock();
            }
            m_StateChanged.wait(lock, ended);
            return std::move(waiting.socket);
        }
        if (waiting.status != TcpServer::AcceptStatus::TimedOut) {
            // The listener failed or was stopped: the served client keeps the port to its end.
            m_StateChanged.wait(lock, ended);
            return {};
        }
    }
}

void CSocketComms::ReceiveThread(std::shared_ptr<platform::TcpSocket> socket, int priority) {
    try {
        // Best effort: a refused priority leaves the thread at normal priority.
        if (priority != 0) platform::Thread::setCurrentPriority(priorityOf(priority));
        while (socket && !m_bStop) {
            std::array<std::uint8_t, 2> header{};
            std::uint32_t got = 0;
            ReadFrom(*socket, header.data(), 2, got, kNoReadTimeout);
            if (!m_bSpoke.exchange(true)) {
                std::lock_guard lock(m_StateMutex);
                m_StateChanged.notify_all();
                m_ServedClientChange.signal();
            }
            const int length = header[0] | (header[1] << 8);
            if (length == 0) continue;
            static_assert(kMaxPayload >= 0xFFFF, "every length a frame header gives is carried");
            auto packet = std::make_unique<CDataPacket>(length);
            ReadFrom(*socket, packet->GetData(), static_cast<std::uint32_t>(length), got, kNoReadTimeout);
            if (!QueuePacket(std::move(packet))) break;
        }
    } catch (const CGenericCommunicationsDeviceError&) {
        // A failed read leaves the stream in the middle of a frame: the connection is over.
    } catch (const std::exception& error) {
        DebugPrint("Socket link on port %d: receive ended: %s\n", GetPort(), error.what());
    }
    if (socket) socket->close();
    std::lock_guard lock(m_StateMutex);
    m_bOpen = false;
    m_bReceiving = false;
    m_StateChanged.notify_all();
    m_ServedClientChange.signal();
}

void CSocketComms::WaitForInput(platform::WakeSignal& wake, std::chrono::milliseconds timeout) {
    if (m_bReceiveThread) {
        wake.wait(timeout);
    } else {
        CKorvaneSocketAdaptor::WaitForInput(wake, timeout);
    }
}

bool CSocketComms::QueuePacket(std::unique_ptr<CDataPacket> packet) {
    m_PacketQueue.AddTail(std::move(packet));
    SignalArrival();
    return m_PacketQueue.WaitForRoom(kMaxWaitingPackets, m_bStop);
}

bool CSocketComms::Send(const void* data, int length) {
    CFastSingleLock lock(m_SendLock);
    if (!IsOpen() || data == nullptr || length < 1 || length > kMaxPayload) return false;
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(length) + 2);
    frame[0] = static_cast<std::uint8_t>(length & 0xFF);
    frame[1] = static_cast<std::uint8_t>(length >> 8);
    std::copy_n(static_cast<const std::uint8_t*>(data), length, frame.begin() + 2);
    try {
        Write(frame.data(), static_cast<int>(frame.size()));
    } catch (const CGenericCommunicationsDeviceError&) {
        return false;
    }
    return true;
}

void CSocketComms::Write(const void* data, int length) {
    if (length < 0 || (length > 0 && data == nullptr)) ThrowError(Error::GenericLinkError);
    const std::shared_ptr<CPeerWriter> writer = OpenConnectionsWriter();
    if (!writer->Post({static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(length)}))
        ThrowError(Error::GenericLinkError);
}

std::shared_ptr<CPeerWriter> CSocketComms::WriterLocked(const std::shared_ptr<TcpSocket>& socket,
                                                        std::shared_ptr<CPeerWriter>& previous) {
    if (!m_pWriter || m_pWriter->GetSocket() != socket) {
        // A peer that takes nothing for the write time is dropped, as one whose queue outgrows
        // its limit is: the owner's threads never wait on it.
        previous = std::exchange(m_pWriter, std::make_shared<CPeerWriter>(socket, "SockWrite:" + std::to_string(GetPort()),
                                                                          kWriteTime));
    }
    return m_pWriter;
}

std::shared_ptr<CPeerWriter> CSocketComms::WriterFor(const std::shared_ptr<TcpSocket>& socket) {
    std::shared_ptr<CPeerWriter> previous;
    std::shared_ptr<CPeerWriter> writer;
    {
        std::lock_guard lock(m_WriterMutex);
        writer = WriterLocked(socket, previous);
    }
    // The connection before has ended: its writer goes with it.
    if (previous) previous->Stop();
    return writer;
}

std::shared_ptr<CPeerWriter> CSocketComms::OpenConnectionsWriter() {
    std::shared_ptr<CPeerWriter> previous;
    std::shared_ptr<CPeerWriter> writer;
    {
        std::lock_guard lock(m_WriterMutex);
        // The connection read here is the one attached now; one replaced from here on gets its
        // writer under this lock, after this sender's.
        const std::shared_ptr<TcpSocket> socket = GetSocket();
        if (!socket || !socket->isOpen()) ThrowError(Error::GenericLinkError);
        writer = WriterLocked(socket, previous);
    }
    if (previous) previous->Stop();
    return writer;
}

void CSocketComms::StopWriter(bool flush) {
    std::shared_ptr<CPeerWriter> writer;
    {
        std::lock_guard lock(m_WriterMutex);
        writer = std::move(m_pWriter);
    }
    if (!writer) return;
    if (flush) writer->Flush(kCloseFlushTime);
    writer->Stop();
}

bool CSocketComms::Send(std::span<const std::uint8_t> payload) {
    if (payload.size() > static_cast<std::size_t>(kMaxPayload)) return false;
    return Send(payload.data(), static_cast<int>(payload.size()));
}

bool CSocketComms::SendPacket(const CDataPacket* packet) {
    if (packet == nullptr) return false;
    return Send(packet->GetData(), packet->GetLength());
}

bool CSocketComms::SendTyped(std::uint8_t type, const void* data, int length) {
    if (data == nullptr || length < 1 || length > kMaxPayload - 1) return false;
    std::vector<std::uint8_t> payload(static_cast<std::size_t>(length) + 1);
    payload[0] = type;
    std::copy_n(static_cast<const std::uint8_t*>(data), length, payload.begin() + 1);
    return Send(payload.data(), static_cast<int>(payload.size()));
}

std::unique_ptr<CDataPacket> CSocketComms::TakePacket(bool /*emptyIfNone*/) {
    std::unique_ptr<CDataPacket> packet = m_PacketQueue.RemoveHead();
    return packet ? std::move(packet) : std::make_unique<CDataPacket>();
}

bool CSocketComms::Abort() {
    {
        std::lock_guard lock(m_StateMutex);
        m_bStop = true;
        m_bReconnecting = false;
        m_StateChanged.notify_all();
    }
    m_PacketQueue.WakeWaiters();
    if (m_pListener) m_pListener->abort();
    StopWriter(false);
    CKorvaneSocketAdaptor::Close();
    {
        std::lock_guard lock(m_StateMutex);
        m_StateChanged.notify_all();
    }
    std::unique_lock lock(m_StateMutex);
    return platform::Clock::instance().waitFor(m_StateChanged, lock, Millis(kAbortWaitMs),
                                               [&] { return !m_bReceiving && !m_bListenRunning; });
}

void CSocketComms::Close() {
    StopReconnecting();
    StopWriter(true);
    CKorvaneSocketAdaptor::Close();
    std::lock_guard lock(m_StateMutex);
    m_StateChanged.notify_all();
}

}  // namespace korvane
