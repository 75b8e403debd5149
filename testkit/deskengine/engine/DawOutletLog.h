#pragma once
// The DAW bridges as the parts that send to them meet them (DawBridgeOutlet): keeps every packet
// sent and counts the bridge program's restarts with the type each started; it is always open.
// A test may hold the restarts' kills, as a bridge
// that ignores them holds them: the restart then waits until the test lets go. Thread-safe (the
// restarts come on the DAW bridge link's own thread).

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "deskengine/links/DawBridgeOutlet.h"

namespace korvane::testkit {

class DawOutletLog final : public DawBridgeOutlet {
public:
    using Packet = std::vector<std::uint8_t>;

    bool IsOpen() const override;
    bool SendPacket(std::span<const std::uint8_t> packet) override;
    void RestartBridgeProgram(std::int32_t dawType) override;

    std::vector<Packet> Packets() const;
    // The packets sent since the last call.
    std::vector<Packet> TakePackets();
    void HoldKills(bool hold);
    int Restarts() const;
    // The type the last restart started, -1 before any.
    std::int32_t RestartedType() const;

private:
    mutable std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::vector<Packet> m_Packets;
    bool m_bKillsHeld = false;
    int m_nRestarts = 0;
    std::int32_t m_nRestartedType = -1;
};

}  // namespace korvane::testkit
