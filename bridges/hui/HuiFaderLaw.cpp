/*
 * Converts between HUI fader positions and console levels with one lookup table per direction.
 * Both functions clamp their input, find the last row that starts at or below it, and interpolate
 * inside that row, cutting off the fraction. Positions are counted in quarters of the high part,
 * so 4 quarters make one step of high. The tables must stay sorted by their first column, because
 * the rows are found by binary search.
 */
#include "bridges/hui/HuiFaderLaw.h"

#include <algorithm>
#include <array>

namespace korvane {

namespace {

// DAW to console: the coarse index g = high * 4 + low / 16 falls in a row; the level rises
// linearly from the row's start over its steps.
struct LevelRow {
    int firstG;
    int start;
    int rise;
    int steps;
};

constexpr std::array<LevelRow, 28> kLevelRows{{
    {0, -8160, 800, 14},   {14, -8000, 800, 6},   {20, -7200, 800, 6},   {26, -6400, 800, 6},
    {32, -5600, 800, 12},  {44, -4800, 800, 14},  {58, -4000, 800, 16},  {74, -3200, 800, 24},
    {98, -2400, 800, 48},  {146, -1600, 400, 56}, {202, -1200, 400, 58}, {260, -800, 400, 66},
    {326, -400, 160, 12},  {338, -320, 80, 10},   {348, -240, 80, 12},   {360, -160, 80, 14},
    {374, -80, 80, 11},    {386, 0, 80, 10},      {396, 80, 80, 14},     {410, 160, 80, 10},
    {420, 240, 80, 8},     {428, 320, 80, 14},    {442, 400, 80, 10},    {452, 480, 80, 8},
    {460, 560, 80, 12},    {472, 640, 80, 8},     {480, 720, 80, 12},    {492, 800, 80, 20},
}};
// From this index on the table is not used. High 127 with low 64 gives 127 * 4 + 4 = 512 and so
// the top level.
constexpr int kTopG = 512;
constexpr int kTopLevel = 960;

// Console to DAW: a level from `from` up to (not including) the next row's `from` gives the
// quarter position firstQ + (level - reference) * quarters / width.
struct PositionRow {
    // Can differ from reference, as in the row from 801 that counts from 800. Level 800 itself
    // still belongs to the row from 720 and gives 481 + 8 = 489.
    int from;
    int reference;
    int width;
    int quarters;
    int firstQ;
};

constexpr std::array<PositionRow, 43> kPositionRows{{
    {-8000, -8000, 1600, 16, 10}, {-6400, -6400, 1600, 16, 26}, {-4800, -4800, 800, 12, 42},
    {-4000, -4000, 240, 4, 55},   {-3760, -3760, 640, 12, 60},  {-3120, -3120, 400, 12, 74},
    {-2720, -2720, 400, 12, 87},  {-2320, -2320, 240, 12, 102}, {-2080, -2080, 160, 8, 116},
    {-1920, -1920, 240, 12, 125}, {-1680, -1680, 80, 4, 139},   {-1600, -1600, 80, 8, 144},
    {-1520, -1520, 80, 8, 155},   {-1440, -1440, 80, 8, 166},   {-1360, -1360, 80, 8, 177},
    {-1280, -1280, 80, 12, 188},  {-1200, -1200, 80, 12, 200},  {-1120, -1180, 140, 12, 212},
    {-1040, -1040, 80, 12, 225},  {-960, -960, 80, 12, 237},    {-880, -880, 80, 12, 249},
    {-800, -800, 80, 12, 261},    {-720, -720, 80, 12, 274},    {-640, -640, 80, 12, 286},
    {-560, -560, 80, 12, 299},    {-480, -480, 80, 12, 311},    {-400, -400, 80, 12, 324},
    {-320, -320, 80, 12, 336},    {-240, -240, 80, 12, 348},    {-160, -160, 80, 12, 361},
    {-80, -80, 80, 12, 373},      {0, 0, 80, 12, 385},          {80, 80, 80, 8, 397},
    {160, 160, 80, 8, 407},       {240, 240, 80, 8, 418},       {320, 320, 80, 8, 429},
    {400, 400, 80, 8, 440},       {480, 480, 80, 8, 451},       {560, 560, 80, 8, 461},
    {640, 640, 80, 12, 469},      {720, 720, 80, 8, 481},       {801, 800, 80, 8, 491},
    {880, 800, 80, 8, 501},
}};
constexpr int kBottomLevel = -8160;
// The highest quarter position: high 127, low 96.
constexpr int kTopQuarter = 511;

}  // namespace

// Position (101, 0) gives g = 404, which falls in the row from 396. The level is 80 + 8 * 80 / 14
// = 125 after the fraction is cut off.
std::int16_t FaderLevelFromPosition(int high, int low) {
    const int g = std::max(high, 0) * 4 + std::max(low, 0) / 16;
    if (g >= kTopG) return kTopLevel;
    // upper_bound finds the first row beyond g, so the one before it holds g. The first row starts
    // at 0 and g is never negative, so there is always a row before.
    const auto row = std::prev(std::upper_bound(kLevelRows.begin(), kLevelRows.end(), g,
                                                [](int value, const LevelRow& r) { return value < r.firstG; }));
    const double rise = static_cast<double>(g - row->firstG) * row->rise / row->steps;
    return static_cast<std::int16_t>(row->start + static_cast<int>(rise));
}

// Level 40 falls in the row from 0 and gives q = 385 + 40 * 12 / 80 = 391, which is high 97 and
// low 96.
void HuiFaderFromLevel(int level, int& high, int& low) {
    const int a = std::max(level, kBottomLevel);
    int q = 0;
    if (a < kPositionRows.front().from) {
        // Below the first row a plain division takes over. The clamp to -8160 keeps q at 1 or more
        // here, so the bottom is high 0, low 32, and -8001 gives 7.
        q = (a + 8192) / 27;
    } else {
        const auto row = std::prev(std::upper_bound(kPositionRows.begin(), kPositionRows.end(), a,
                                                    [](int value, const PositionRow& r) { return value < r.from; }));
        const double step = static_cast<double>(a - row->reference) * row->quarters / row->width;
        q = row->firstQ + static_cast<int>(step);
    }
    // The last row has no upper end: level 910 would give 501 + 11 = 512, and high would become
    // 128, too large for 7 bits.
    q = std::min(q, kTopQuarter);
    high = q / 4;
    low = (q % 4) * 32;
}

}  // namespace korvane
