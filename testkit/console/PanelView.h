#pragma once
// What the operator would see on one simulated panel, as the engine's messages left it: lamps,
// the display text, the motor faders' positions, the switch lamps of the button-state messages,
// the DAW mode and the last data of each generic command the panel was sent.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace korvane::testkit {

struct PanelView {
    std::map<int, int> lamps;                                  // 0x03: lamp -> state
    std::string display;                                       // 0x0B: the 32 characters, trailing zeros cut
    std::array<int, 8> faders{-1, -1, -1, -1, -1, -1, -1, -1};  // 0x02: last position per fader, -1 none
    std::map<std::pair<int, int>, int> buttonLamps;            // 0x1E: (button, strip) -> state byte
    int dawMode = -1;                                          // 0x0C: the "on" byte, -1 none
    std::map<int, std::vector<std::uint8_t>> generic;          // 0x0D: command -> its last data
    int genericCount = 0;                                      // generic commands taken in all
};

}  // namespace korvane::testkit
