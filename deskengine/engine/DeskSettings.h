#pragma once
// What the desk reset reads and finds, and what MixEngine's generic commands and DeskScreen
// switch: the operator settings that shape the desk, and what the panels were told.

#include <array>
#include <cstdint>

namespace korvane {

struct DeskSettings {
    bool eqAccel = false;
    bool dynAccel = false;
    bool showPluginChannel = true;
    bool directFaderMdac = false;
    // Each bank's options (EQ, dynamics, card) as sent to its Channel/BP panel.
    std::array<std::uint8_t, 8> bankOptions{};
    // Per bank, the channels whose eight-track routing is enabled, as the Channel/BP panels' routing
    // replies report it: the generic replies write it, the reverb/aux link and the automation keys
    // read it.
    std::array<std::uint8_t, 8> eightTrackEnable{};
    // The buckets with an AES/FireWire card, two bits a bucket.
    std::uint32_t cardBits = 0;
};

}  // namespace korvane
