/*
 * Messages sit in a ring of fixed slots under one mutex, added at the tail by the two write paths
 * and taken from the head by Read. Both write paths check the whole block before they take the
 * lock, then copy it in message by message through Push. They differ when the ring is full: one
 * counts a drop, the other sleeps until Read frees a slot. Running totals of messages queued and
 * taken tell a waiting writer when its own have gone. Close and Abort only set flags and wake the
 * sleepers; the waiting messages stay in their slots.
 */
#include "deskengine/panellink/ToConsoleQueue.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "deskengine/base/EngineLog.h"

namespace korvane {

namespace {
using Error = CGenericCommunicationsDeviceError;
}  // namespace

// All slots are allocated here, so queueing a message later is only a copy into memory that
// exists.
CToConsoleQueue::CToConsoleQueue(std::string_view name) : m_Slots(static_cast<std::size_t>(kSlots)) {
    m_strName = name;
    m_bOpen = true;
}

int CToConsoleQueue::GetCount() const {
    std::lock_guard lock(m_Mutex);
    return m_nCount;
}

void CToConsoleQueue::ReportDrops() {
    // Loaded once, so drops counted while the line is being logged fall to the next report. With 5
    // reported and 12 dropped, the log says 7 (12 in all).
    const std::uint64_t dropped = m_nDropped.load();
    if (dropped == m_nDropsReported) return;
    LogMessage(fmt::format("The queue to the console was full: {} messages for the panels were dropped ({} in all)",
                           dropped - m_nDropsReported, dropped));
    m_nDropsReported = dropped;
}

std::size_t CToConsoleQueue::CheckedLength(const void* data, int length) {
    if (length < 0) throw CGenericCommunicationsDeviceError(Error::WrongSizedData);
    if (length == 0 || data == nullptr) return 0;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const auto total = static_cast<std::size_t>(length);
    // Checked whole first: a bad block queues nothing.
    for (std::size_t at = 0; at < total; at += std::size_t{bytes[at]} + 1) {
        // For the 5 bytes {2, a, b, 3, c} the second message starts at 3 and would end at 7, so
        // the block is refused.
        if (bytes[at] > ConsoleMessage::kMaxLength || at + 1 + bytes[at] > total)
            throw CGenericCommunicationsDeviceError(Error::WrongSizedData);
    }
    return total;
}

void CToConsoleQueue::ThrowIfEnded() {
    if (m_bClosed) ThrowError(Error::GenericLinkError);
    if (m_bAborted) ThrowError(Error::LinkReadAborted);
}

void CToConsoleQueue::Push(const std::uint8_t* message, std::size_t size) {
    // The tail wraps round: head 4095 with 3 waiting gives slot 4098 % 4096 = 2.
    std::memcpy(m_Slots[static_cast<std::size_t>((m_nHead + m_nCount) % kSlots)].data(), message, size);
    ++m_nCount;
    ++m_nQueuedTotal;
    m_nBytes += size;
    if (m_bReaderWaiting) {
        // Cleared here so that a block of several messages notifies the sleeping reader once, not
        // once per message.
        m_bReaderWaiting = false;
        m_Arrived.notify_one();
    }
}

void CToConsoleQueue::Write(const void* data, int length) {
    const std::size_t total = CheckedLength(data, length);
    if (total == 0) {
        if (!IsOpen()) ThrowError(Error::GenericLinkError);
        return;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::uint64_t dropped = 0;
    {
        std::lock_guard lock(m_Mutex);
        ThrowIfEnded();
        for (std::size_t at = 0; at < total; at += std::size_t{bytes[at]} + 1) {
            // The lock is held for the whole block, so no slot frees up meanwhile: with 4094
            // waiting, a block of 5 queues two and drops three.
            if (m_nCount == kSlots) {
                ++dropped;
                continue;
            }
            Push(bytes + at, std::size_t{bytes[at]} + 1);
        }
    }
    if (dropped > 0) m_nDropped += dropped;
}

void CToConsoleQueue::WriteTaken(const void* data, int length) {
    const std::size_t total = CheckedLength(data, length);
    if (total == 0) {
        if (!IsOpen()) ThrowError(Error::GenericLinkError);
        return;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::unique_lock lock(m_Mutex);
    ++m_nTakenWaiters;
    // Lowers the waiter count on a throw too, and before the lock is released, as it is declared
    // after the lock.
    struct Leave {
        int& waiters;
        ~Leave() { --waiters; }
    } leave{m_nTakenWaiters};
    for (std::size_t at = 0; at < total; at += std::size_t{bytes[at]} + 1) {
        m_Taken.wait(lock, [&] { return m_nCount < kSlots || m_bClosed || m_bAborted; });
        ThrowIfEnded();
        Push(bytes + at, std::size_t{bytes[at]} + 1);
    }
    // Read under the same lock as the last Push, so this is the number of this call's last
    // message; messages queued later by others do not lengthen the wait.
    const std::uint64_t last = m_nQueuedTotal;
    m_Taken.wait(lock, [&] { return m_nTakenTotal >= last || m_bClosed || m_bAborted; });
    // If the last message was taken, the write succeeded, even when the queue has been closed or
    // aborted since.
    if (m_nTakenTotal < last) ThrowIfEnded();
}

void CToConsoleQueue::Read(void* buffer, std::uint32_t length, std::uint32_t& got) {
    std::unique_lock lock(m_Mutex);
    got = 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (got < length) {
        if (m_bClosed) ThrowError(Error::GenericLinkError);
        if (m_nCount == 0) {
            if (m_bAborted) ThrowError(Error::LinkReadAborted);
            m_bReaderWaiting = true;
            m_Arrived.wait(lock, [&] { return m_nCount > 0 || m_bClosed || m_bAborted; });
            m_bReaderWaiting = false;
            continue;
        }
        const auto& slot = m_Slots[static_cast<std::size_t>(m_nHead)];
        const std::size_t size = std::size_t{slot[0]} + 1;
        const std::size_t piece = std::min<std::size_t>(length - got, size - m_nReadPosition);
        std::memcpy(out + got, slot.data() + m_nReadPosition, piece);
        // The position outlasts the call, so a message may be read in pieces; its slot stays
        // occupied until the last byte is taken.
        m_nReadPosition += piece;
        m_nBytes -= piece;
        got += static_cast<std::uint32_t>(piece);
        if (m_nReadPosition == size) {
            m_nHead = (m_nHead + 1) % kSlots;
            --m_nCount;
            ++m_nTakenTotal;
            m_nReadPosition = 0;
            // Wakes all of them, since each may wait for something different: a free slot or its
            // own message number.
            if (m_nTakenWaiters > 0) m_Taken.notify_all();
        }
    }
}

int CToConsoleQueue::BytesAvailable() {
    std::lock_guard lock(m_Mutex);
    return static_cast<int>(m_nBytes);
}

// Leaves an abort in force; a queue both closed and aborted needs ResetAbort as well.
void CToConsoleQueue::Open(int) {
    {
        std::lock_guard lock(m_Mutex);
        m_bClosed = false;
    }
    m_bOpen = true;
}

void CToConsoleQueue::Close() {
    {
        std::lock_guard lock(m_Mutex);
        // Set under the lock so that a thread about to sleep cannot miss the notification that
        // follows.
        m_bClosed = true;
        m_bOpen = false;
    }
    m_Arrived.notify_all();
    m_Taken.notify_all();
}

bool CToConsoleQueue::Abort() {
    {
        std::lock_guard lock(m_Mutex);
        m_bAborted = true;
    }
    m_Arrived.notify_all();
    m_Taken.notify_all();
    return CGenericCommunicationsDevice::Abort();
}

bool CToConsoleQueue::ResetAbort() {
    {
        std::lock_guard lock(m_Mutex);
        m_bAborted = false;
    }
    return CGenericCommunicationsDevice::ResetAbort();
}

}  // namespace korvane
