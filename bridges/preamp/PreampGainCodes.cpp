/*
 * Converts gain between console steps and DAW codes by table lookup, checking the index against
 * the table's size first.
 */
#include "bridges/preamp/PreampGainCodes.h"

#include <array>

namespace korvane {

namespace {
// The nearest whole code to step x 5 / 3.
constexpr std::array<std::uint8_t, PreampGainCodes::kMaxStep + 1> kCodeForStep{0,  2,  3,  5,  7,  8,  10, 12,
                                                                               13, 15, 17, 18, 20, 22, 23};
// Every step survives the trip to a code and back, but not every code does: code 4 gives step 3,
// which gives code 5.
constexpr std::array<std::uint8_t, PreampGainCodes::kMaxCode + 1> kStepForCode{
    0, 0, 1, 2, 3, 3, 4, 4, 5, 6, 6, 7, 7, 8, 9, 9, 10, 10, 11, 12, 12, 13, 13, 14};
}  // namespace

std::uint8_t PreampGainCodes::CodeForStep(std::uint8_t step) {
    return step < kCodeForStep.size() ? kCodeForStep[step] : 0;
}

std::uint8_t PreampGainCodes::StepForCode(std::uint8_t code) {
    return code < kStepForCode.size() ? kStepForCode[code] : 0;
}

}  // namespace korvane
