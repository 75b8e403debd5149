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
    std::map<int, std::vector<std::uint8_t>> monitorCommands;  // 0x0E: command -> its last data
    // Per strip of the panel (0-7), the last entry of each multi-strip update:
    std::map<int, std::vector<std::uint8_t>> routing;          // 0x0F: 2 bytes on a Meters panel, else 4
    std::map<int, std::vector<std::uint8_t>> masterFunctions;  // 0x10: 2 bytes
    std::map<int, std::vector<std::uint8_t>> eq;               // 0x12: 7 bytes, 12 on an EQ 4 Band panel
    std::map<int, std::vector<std::uint8_t>> dynamics;         // 0x1B: 10 bytes
    std::array<int, 8> smallFaders{-1, -1, -1, -1, -1, -1, -1, -1};  // 0x02 of kind 0 or 1 on a Channel/BP panel
    // 0x0D command 32 on a Meters panel ([strip bits][8 levels][8 levels of the second meters]):
    // each strip's last level, -1 none.
    std::array<int, 8> meters{-1, -1, -1, -1, -1, -1, -1, -1};
    // The panel's snapshot memory (0x17): (channel, part) -> the part's data. A Channel/BP panel
    // holds channels 0-7, a Rev/Aux panel 0-3, both parts 0 (states) and 1 (pots); the Monitor
    // panel channel 255 with parts 0-4.
    std::map<std::pair<int, int>, std::vector<std::uint8_t>> snapshot;
};

}  // namespace korvane::testkit
