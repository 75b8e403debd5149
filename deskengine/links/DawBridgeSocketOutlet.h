#pragma once
// The engine's way out to the DAW bridges: the packets go on the DAW bridge server's socket,
// which the engine opens as it starts and which outlives the outlet, and the bridge program is
// restarted through the companion programs, as the start-up starts it.
//
// SendPacket runs on the "MainAss" thread, RestartBridgeProgram on the link's "DawRestart" one.

#include "deskengine/links/DawBridgeOutlet.h"

namespace korvane {

class CSocketComms;

class CDawBridgeSocketOutlet final : public DawBridgeOutlet {
public:
    // socket: the DAW bridge server's socket, null when the engine has none.
    explicit CDawBridgeSocketOutlet(CSocketComms* socket) : m_pSocket(socket) {}

    bool IsOpen() const override;
    bool SendPacket(std::span<const std::uint8_t> packet) override;
    void RestartBridgeProgram(std::int32_t dawType) override;

private:
    CSocketComms* m_pSocket;
};

}  // namespace korvane
