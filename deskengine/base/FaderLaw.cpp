/*
 * Converts between fader positions and levels by linear interpolation in one law's column of the
 * breakpoint table. FaderToDb finds the span from the position and DbToFader from the level, and
 * both end at row 2, so neither reaches row 1 (880). Because the division truncates, a round trip
 * can land a step off.
 */
#include "deskengine/base/FaderLaw.h"

namespace korvane {

const std::array<std::array<std::int32_t, kFaderLawCount>, kFaderLawRows> kFaderLawTable{{
    {880, 4095, 16383, 4095, 9750, 4095, 4095, 4095, 4095, 4095, 4095, 4095, 4095, 4095, 4095, 4095, 4095, 4095, 4095, 4095},
    {800, 3800, 8510, 3250, 8710, 3720, 3640, 3860, 3860, 3858, 4064, 3855, 4095, 3720, 3710, 3855, 4095, 4095, 4095, 4095},
    {400, 2029, 4758, 1700, 4758, 3424, 3348, 3483, 3483, 3446, 3631, 3503, 3676, 3356, 3420, 3503, 3765, 3604, 3604, 3613},
    {0, 1136, 2619, 970, 2619, 2996, 2908, 3089, 3089, 3027, 3160, 3095, 3163, 2956, 3000, 3095, 3246, 3135, 3135, 3131},
    {-400, 639, 1490, 530, 1490, 2508, 2432, 2586, 2586, 2531, 2628, 2598, 2803, 2484, 2500, 2598, 2645, 2564, 2564, 2569},
    {-800, 358, 843, 320, 843, 2092, 2052, 2197, 2197, 2138, 2205, 2169, 2304, 2092, 2108, 2169, 2133, 2103, 2103, 2071},
    {-1600, 113, 266, 95, 266, 1632, 1592, 1752, 1752, 1699, 1567, 1715, 1626, 1616, 1660, 1715, 1563, 1525, 1525, 1573},
    {-2400, 36, 84, 31, 84, 1244, 1208, 1303, 1303, 1284, 994, 1309, 1103, 1208, 1235, 1309, 1084, 1045, 1045, 1092},
    {-3200, 11, 27, 10, 27, 828, 828, 880, 880, 863, 604, 869, 651, 800, 828, 869, 595, 550, 550, 594},
    {-8192, 0, 0, 0, 0, 340, 340, 397, 397, 385, 40, 376, 19, 360, 435, 376, 0, 0, 0, 0},
}};

namespace {

// Column 0 holds levels, not positions, so law 0 must not be used as a column and falls to 17 with
// the other bad numbers.
int CheckedLaw(int law) { return law >= 1 && law < kFaderLawCount ? law : 17; }

// Row r (1-based) of a law.
int Pos(int row, int law) { return kFaderLawTable[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(law)]; }
int Level(int row) { return kFaderLawTable[static_cast<std::size_t>(row - 1)][0]; }

// (a * b) / c, with 0 for an empty span (two equal breakpoints).
int Scale(int a, int b, int c) { return c == 0 ? 0 : a * b / c; }

}  // namespace

// Reads row + 1 as well, so row 10 would run past the table. For law 17, row 4, position 3000:
// -400 + (3000 - 2564) * 400 / (3135 - 2564) = -400 + 305 = -95.
int InterpolateLevel(int row, int position, int law) {
    law = CheckedLaw(law);
    const int upper = Pos(row, law);
    const int lower = Pos(row + 1, law);
    return Level(row + 1) + Scale(position - lower, Level(row) - Level(row + 1), upper - lower);
}

int FaderToDb(int position, int law) {
    law = CheckedLaw(law);
    const int r10 = Pos(10, law);
    const int r9 = Pos(9, law);
    const int r8 = Pos(8, law);
    if (position <= r10) return kLevelOff;
    if (position <= r9) return Scale(position - r10, 4992, r9 - r10) - 8192;
    if (position <= r8) return Scale(position - r9, 800, r8 - r9) - 3200;
    // The tests run from the lowest span up, so the position already lies above row + 1 here and
    // the interpolated offset is positive.
    for (int row = 7; row >= 2; --row) {
        if (position <= Pos(row, law)) return InterpolateLevel(row, position, law);
    }
    return kLevelMax;
}

int DbToFader(int level, int law) {
    law = CheckedLaw(law);
    const auto r = [law](int row) { return Pos(row, law); };
    // The limits are one above the table's levels, so a breakpoint such as -3200 ends the span
    // below it. Level -95 in law 17 gives 2564 + 571 * 305 / 400 = 2999, one short of the 3000
    // that FaderToDb turns into -95.
    if (level < -8191) return r(10);
    if (level < -3199) return r(10) + Scale(r(9) - r(10), level + 8192, 4992);
    if (level < -2399) return r(9) + Scale(r(8) - r(9), level + 3200, 800);
    if (level < -1599) return r(8) + Scale(r(7) - r(8), level + 2400, 800);
    if (level < -799) return r(7) + Scale(r(6) - r(7), level + 1600, 800);
    if (level < -399) return r(6) + Scale(r(5) - r(6), level + 800, 400);
    if (level <= 0) return r(5) + Scale(r(4) - r(5), level + 400, 400);
    if (level <= 400) return r(4) + Scale(r(3) - r(4), level, 400);
    if (level <= 800) return r(3) + Scale(level - 400, r(2) - r(3), 400);
    return r(2);
}

}  // namespace korvane
