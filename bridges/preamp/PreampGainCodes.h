#pragma once
// The two readings of a preamplifier's gain: the console's gain step (0-14) and the DAW's gain
// code (0-23, about five codes for every three steps). Both directions are tables; a value
// outside its table reads as 0.

#include <cstdint>

namespace korvane {

class PreampGainCodes {
public:
    static constexpr std::uint8_t kMaxStep = 14;
    static constexpr std::uint8_t kMaxCode = 23;

    static std::uint8_t CodeForStep(std::uint8_t step);
    static std::uint8_t StepForCode(std::uint8_t code);
};

}  // namespace korvane
