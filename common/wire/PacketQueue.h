#pragma once
// The packets a link has received and its owner has not yet taken, oldest first. The link's
// receive thread appends; the owner's thread takes. A receiver that must not run too far
// ahead of its owner waits for room, and each take wakes it: no polling.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "common/wire/DataPacket.h"

namespace korvane {

class CPacketQueue {
public:
    CPacketQueue() = default;
    ~CPacketQueue() = default;  // packets still waiting go with the queue
    CPacketQueue(const CPacketQueue&) = delete;
    CPacketQueue& operator=(const CPacketQueue&) = delete;

    // The packets waiting now, without taking the queue's lock (the engine's loop asks every
    // link's queue on each pass).
    int GetCount() const { return m_nCount.load(std::memory_order_acquire); }
    // A null packet throws std::invalid_argument.
    void AddTail(std::unique_ptr<CDataPacket> packet);
    // The oldest packet, or nullptr when none waits.
    std::unique_ptr<CDataPacket> RemoveHead();

    // Blocks until at most maxWaiting packets wait (true) or stop is set (false). Whoever sets
    // stop calls WakeWaiters afterwards.
    bool WaitForRoom(int maxWaiting, const std::atomic<bool>& stop);
    void WakeWaiters();

private:
    mutable std::mutex m_Mutex;
    std::condition_variable m_Room;
    std::deque<std::unique_ptr<CDataPacket>> m_List;
    // m_List's size, written under the lock.
    std::atomic<int> m_nCount{0};
};

}  // namespace korvane
