#pragma once
// The front panel's read-out of a fader: a position (0 bottom to 4095 top) as a level in 1/80 dB
// by the fader's law (-8192 off, 0 at 0 dB, 800 at +10 dB), and that level as "%ddB".

#include <cstdint>
#include <string>

namespace korvane {

std::int32_t FaderPositionToLevel(std::int32_t position);
// The level in whole dB, truncated toward zero.
std::string FaderLevelText(std::int32_t level);

}  // namespace korvane
