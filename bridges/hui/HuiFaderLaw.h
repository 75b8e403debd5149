#pragma once
// The two fader laws of a HUI surface. The console speaks of a fader as a level in 1/80 dB
// (0 = 0 dB, 800 = +10 dB, -8160 = the bottom); HUI carries a 14-bit position as a high and a
// low 7-bit part. The two directions are separate piecewise-linear tables and are not exact
// inverses: a level sent to the DAW and echoed back can read a little differently.

#include <cstdint>

namespace korvane {

// The level of a DAW position (high 0-127, low 0-127).
std::int16_t FaderLevelFromPosition(int high, int low);

// The position of a console level. Levels below the bottom give the bottom; levels above
// +909/80 dB, which the table would put past the top, give the top position (127, 96), so
// neither part is ever more than 127. low is always 0, 32, 64 or 96.
void HuiFaderFromLevel(int level, int& high, int& low);

}  // namespace korvane
