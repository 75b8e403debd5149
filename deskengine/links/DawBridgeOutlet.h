#pragma once
// Everything the engine sends to the DAW bridges (HuiLink, LogicLink, NuendoLink): the packets on
// the DAW bridge socket (5500) and the restart of the bridge program. The DAW keys that build the
// packets and the DAW bridge link that restarts the bridge are given it when they are made; the
// engine's is CDawBridgeSocketOutlet, tests give testkit's DawOutletLog.

#include <cstdint>
#include <span>

namespace korvane {

class DawBridgeOutlet {
public:
    virtual ~DawBridgeOutlet() = default;

    // Whether the bridge server's socket is open (a bridge may still be unconnected).
    virtual bool IsOpen() const = 0;
    // One packet to the bridge; false without a bridge to take it.
    virtual bool SendPacket(std::span<const std::uint8_t> packet) = 0;
    // Ends every DAW bridge program and starts the one of dawType, waiting for the programs ended
    // to be gone. Called on the DAW bridge link's restart thread, never on the loop's: it touches
    // nothing of the engine.
    virtual void RestartBridgeProgram(std::int32_t dawType) = 0;
};

}  // namespace korvane
