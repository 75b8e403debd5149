#pragma once
// What the console link of a preamplifier bridge hands each packet from DeskEngine to: the
// four bytes [unit][...] of a packet for unit 0-15. PreampLink's serial link queues it as a
// command for the unit, PreampHuiLink's port as a channel's state.

#include <array>
#include <cstdint>

namespace korvane {

class CPreampPacketSink {
public:
    virtual ~CPreampPacketSink() = default;
    // Called on the console link's dispatch thread.
    virtual void TakePreampPacket(const std::array<std::uint8_t, 4>& packet) = 0;
};

}  // namespace korvane
