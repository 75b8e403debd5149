/*
 * Hands packets from one thread to another under a mutex, with an atomic copy of the count that is
 * renewed at each change of the list.
 */
#include "common/wire/PacketQueue.h"

#include <stdexcept>

namespace korvane {

void CPacketQueue::AddTail(std::unique_ptr<CDataPacket> packet) {
    if (!packet) throw std::invalid_argument("no packet to queue");
    std::lock_guard lock(m_Mutex);
    m_List.push_back(std::move(packet));
    m_nCount.store(static_cast<int>(m_List.size()), std::memory_order_release);
}

std::unique_ptr<CDataPacket> CPacketQueue::RemoveHead() {
    std::unique_ptr<CDataPacket> packet;
    {
        std::lock_guard lock(m_Mutex);
        if (m_List.empty()) return nullptr;
        packet = std::move(m_List.front());
        m_List.pop_front();
        m_nCount.store(static_cast<int>(m_List.size()), std::memory_order_release);
    }
    // After the lock is released, so that a woken waiter need not block again on a mutex still
    // held here.
    m_Room.notify_all();
    return packet;
}

bool CPacketQueue::WaitForRoom(int maxWaiting, const std::atomic<bool>& stop) {
    std::unique_lock lock(m_Mutex);
    // The condition is tested before sleeping and after each wake, so a spurious wake changes
    // nothing. With maxWaiting 0 it waits for an empty list.
    m_Room.wait(lock, [&] { return stop.load() || static_cast<int>(m_List.size()) <= maxWaiting; });
    return !stop.load();
}

void CPacketQueue::WakeWaiters() {
    // Taking the lock orders the wake after a waiter's look at stop: none can miss it.
    { std::lock_guard lock(m_Mutex); }
    m_Room.notify_all();
}

}  // namespace korvane
