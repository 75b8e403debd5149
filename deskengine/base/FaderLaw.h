#pragma once
// The fader law: twenty laws, each ten breakpoints between a fader position (12 bits for most
// laws) and a level in 1/80 dB (-8192 off, 800 = +10 dB). Positions between breakpoints are
// interpolated linearly, in integer arithmetic with truncating division.

#include <array>
#include <cstdint>

namespace korvane {

inline constexpr int kFaderLawCount = 20;
inline constexpr int kFaderLawRows = 10;
inline constexpr std::int16_t kLevelOff = -8192;
inline constexpr std::int16_t kLevelMax = 800;

// Column 0: the level of each row; columns 1-19 the positions of that level for each law.
// Law 0 has no positions (all 0).
extern const std::array<std::array<std::int32_t, kFaderLawCount>, kFaderLawRows> kFaderLawTable;

// The level of a position; a law outside 1-19 counts as law 17.
int FaderToDb(int position, int law);
// The position of a level; a law outside 1-19 counts as law 17.
int DbToFader(int level, int law);
// The level between table row `row` (1-based, 2-9) and the row below it.
int InterpolateLevel(int row, int position, int law);

}  // namespace korvane
