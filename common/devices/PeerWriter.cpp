#include "common/devices/PeerWriter.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "common/base/DebugPrint.h"
#include "common/base/EventLogEntry.h"
#include "common/devices/OccLink.h"
#include "platform/process/Thread.h"

namespace korvane {

namespace {
using platform::TcpSocket;
}  // namespace

CPeerWriter::CPeerWriter(std::shared_ptr<TcpSocket> socket, std::string name, std::chrono::milliseconds allowed,
                         std::size_t queueLimit)
    : m_pSocket(std::move(socket)), m_strName(std::move(name)), m_Allowed(allowed), m_nQueueLimit(queueLimit) {
    m_Thread = std::thread(&CPeerWriter::WriterThread, this);
}

CPeerWriter::CPeerWriter(COccLink& channel, std::string name, std::size_t queueLimit)
    : m_pChannel(&channel),
      m_nSession(channel.GetSession()),
      m_strName(std::move(name)),
      m_Allowed(channel.GetTimeout()),
      m_nQueueLimit(queueLimit) {
    m_Thread = std::thread(&CPeerWriter::WriterThread, this);
}

CPeerWriter::~CPeerWriter() { Stop(); }

void CPeerWriter::EndConnection() {
    if (m_pSocket) m_pSocket->close();
    if (m_pChannel != nullptr) m_pChannel->CloseSession(m_nSession);
}

void CPeerWriter::Stop() {
    {
        std::lock_guard lock(m_Mutex);
        m_bStop = true;
        m_Pending.clear();
        m_nPending = 0;
        m_Posted.notify_all();
        m_Drained.notify_all();
    }
    // A write waiting on the peer ends with the connection.
    EndConnection();
    if (m_Thread.joinable() && m_Thread.get_id() != std::this_thread::get_id()) m_Thread.join();
}

bool CPeerWriter::Post(std::span<const std::uint8_t> bytes, bool wake) {
    std::unique_lock lock(m_Mutex);
    if (m_bDropped || m_bStop) return false;
    if (bytes.empty()) return true;
    if (m_nPending + m_nWriting + bytes.size() > m_nQueueLimit) {
        const std::size_t waiting = m_nPending + m_nWriting;
        DropLocked();
        lock.unlock();
        LogDrop(std::to_string(waiting) + " bytes wait for the peer, which reads nothing");
        EndConnection();
        return false;
    }
    const bool wasEmpty = m_Pending.empty();
    while (!bytes.empty()) {
        if (m_Pending.empty() || m_Pending.back().size() == kPieceBytes) {
            m_Pending.emplace_back();
            m_Pending.back().reserve(kPieceBytes);
        }
        std::vector<std::uint8_t>& last = m_Pending.back();
        const std::size_t taken = std::min(bytes.size(), kPieceBytes - last.size());
        last.insert(last.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
        bytes = bytes.subspan(taken);
        m_nPending += taken;
    }
    if (wasEmpty && wake) m_Posted.notify_one();
    return true;
}

void CPeerWriter::Wake() {
    std::lock_guard lock(m_Mutex);
    if (!m_Pending.empty()) m_Posted.notify_one();
}

bool CPeerWriter::Flush(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_Mutex);
    const auto drained = [&] { return m_bDropped || m_bStop || (m_nPending == 0 && m_nWriting == 0); };
    // Real time, whatever clock the suite runs on: what is waited for is the peer's system taking
    // the bytes, which no test's clock drives, and a close must not hang on a clock that stands.
    m_Drained.wait_for(lock, limit, drained);
    return !m_bDropped && m_nPending == 0 && m_nWriting == 0;
}

bool CPeerWriter::IsDropped() const {
    std::lock_guard lock(m_Mutex);
    return m_bDropped;
}

std::size_t CPeerWriter::GetQueuedBytes() const {
    std::lock_guard lock(m_Mutex);
    // A dropped peer is handed nothing more, whatever its writer was still at.
    return m_bDropped ? 0 : m_nPending + m_nWriting;
}

void CPeerWriter::LogDrop(const std::string& why) const {
    // In the program's log, not only the debugger's output: whoever looks after the suite learns
    // which peer was let go and why.
    CEventLogEntry().LogWarning(m_strName + ": " + why + ": dropped");
}

void CPeerWriter::DropLocked() {
    m_bDropped = true;
    m_Pending.clear();
    m_nPending = 0;
    m_Posted.notify_all();
    m_Drained.notify_all();
}

void CPeerWriter::WriterThread() {
    platform::Thread::setCurrentName(m_strName);
    for (;;) {
        {
            std::unique_lock lock(m_Mutex);
            m_Posted.wait(lock, [&] { return m_bStop || m_bDropped || !m_Pending.empty(); });
            if (m_bStop || m_bDropped) return;
            m_Writing.swap(m_Pending);
            m_nWriting = m_nPending;
            m_nPending = 0;
        }
        const bool written = WriteOut();
        m_Writing.clear();
        std::unique_lock lock(m_Mutex);
        m_nWriting = 0;
        m_Drained.notify_all();
        if (!written) {
            DropLocked();
            lock.unlock();
            EndConnection();
            return;
        }
    }
}

bool CPeerWriter::WriteToChannel() {
    for (const std::vector<std::uint8_t>& piece : m_Writing) {
        try {
            m_pChannel->WriteInSession(m_nSession, piece.data(), static_cast<int>(piece.size()));
        } catch (const CGenericCommunicationsDeviceError& error) {
            {
                std::lock_guard lock(m_Mutex);
                if (m_bStop) return false;
            }
            // The wait for the reader's acknowledgement ran out: the peer is there and takes nothing.
            if (error.GetErrorCode() == CGenericCommunicationsDeviceError::ReadTimeout) {
                LogDrop("the peer took nothing for " + std::to_string(m_Allowed.count()) + " ms");
            } else {
                DebugPrint("%s: write failed, the session is over: %s\n", m_strName, error.what());
            }
            return false;
        }
        std::lock_guard lock(m_Mutex);
        m_nWriting -= piece.size();
    }
    return true;
}

bool CPeerWriter::WriteOut() {
    if (m_pChannel != nullptr) return WriteToChannel();
    if (!m_pSocket) return false;
    for (const std::vector<std::uint8_t>& piece : m_Writing) {
        // Each piece has the whole allowed time, as each message had when the caller wrote it
        // itself: a peer reading slowly keeps its link, one that stopped does not.
        TcpSocket::Result sent;
        try {
            sent = m_pSocket->write(piece, m_Allowed);
        } catch (const std::system_error& error) {
            DebugPrint("%s: write failed: %s\n", m_strName, error.what());
            return false;
        }
        if (sent.ok()) {
            std::lock_guard lock(m_Mutex);
            m_nWriting -= piece.size();
            continue;
        }
        bool stopping = false;
        {
            std::lock_guard lock(m_Mutex);
            stopping = m_bStop;
        }
        if (stopping) return false;
        if (sent.status == TcpSocket::Status::TimedOut) {
            LogDrop("the peer took nothing for " + std::to_string(m_Allowed.count()) + " ms");
        } else {
            DebugPrint("%s: write failed, the connection is over\n", m_strName);
        }
        return false;
    }
    return true;
}

}  // namespace korvane
