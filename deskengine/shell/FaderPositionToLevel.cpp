/*
 * Turns a fader position into a level by straight lines between nine fixed points, and a level
 * into its text.
 */
#include "deskengine/shell/FaderPositionToLevel.h"

#include <array>
#include <utility>

namespace korvane {

namespace {

// Pairs of position and level; positions must rise strictly, as the search relies on their order
// and the division on their gaps.
constexpr std::array<std::pair<std::int32_t, std::int32_t>, 9> kLaw{{{0, -8192},
                                                                     {595, -3200},
                                                                     {1084, -2400},
                                                                     {1563, -1600},
                                                                     {2133, -800},
                                                                     {2645, -400},
                                                                     {3246, 0},
                                                                     {3765, 400},
                                                                     {4095, 800}}};

}  // namespace

std::int32_t FaderPositionToLevel(std::int32_t position) {
    if (position <= 0) return kLaw.front().second;
    if (position > 4095) return kLaw.back().second;
    for (std::size_t i = 1; i < kLaw.size(); ++i) {
        const auto [p1, y1] = kLaw[i];
        if (position > p1) continue;
        const auto [p0, y0] = kLaw[i - 1];
        // Multiplies before dividing to keep precision. Position 2400 lies between 2133 and 2645:
        // -800 + 400 * 267 / 512 gives -592, which FaderLevelText shows as "-7dB".
        return y0 + (y1 - y0) * (position - p0) / (p1 - p0);
    }
    return kLaw.back().second;
}

std::string FaderLevelText(std::int32_t level) { return std::to_string(level / 80) + "dB"; }

}  // namespace korvane
