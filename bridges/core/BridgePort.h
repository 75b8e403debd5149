#pragma once
// What the console link and the test panel see of one surface port of a DAW bridge: a queue of
// console events. HuiLink's port (bridges/hui/HuiPort.h) and the other bridges' ports derive
// from it; the bridge's main dialog owns them, the console link only hands events on.

#include <cstdint>

namespace korvane {

class CBridgePort {
public:
    virtual ~CBridgePort() = default;

    // Queues [port][code][value][0xFF], as if DeskEngine had sent a key event; an inactive
    // port drops it.
    virtual void PostConsoleEvent(std::uint8_t code, std::uint8_t value) = 0;
    // Queues [port][code][byte1][byte2]; an inactive port drops it. Called by the console
    // link's dispatch thread and by the test panel.
    virtual void PostConsolePacket(std::uint8_t code, std::uint8_t byte1, std::uint8_t byte2) = 0;
};

}  // namespace korvane
