/*
 * Carries network MIDI between the multicast group and a bridge port. Open builds the socket and
 * starts ReceiveThread, which passes other senders' datagrams to OnDatagram; that applies one of
 * three readings and queues records under m_ReceiveLock until TakeRecords collects them. Send can
 * run on the receive thread as well as on callers' threads, so m_SendLock serialises it, also
 * against the release in Close.
 */
#include "bridges/core/MulticastSocket.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "common/base/DebugPrint.h"
#include "common/base/FastSingleLock.h"
#include "platform/process/Thread.h"

namespace korvane {

CMulticastSocket::CMulticastSocket() = default;

CMulticastSocket::~CMulticastSocket() { Close(); }

bool CMulticastSocket::Open(int udpPort) {
    // An earlier receive thread has to be joined before m_Thread is assigned again, since
    // assigning over a joinable std::thread terminates the program.
    Close();
    m_nReceiveError = kNoError;
    m_strReceiveError.clear();
    m_nSendError = kNoError;
    m_strSendError.clear();
    try {
        // If the constructor throws, m_pSocket stays null: no thread is started and Send returns
        // false.
        m_pSocket = std::make_unique<platform::UdpMulticastSocket>(
            udpPort, platform::UdpMulticastSocket::configuredInterface(), NetMidiDatagram::kGroup);
    } catch (const platform::UdpMulticastSocket::SetupError& error) {
        // Each failure keeps its own text: nothing here is shared with another socket or thread.
        if (error.stage() == platform::UdpMulticastSocket::SetupError::Stage::Send) {
            m_nSendError = error.code().value();
            m_strSendError = error.what();
        } else {
            m_nReceiveError = error.code().value();
            m_strReceiveError = error.what();
        }
        return false;
    } catch (const std::exception& error) {
        m_nReceiveError = EINVAL;
        m_strReceiveError = error.what();
        return false;
    }
    // Close leaves the flag true, so it is cleared before the new thread can test it.
    m_bStop = false;
    m_Thread = std::thread([this] { ReceiveThread(); });
    return true;
}

void CMulticastSocket::Close() {
    if (!m_pSocket) return;
    // The flag and the abort come first so that the join can finish. The join comes before the
    // send lock because the receive thread may itself be waiting for that lock in Send, and before
    // the reset because that thread uses m_pSocket without a lock.
    m_bStop = true;
    m_pSocket->abort();
    if (m_Thread.joinable()) m_Thread.join();
    // A sender on another thread finds the socket either whole or gone.
    CFastSingleLock lock(m_SendLock);
    m_pSocket->close();
    m_pSocket.reset();
}

bool CMulticastSocket::IsOpen() const { return m_pSocket && m_pSocket->isOpen(); }

bool CMulticastSocket::Send(std::span<const std::uint8_t> bytes) {
    CFastSingleLock lock(m_SendLock);
    if (!m_pSocket) return false;
    if (m_pSocket->send(bytes)) return true;
    const std::uint64_t dropped = ++m_nSendsDropped;
    // True only for powers of two: 4 & 3 is 0 and is traced, 6 & 5 is 4 and is not.
    if ((dropped & (dropped - 1)) == 0)
        DebugPrint("Multicast send on port %d: a datagram could not go now and is dropped (%llu so far)\n",
                   m_pSocket->sendAddress().port(), static_cast<unsigned long long>(dropped));
    return false;
}

std::vector<ByteArray> CMulticastSocket::TakeRecords() {
    CFastSingleLock lock(m_ReceiveLock);
    std::vector<ByteArray> records;
    // The swap leaves an empty queue and keeps the lock hold short, however many records wait.
    records.swap(m_ReceiveQueue);
    return records;
}

std::string CMulticastSocket::GetLastSender() const {
    std::lock_guard lock(m_SenderMutex);
    return m_strLastSender;
}

void CMulticastSocket::QueueRecordLocked(const ByteArray& message) {
    // Anyone on the group can send: past the bound a message is dropped, never kept.
    if (!m_ReceiveOverflow.Admit(m_ReceiveQueue.size())) return;
    ByteArray record;
    // The message 90 00 7F becomes the record 03 90 00 7F.
    record.u8(static_cast<std::uint8_t>(message.size())).bytes(message);
    m_ReceiveQueue.push_back(std::move(record));
    m_DataReady.set();
}

void CMulticastSocket::OnDatagram(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    // No datagram is read beyond the longest one a surface takes.
    if (bytes.size() > NetMidiDatagram::kMaxBytes) bytes = bytes.first(NetMidiDatagram::kMaxBytes);
    // A receive rule takes precedence: with one set, neither the dialect nor the HUI split sees
    // the datagram.
    if (m_pReceiveRule != nullptr) {
        // One datagram is queued whole under one hold of the lock.
        CFastSingleLock lock(m_ReceiveLock);
        std::vector<ByteArray> messages;
        m_pReceiveRule->Split(bytes, messages);
        for (const ByteArray& message : messages) QueueRecordLocked(message);
        return;
    }
    const NetMidiDatagram::Split split = NetMidiDatagram::Parse(bytes);
    if (m_pDialect != nullptr) {
        // Replies are collected under the receive lock but sent after its release, so the reader
        // does not wait on the network.
        std::vector<ByteArray> replies;
        {
            CFastSingleLock lock(m_ReceiveLock);
            for (const ByteArray& message : split.messages) {
                ByteArray reply;
                if (m_pDialect->Route(message, reply)) QueueRecordLocked(message);
                if (!reply.empty()) replies.push_back(std::move(reply));
            }
        }
        for (const ByteArray& reply : replies) Send(reply);
        return;
    }
    CFastSingleLock lock(m_ReceiveLock);
    for (const ByteArray& message : split.messages) QueueRecordLocked(message);
    // Each ping gets its own answer, sent with the receive lock still held. Code that holds the
    // send lock must therefore never wait for the receive lock, or the two threads could deadlock.
    for (int i = 0; i < split.pings; ++i) {
        m_nPingCount.fetch_add(1);
        Send(NetMidiDatagram::kPingAnswer);
    }
}

void CMulticastSocket::ReceiveThread() {
    platform::Thread::setCurrentName("NetMidiRx");
    while (!m_bStop) {
        // Close aborts the wait; nothing else ends it.
        auto result = m_pSocket->receive(platform::UdpMulticastSocket::kForever);
        if (result.status == platform::UdpMulticastSocket::ReceiveStatus::TimedOut) continue;
        if (result.status != platform::UdpMulticastSocket::ReceiveStatus::Received) break;
        // Skipped before the sender is noted, so GetLastSender never reports this socket.
        if (result.datagram.fromSelf) {
            m_nOwnDropped.fetch_add(1);
            continue;
        }
        {
            std::lock_guard lock(m_SenderMutex);
            m_strLastSender = result.datagram.source.toString();
        }
        OnDatagram(result.datagram.bytes);
    }
}

}  // namespace korvane
