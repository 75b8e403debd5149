/*
 * Logs packets and restarts under one mutex, and can park a restart inside RestartBridgeProgram
 * until HoldKills(false) wakes it.
 */
#include "testkit/deskengine/engine/DawOutletLog.h"

#include <utility>

namespace korvane::testkit {

bool DawOutletLog::IsOpen() const { return true; }

bool DawOutletLog::SendPacket(std::span<const std::uint8_t> packet) {
    std::lock_guard lock(m_Lock);
    m_Packets.emplace_back(packet.begin(), packet.end());
    return true;
}

void DawOutletLog::RestartBridgeProgram(std::int32_t dawType) {
    std::unique_lock lock(m_Lock);
    ++m_nRestarts;
    m_nRestartedType = dawType;
    m_Changed.notify_all();
    // The restart is counted before this wait, so a test can see it while it is still held.
    // Waiting gives up the lock, which lets packets and HoldKills through meanwhile.
    m_Changed.wait(lock, [&] { return !m_bKillsHeld; });
}

std::vector<DawOutletLog::Packet> DawOutletLog::Packets() const {
    std::lock_guard lock(m_Lock);
    return m_Packets;
}

std::vector<DawOutletLog::Packet> DawOutletLog::TakePackets() {
    std::lock_guard lock(m_Lock);
    return std::exchange(m_Packets, {});
}

void DawOutletLog::HoldKills(bool hold) {
    std::lock_guard lock(m_Lock);
    m_bKillsHeld = hold;
    m_Changed.notify_all();
}

int DawOutletLog::Restarts() const {
    std::lock_guard lock(m_Lock);
    return m_nRestarts;
}

std::int32_t DawOutletLog::RestartedType() const {
    std::lock_guard lock(m_Lock);
    return m_nRestartedType;
}

}  // namespace korvane::testkit
