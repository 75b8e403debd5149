#pragma once
// The two fader laws of a Mackie Control surface. Console levels are dB x 80 (0 dB = 0); a DAW
// fader position is the pitch-bend pair (lsb, msb), each 0-127, counted in radix 127 by the law
// towards the DAW. 0 dB is (lsb 25, msb 97) both ways.

#include <cstdint>

namespace korvane {

struct McuFaderPosition {
    std::uint8_t msb = 0;
    std::uint8_t lsb = 0;
    bool operator==(const McuFaderPosition&) const = default;
};

// Console to DAW: -71.1 dB or lower is (0, 0), above +10 dB (127, 123); between, a straight line
// between the table's points.
McuFaderPosition ConsoleLevelToPitchBend(std::int16_t level);
// DAW to console.
std::int16_t PitchBendToConsoleLevel(std::uint8_t lsb, std::uint8_t msb);

}  // namespace korvane
