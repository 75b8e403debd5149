/*
 * Converts fader levels in 1/80 dB to pitch-bend positions and back, each way by straight segments
 * from its own table. Both functions take the first row whose limit covers the input, so the rows
 * must stay in ascending order. Results are truncated, so a round trip can lose a unit: 800
 * becomes 127/123, which comes back as 799.
 */
#include "bridges/mcu/McuFaderLaw.h"

#include <array>
#include <cmath>
#include <limits>

namespace korvane {

namespace {

// One segment of the curve, running from level f at position fMsb/fLsb to level g at gMsb/gLsb.
struct LawRow {
    double upTo;  // the row test, in double precision
    float f;      // lower point (dB), single precision as stored
    int fMsb, fLsb;
    float g;      // upper point
    int gMsb, gLsb;
};

// Where a lower point differs from the row before's upper point, the DAW's calibration says so.
constexpr std::array<LawRow, 30> kToDaw{{
    {-66, -71.0f, 1, 42, -66.0f, 2, 39},        {-59, -66.0f, 2, 39, -59.0f, 4, 40},
    {-54, -59.0f, 4, 40, -54.0f, 8, 66},        {-50.2, -54.0f, 8, 66, -50.2f, 11, 21},
    {-47, -50.2f, 11, 21, -47.0f, 14, 15},      {-40, -47.0f, 14, 15, -40.0f, 20, 4},
    {-36.5, -42.0f, 20, 4, -36.5f, 22, 85},     {-35, -36.5f, 22, 85, -35.0f, 23, 114},
    {-30, -35.0f, 23, 114, -30.0f, 31, 22},     {-27.9, -30.0f, 31, 22, -27.9f, 34, 21},
    {-25.2, -27.9f, 34, 21, -25.2f, 36, 26},    {-20.2, -25.2f, 36, 26, -20.2f, 42, 12},
    {-14.9, -20.2f, 42, 12, -14.9f, 50, 100},   {-12, -14.9f, 50, 100, -12.0f, 56, 9},
    {-9.8, -12.0f, 56, 9, -9.8f, 60, 37},       {-6, -9.8f, 60, 45, -6.0f, 77, 17},
    {-2.9, -6.0f, 77, 17, -2.9f, 88, 101},      {-2, -3.0f, 88, 101, -2.0f, 90, 124},
    {-1, -2.0f, 90, 124, -1.0f, 94, 50},        {0, -1.0f, 94, 50, 0.0f, 97, 25},
    {1, 0.0f, 97, 25, 1.0f, 100, 125},          {2, 1.0f, 100, 125, 2.0f, 103, 104},
    {3, 2.0f, 103, 104, 3.0f, 107, 36},         {4, 3.0f, 107, 36, 4.0f, 110, 56},
    {5, 4.0f, 110, 56, 5.0f, 112, 123},         {6, 5.0f, 112, 123, 6.0f, 115, 123},
    {7, 6.0f, 115, 123, 7.0f, 118, 123},        {8, 7.0f, 118, 123, 8.0f, 121, 123},
    {9, 8.0f, 121, 123, 9.0f, 124, 123},        {10, 9.0f, 124, 123, 10.0f, 127, 123},
}};

// A segment starts at position a and level c, and rises v level units over b positions.
struct InverseRow {
    int below;  // lsb + 256 x msb
    double a, b, v, c;
};

constexpr std::array<InverseRow, 9> kToConsole{{
    {0x0B15, 293, 1252, 800, -4800},
    {0x1404, 1418, 1253, 800, -4000},
    {0x1F16, 2544, 1399, 800, -3200},
    {0x2916, 3959, 1270, 800, -2400},
    {0x3C25, 5229, 2428, 800, -1600},
    {0x6119, 7657, 4838, 800, -800},
    {0x6A7C, 12344, 1242, 240, 0},
    {0x737B, 13586, 1269, 240, 240},
    {0x7F80, 14728, 1528, 320, 480},
}};

// Positions count 127 steps per msb, not 128, and column a of kToConsole uses the same scale:
// 97/25 is 97 * 127 + 25 = 12344.
constexpr int kRadix = 127;

}  // namespace

McuFaderPosition ConsoleLevelToPitchBend(std::int16_t level) {
    const double b = level / 80.0;
    if (b <= -71.1) return {0, 0};
    if (b > 10) return {127, 123};
    for (const LawRow& row : kToDaw) {
        // The upper limit belongs to its row, so exactly 0 dB uses the row ending at 0.
        if (row.upTo < b) continue;
        const float pf = static_cast<float>(row.fMsb * kRadix + row.fLsb);
        const float pg = static_cast<float>(row.gMsb * kRadix + row.gLsb);
        const float h = std::fabs(static_cast<float>(b) - row.f);
        int p = static_cast<int>(pf);
        // The test avoids dividing by zero at a row's lower point. Level -40 is -0.5 dB: h is 0.5,
        // (12344 - 11988) / (1 / 0.5) + 11988 = 12166, which splits into 95/101.
        if (h != 0.0f) p = static_cast<int>(std::trunc((pg - pf) / ((row.g - row.f) / h) + pf));
        // The mirrored distance below a row's lower point cannot leave the 14-bit range; hold it anyway.
        if (p < 0) p = 0;
        if (p > 127 * kRadix + 126) p = 127 * kRadix + 126;
        return {static_cast<std::uint8_t>(p / kRadix), static_cast<std::uint8_t>(p % kRadix)};
    }
    return {127, 123};
}

std::int16_t PitchBendToConsoleLevel(std::uint8_t lsb, std::uint8_t msb) {
    // u only selects the row, and its limits read as msb and lsb in hex: 0x6119 is 97/25. The
    // level is worked out from x.
    const int u = lsb + 256 * msb;
    const double x = kRadix * msb + lsb;
    for (const InverseRow& row : kToConsole) {
        if (u >= row.below) continue;
        // Positions below the first row's start extend its line downwards, so 0/0 gives -4987.
        const double level = std::trunc((x - row.a) * row.v / row.b + row.c);
        if (level < std::numeric_limits<std::int16_t>::min()) return std::numeric_limits<std::int16_t>::min();
        if (level > std::numeric_limits<std::int16_t>::max()) return std::numeric_limits<std::int16_t>::max();
        return static_cast<std::int16_t>(level);
    }
    // Two 7-bit bytes reach 0x7F7F at most, below the last limit; larger input continues the last
    // row's line.
    return static_cast<std::int16_t>(std::trunc((x - 14728) * 320 / 1528 + 480));
}

}  // namespace korvane
