/*
 * Keeps a link to the host alive from a thread of its own: it connects, reads until the link
 * fails, waits and tries again until asked to stop. Incoming bytes are split into blocks and
 * queued for TakeBlock; outgoing bodies go from Send to a writer made anew for each link.
 * m_SendLock guards the socket and writer pointers, m_QueueLock the queue.
 */
#include "kcinterface/ComConnection.h"

#include <array>
#include <chrono>

#include "common/devices/PeerWriter.h"
#include "kcinterface/PluginFrame.h"
#include "platform/process/Thread.h"

namespace KCP {

using korvane::CPeerWriter;
using korvane::platform::TcpSocket;
using namespace std::chrono_literals;

ComConnection::ComConnection(std::string address, int basePort, const DeskUsage& usage,
                             std::shared_ptr<korvane::platform::WakeSignal> arrival)
    : m_strAddress(std::move(address)), m_nBasePort(basePort), m_Usage(usage), m_pArrival(std::move(arrival)) {
    // Started in the body, once every member is initialised, because Run uses them straight away.
    m_Thread = std::thread([this] { Run(); });
}

ComConnection::~ComConnection() {
    RequestStop();
    if (m_Thread.joinable()) m_Thread.join();
}

void ComConnection::RequestStop() {
    // Set before the signal and the abort, so that a thread woken by either finds the stop already
    // asked for.
    m_bStop = true;
    m_StopSignal.signal();
    std::lock_guard lock(m_SendLock);
    // Ends a connect or a read under way; the thread publishes each new socket before it looks
    // at the stop, so none escapes this.
    if (m_pSocket) m_pSocket->abort();
}

std::optional<std::vector<std::uint8_t>> ComConnection::TakeBlock() {
    std::lock_guard lock(m_QueueLock);
    if (m_Queue.empty()) return std::nullopt;
    auto block = std::move(m_Queue.front());
    m_Queue.pop_front();
    return block;
}

bool ComConnection::HasBlock() const {
    std::lock_guard lock(m_QueueLock);
    return !m_Queue.empty();
}

bool ComConnection::Send(std::span<const std::uint8_t> body) {
    if (!m_bConnected.load()) return false;
    const auto frame = PluginFrame::Frame(body);
    std::lock_guard lock(m_SendLock);
    // The writer is tested again under the lock, since the link may have gone after the check of
    // m_bConnected.
    return m_pWriter && m_pWriter->Post(frame);
}

void ComConnection::Run() {
    korvane::platform::Thread::setCurrentName("KCInterface");
    while (true) {
        auto socket = std::make_shared<TcpSocket>();
        {
            std::lock_guard lock(m_SendLock);
            m_pSocket = socket;
        }
        // If RequestStop took the lock before this socket was published, it could not abort it,
        // but it had set the flag by then, so this test ends the loop.
        if (m_bStop.load()) break;
        // The name lookup and the connect, here and never on the caller's thread.
        const auto status = socket->connect(m_strAddress, m_nBasePort, 1000ms);
        if (m_bStop.load()) break;
        if (status != TcpSocket::ConnectStatus::Connected) {
            m_StopSignal.wait(std::chrono::milliseconds(kRetryMs));
            continue;
        }
        auto writer = std::make_shared<CPeerWriter>(socket, kWriterName, std::chrono::milliseconds(kWriteTimeoutMs));
        {
            // Posted before the writer is published in m_pWriter, so no frame from Send can get
            // ahead of the desk usage.
            const auto usage = m_Usage.Encode();
            PluginFrame::Writer w(PluginFrame::kDeskUsage);
            w.Bytes(usage);
            writer->Post(PluginFrame::Frame(w.Body()));
        }
        {
            std::lock_guard lock(m_SendLock);
            m_pWriter = writer;
        }
        m_bConnected = true;
        // Signalled after the flag is set, so a loop woken by it already sees the new state; the
        // signal after the link's end follows the same order.
        if (m_pArrival) m_pArrival->signal();
        ReadUntilGone(*socket);
        m_bConnected = false;
        {
            std::lock_guard lock(m_SendLock);
            m_pWriter.reset();
        }
        // Ends a write waiting on the host and the connection with it.
        writer->Stop();
        if (m_pArrival) m_pArrival->signal();
        if (m_bStop.load()) break;
        m_StopSignal.wait(std::chrono::milliseconds(kRetryMs));
    }
    {
        std::lock_guard lock(m_SendLock);
        m_pSocket.reset();
    }
    // Set last, when the thread has finished with the other members.
    m_bEnded = true;
}

void ComConnection::ReadUntilGone(TcpSocket& socket) {
    // Made anew for each link, so a frame cut off by a lost connection does not run into the next
    // stream.
    PluginFrame::Splitter splitter;
    std::array<std::uint8_t, 4096> buffer{};
    while (!m_bStop.load()) {
        const auto result = socket.read(buffer, 1000ms);
        // A quiet host is not a lost one; the time limit just brings the loop back to the stop
        // flag.
        if (result.status == TcpSocket::Status::TimedOut) continue;
        // The host went, the writer dropped it, or the connection is being ended.
        if (!result.ok()) return;
        splitter.Feed(std::span(buffer.data(), result.bytes));
        bool arrived = false;
        while (auto body = splitter.Next()) {
            std::lock_guard lock(m_QueueLock);
            // When the queue is full the newest block is dropped and the older ones stay. The
            // arrival is still signalled, so the reader is prompted to empty it.
            if (m_Queue.size() < kMaxQueued) m_Queue.push_back(std::move(*body));
            arrived = true;
        }
        // Blocks split off before the bad length stay queued, and the signal Run gives after this
        // return announces them.
        if (splitter.IsBroken()) return;  // a length no host sends: the stream is lost
        if (arrived && m_pArrival) m_pArrival->signal();
    }
}

}  // namespace KCP
