#include "common/devices/PeerWriter.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "common/base/DebugPrint.h"
#include "common/base/EventLogEntry.h"
#include "common/base/FastSingleLock.h"
#include "common/devices/OccLink.h"
#include "platform/process/Thread.h"
#include "platform/registry/RegistryStore.h"
#include "platform/sync/WaitDeadline.h"
#include "platform/system/Clock.h"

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
    std::size_t unwritten = 0;
    Blocks pending;
    {
        std::lock_guard lock(m_Mutex);
        // A peer already dropped had its bytes given up, and said why, at the drop.
        if (!m_bStop && !m_bDropped && m_DropNoted == DropWhy::None) unwritten = m_nPending + m_nWriting;
        m_bStop = true;
        pending.swap(m_Pending);
        m_nPending = 0;
        m_Posted.notify_all();
        m_Drained.notify_all();
    }
    // A write waiting on the peer ends with the connection.
    EndConnection();
    if (m_Thread.joinable() && m_Thread.get_id() != std::this_thread::get_id()) m_Thread.join();
    // Whoever looks after the suite learns that a close cut the peer's bytes off, and how many.
    if (unwritten > 0)
        CEventLogEntry().LogWarning(m_strName + ": closed with " + std::to_string(unwritten) +
                                    " bytes not yet written to the peer");
}

std::size_t CPeerWriter::WriteDirectLocked(std::span<const std::uint8_t> bytes) {
    if (m_pChannel != nullptr) {
        // One block written ahead, when the reader has taken the one before; the channel's next
        // write (the writer thread's) waits for this one to be taken first.
        if (bytes.size() > kPieceBytes) return 0;
        try {
            CFastSingleLock lock(m_pChannel->GetWriteLock());
            if (m_pChannel->GetSession() != m_nSession || !m_pChannel->IsOpen() || !m_pChannel->IsWriteTaken())
                return 0;
            m_pChannel->WriteAhead(bytes.data(), static_cast<int>(bytes.size()));
        } catch (const CGenericCommunicationsDeviceError&) {
            // The writer thread meets the same end and tells it.
            return 0;
        }
        return bytes.size();
    }
    if (!m_pSocket) return 0;
    TcpSocket::Result sent;
    try {
        // No time: a send of what the connection's buffer takes now.
        sent = m_pSocket->write(bytes, std::chrono::milliseconds(0));
    } catch (const std::system_error&) {
        NoteDropLocked(DropWhy::Failed, 0);
        return 0;
    }
    if (!sent.ok() && sent.status != TcpSocket::Status::TimedOut) NoteDropLocked(DropWhy::Failed, 0);
    return sent.bytes;
}

void CPeerWriter::WriteWaitingDirectLocked() {
    while (!m_Pending.empty() && m_DropNoted == DropWhy::None) {
        std::vector<std::uint8_t>& front = m_Pending.front();
        const std::size_t went = WriteDirectLocked(front);
        m_nPending -= went;
        if (went < front.size()) {
            front.erase(front.begin(), front.begin() + static_cast<std::ptrdiff_t>(went));
            return;
        }
        m_Spare = std::move(front);
        m_Spare.clear();
        m_Pending.pop_front();
    }
}

void CPeerWriter::AppendLocked(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        if (m_Pending.empty() || m_Pending.back().size() == kPieceBytes) {
            m_Pending.emplace_back(std::move(m_Spare));
            m_Spare = {};
            m_Pending.back().clear();
            m_Pending.back().reserve(kPieceBytes);
        }
        std::vector<std::uint8_t>& last = m_Pending.back();
        const std::size_t taken = std::min(bytes.size(), kPieceBytes - last.size());
        last.insert(last.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
        bytes = bytes.subspan(taken);
        m_nPending += taken;
    }
}

void CPeerWriter::NoteDropLocked(DropWhy why, std::size_t waiting) {
    if (m_DropNoted != DropWhy::None) return;
    m_DropNoted = why;
    m_nDropWaiting = waiting;
    // Posts are refused from here on; the writer's thread gives up what waits.
    m_bDropped = true;
    m_Posted.notify_all();
    m_Drained.notify_all();
}

bool CPeerWriter::Post(std::span<const std::uint8_t> bytes, bool wake) {
    std::lock_guard lock(m_Mutex);
    if (m_bDropped || m_bStop) return false;
    if (bytes.empty()) return true;
    // Settings changes of this program not yet in the file go there first, on the writer's thread.
    const bool settingsFirst = platform::RegistryStore::anyUncommitted();
    // The writer at rest: what the peer takes now goes at once, after anything posted without a
    // wake-up, and the writer thread is not woken for it.
    if (wake && !m_bBusy && !settingsFirst && !m_bSettingsFirst) {
        WriteWaitingDirectLocked();
        if (m_Pending.empty() && !m_bDropped) bytes = bytes.subspan(WriteDirectLocked(bytes));
        if (m_bDropped) return false;
        if (bytes.empty()) {
            m_Drained.notify_all();
            return true;
        }
    }
    if (m_nPending + m_nWriting + bytes.size() > m_nQueueLimit) {
        NoteDropLocked(DropWhy::Overflow, m_nPending + m_nWriting);
        // A channel's write waits for the reader without slices: the session's end, which only
        // sets the channel's state and never waits, ends that wait. The log is still the writer's.
        if (m_pChannel != nullptr) m_pChannel->CloseSession(m_nSession);
        return false;
    }
    AppendLocked(bytes);
    m_bSettingsFirst = m_bSettingsFirst || settingsFirst;
    // A busy writer goes on to these bytes by itself.
    if ((wake || settingsFirst) && !m_bBusy) m_Posted.notify_one();
    return true;
}

void CPeerWriter::Wake() {
    std::lock_guard lock(m_Mutex);
    if (m_Pending.empty() || m_bDropped || m_bStop) return;
    // The writer thread takes the queue on by itself while it is busy.
    if (m_bBusy) return;
    if (m_bSettingsFirst) {
        m_Posted.notify_one();
        return;
    }
    WriteWaitingDirectLocked();
    if (!m_Pending.empty() || m_DropNoted != DropWhy::None) m_Posted.notify_one();
    else m_Drained.notify_all();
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
    std::vector<std::uint8_t> piece;
    for (;;) {
        {
            std::unique_lock lock(m_Mutex);
            m_nWriting = 0;
            if (!piece.empty()) {
                piece.clear();
                if (m_Spare.capacity() == 0) m_Spare = std::move(piece);
                piece = {};
            }
            if (m_Pending.empty()) {
                m_bBusy = false;
                m_Drained.notify_all();
            }
            m_Posted.wait(lock, [&] { return m_bStop || m_DropNoted != DropWhy::None || !m_Pending.empty(); });
            if (m_bStop) return;
            if (m_DropNoted != DropWhy::None) {
                // Noted by a poster: given up, told and ended here, off the poster's thread.
                Blocks given;
                given.swap(m_Pending);
                m_nPending = 0;
                const DropWhy why = m_DropNoted;
                const std::size_t waiting = m_nDropWaiting;
                lock.unlock();
                given.clear();
                if (why == DropWhy::Overflow)
                    LogDrop(std::to_string(waiting) + " bytes wait for the peer, which reads nothing");
                else DebugPrint("%s: write failed, the connection is over\n", m_strName);
                EndConnection();
                return;
            }
            if (m_bSettingsFirst) {
                // Covers every change made before these bytes were posted; a post meanwhile that
                // finds changes still waiting sets the mark again.
                m_bSettingsFirst = false;
                m_bBusy = true;
                lock.unlock();
                platform::RegistryStore::flushAll(platform::RegistryStore::kFlushBound);
                lock.lock();
                if (m_bStop) return;
                if (m_DropNoted != DropWhy::None || m_Pending.empty()) continue;
            }
            // One piece at a time: what waits and what is being written stay within the limit.
            piece = std::move(m_Pending.front());
            m_Pending.pop_front();
            m_nPending -= piece.size();
            m_nWriting = piece.size();
            m_bBusy = true;
        }
        const bool written = m_pChannel != nullptr ? WriteToChannel(piece) : WriteOut(piece);
        if (written) continue;
        std::unique_lock lock(m_Mutex);
        m_nWriting = 0;
        if (m_bStop) return;
        // A drop noted while the piece waited is told at the top.
        if (m_DropNoted != DropWhy::None) {
            piece.clear();
            continue;
        }
        DropLocked();
        m_bBusy = false;
        lock.unlock();
        EndConnection();
        return;
    }
}

bool CPeerWriter::WriteToChannel(const std::vector<std::uint8_t>& piece) {
    try {
        m_pChannel->WriteInSession(m_nSession, piece.data(), static_cast<int>(piece.size()));
    } catch (const CGenericCommunicationsDeviceError& error) {
        {
            std::lock_guard lock(m_Mutex);
            if (m_bStop || m_DropNoted != DropWhy::None) return false;
        }
        // The wait for the reader's acknowledgement ran out: the peer is there and takes nothing.
        if (error.GetErrorCode() == CGenericCommunicationsDeviceError::ReadTimeout) {
            LogDrop("the peer took nothing for " + std::to_string(m_Allowed.count()) + " ms");
        } else {
            DebugPrint("%s: write failed, the session is over: %s\n", m_strName, error.what());
        }
        return false;
    }
    return true;
}

bool CPeerWriter::WriteOut(const std::vector<std::uint8_t>& piece) {
    if (!m_pSocket) return false;
    // Each piece has the whole allowed time, as each message had when the caller wrote it itself:
    // a peer reading slowly keeps its link, one that stopped does not. A drop a poster noted
    // meanwhile is carried out when the write's wait ends.
    const platform::WaitDeadline deadline(m_Allowed);
    std::span<const std::uint8_t> rest(piece);
    for (;;) {
        std::chrono::milliseconds slice = m_Allowed;  // what is left of the allowed time
        if (!deadline.isForever()) {
            const std::uint64_t now = platform::Clock::instance().uptimeMs();
            const std::uint64_t left = deadline.atMs() > now ? deadline.atMs() - now : 0;
            slice = std::min(slice, std::chrono::milliseconds(static_cast<std::int64_t>(left)));
        }
        TcpSocket::Result sent;
        try {
            sent = m_pSocket->write(rest, slice);
        } catch (const std::system_error& error) {
            DebugPrint("%s: write failed: %s\n", m_strName, error.what());
            return false;
        }
        rest = rest.subspan(sent.bytes);
        {
            std::lock_guard lock(m_Mutex);
            m_nWriting = rest.size();
            if (m_bStop || m_DropNoted != DropWhy::None) return false;
        }
        if (sent.ok()) return true;
        if (sent.status != TcpSocket::Status::TimedOut) {
            DebugPrint("%s: write failed, the connection is over\n", m_strName);
            return false;
        }
        if (!deadline.isForever() && deadline.passed()) {
            LogDrop("the peer took nothing for " + std::to_string(m_Allowed.count()) + " ms");
            return false;
        }
    }
}

}  // namespace korvane
