#include "deskengine/panellink/FromConsoleQueue.h"

#include <algorithm>
#include <cstring>

namespace korvane {

namespace {

using Error = CGenericCommunicationsDeviceError;

// A stop set without a word to this queue (one link stopped alone) is seen within a look.
constexpr std::chrono::milliseconds kStopLook{100};

const std::atomic<bool> kNeverStop{false};

// Below the 150 that producers wait at, with a slot for each of them.
constexpr int kRoomWake = CFromConsoleQueue::kSlots / 2;

}  // namespace

CFromConsoleQueue::CFromConsoleQueue(std::string_view name) {
    m_strName = name;
    m_bOpen = true;
}

int CFromConsoleQueue::GetCount() const {
    std::lock_guard lock(m_Mutex);
    return m_nCount;
}

bool CFromConsoleQueue::Push(const std::uint8_t* message, int length, int maxWaiting, const std::atomic<bool>& stop) {
    bool wasEmpty = false;
    {
        std::unique_lock lock(m_Mutex);
        const int limit = maxWaiting >= 0 ? std::min(maxWaiting, kSlots - 1) : kSlots - 1;
        if (m_nCount > limit && !Ended() && !stop) {
            ++m_nRoomWaiters;
            while (!m_Room.wait_for(lock, kStopLook, [&] { return m_nCount <= limit || Ended() || stop.load(); })) {
            }
            --m_nRoomWaiters;
        }
        if (Ended() || stop) return false;
        auto& slot = m_Slots[static_cast<std::size_t>((m_nHead + m_nCount) % kSlots)];
        const auto size =
            static_cast<std::size_t>(std::clamp<int>(length, 0, static_cast<int>(ConsoleMessage::kMaxLength)));
        slot[0] = static_cast<std::uint8_t>(size);
        if (size > 0) std::memcpy(slot.data() + 1, message, size);
        wasEmpty = m_nCount == 0;
        ++m_nCount;
        m_nBytes += size + 1;
        if (m_bConsumerWaiting) {
            m_bConsumerWaiting = false;
            m_Arrived.notify_one();
        }
    }
    // A reader that may sleep has seen the queue empty; while messages wait it looks again
    // before it sleeps.
    if (wasEmpty) SignalArrival();
    return true;
}

void CFromConsoleQueue::PopHead() {
    m_nHead = (m_nHead + 1) % kSlots;
    --m_nCount;
    m_nReadPosition = 0;
}

std::size_t CFromConsoleQueue::Take(std::span<std::uint8_t> block, bool one, std::chrono::milliseconds wait) {
    std::unique_lock lock(m_Mutex);
    if (m_nCount == 0 && !Ended()) {
        m_bConsumerWaiting = true;
        m_Arrived.wait_for(lock, wait, [&] { return m_nCount > 0 || Ended(); });
        m_bConsumerWaiting = false;
    }
    if (Ended()) return 0;
    return MoveOut(block, one ? 1 : kSlots, nullptr);
}

std::size_t CFromConsoleQueue::TakeWaiting(std::span<std::uint8_t> block, int maxMessages, EndsTake ends) {
    std::lock_guard lock(m_Mutex);
    if (m_bClosed) return 0;
    return MoveOut(block, maxMessages, ends);
}

std::size_t CFromConsoleQueue::MoveOut(std::span<std::uint8_t> block, int maxMessages, EndsTake ends) {
    std::size_t used = 0;
    for (int taken = 0; taken < maxMessages && m_nCount > 0; ++taken) {
        const auto& slot = m_Slots[static_cast<std::size_t>(m_nHead)];
        // A head that a read has begun is handed out from where the read stopped.
        const std::size_t size = std::size_t{slot[0]} + 1 - m_nReadPosition;
        if (used + size > block.size()) break;
        std::memcpy(block.data() + used, slot.data() + m_nReadPosition, size);
        used += size;
        m_nBytes -= size;
        PopHead();
        if (ends != nullptr && ends({slot.data() + 1, slot[0]})) break;
    }
    // As after a read: one wake for many messages, once there is room for every waiting producer.
    if (used > 0 && m_nRoomWaiters > 0 && m_nCount <= kRoomWake) m_Room.notify_all();
    return used;
}

void CFromConsoleQueue::Open(int) {
    {
        std::lock_guard lock(m_Mutex);
        m_bClosed = false;
    }
    m_bOpen = true;
}

void CFromConsoleQueue::Close() {
    {
        std::lock_guard lock(m_Mutex);
        m_bClosed = true;
        m_bOpen = false;
    }
    m_Room.notify_all();
    m_Arrived.notify_all();
}

bool CFromConsoleQueue::Abort() {
    {
        std::lock_guard lock(m_Mutex);
        m_bAborted = true;
    }
    m_Room.notify_all();
    m_Arrived.notify_all();
    return CGenericCommunicationsDevice::Abort();
}

bool CFromConsoleQueue::ResetAbort() {
    {
        std::lock_guard lock(m_Mutex);
        m_bAborted = false;
    }
    return CGenericCommunicationsDevice::ResetAbort();
}

void CFromConsoleQueue::Write(const void* data, int length) {
    if (!IsOpen()) ThrowError(Error::GenericLinkError);
    if (length <= 0 || data == nullptr) return;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const auto total = static_cast<std::size_t>(length);
    // Checked whole first: a bad block queues nothing.
    for (std::size_t at = 0; at < total; at += std::size_t{bytes[at]} + 1) {
        if (bytes[at] > ConsoleMessage::kMaxLength || at + 1 + bytes[at] > total) ThrowError(Error::WrongSizedData);
    }
    for (std::size_t at = 0; at < total; at += std::size_t{bytes[at]} + 1) {
        if (!Push(bytes + at + 1, bytes[at], -1, kNeverStop)) ThrowError(Error::GenericLinkError);
    }
}

void CFromConsoleQueue::Read(void* buffer, std::uint32_t length, std::uint32_t& got) {
    std::unique_lock lock(m_Mutex);
    got = 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (got < length) {
        if (m_bClosed) ThrowError(Error::GenericLinkError);
        if (m_nCount == 0) {
            if (m_bAborted) ThrowError(Error::LinkReadAborted);
            m_bConsumerWaiting = true;
            m_Arrived.wait(lock, [&] { return m_nCount > 0 || Ended(); });
            m_bConsumerWaiting = false;
            continue;
        }
        const auto& slot = m_Slots[static_cast<std::size_t>(m_nHead)];
        const std::size_t size = std::size_t{slot[0]} + 1;
        const std::size_t piece = std::min<std::size_t>(length - got, size - m_nReadPosition);
        std::memcpy(out + got, slot.data() + m_nReadPosition, piece);
        m_nReadPosition += piece;
        m_nBytes -= piece;
        got += static_cast<std::uint32_t>(piece);
        if (m_nReadPosition == size) {
            PopHead();
            // Waiting producers go on together once the reader has made room for all of them:
            // one wake for many messages, not one for each.
            if (m_nRoomWaiters > 0 && m_nCount <= kRoomWake) m_Room.notify_all();
        }
    }
}

int CFromConsoleQueue::BytesAvailable() {
    std::lock_guard lock(m_Mutex);
    return static_cast<int>(m_nBytes);
}

}  // namespace korvane
