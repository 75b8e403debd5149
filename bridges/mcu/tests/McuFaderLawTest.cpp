/*
 * Checks the conversion between console levels, counted in eightieths of a dB, and DAW fader
 * positions, two 7-bit bytes worth msb x 127 + lsb. Fixed points pin each direction separately,
 * because the two are not exact inverses: -80 dB goes out as 0,0, yet 0,0 comes back as -4987,
 * about -62.3 dB. A sweep then covers the levels between the points.
 */
#include "bridges/mcu/McuFaderLaw.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(McuFaderLaw, ConsoleLevelsGoToTheDawByTheTable) {
    struct Case {
        double dB;
        int msb, lsb;
    };
    const Case cases[] = {
        {0.0, 97, 25},     {-71.1, 0, 0},    {-80.0, 0, 0},     {12.0, 127, 123},  {10.0, 127, 123},
        {1.0, 100, 125},   {-1.0, 94, 50},   {-66.0, 2, 39},    {-71.0, 1, 42},    {5.0, 112, 123},
        // Rows whose lower point is not the row before's upper point.
        {-40.0, 20, 4},    {-6.0, 77, 17},   {-39.0, 21, 59},
        // Half way between 0 dB and +1 dB: 97*127+25 = 12344, 100*127+125 = 12825.
        {0.5, 99, 11},
    };
    for (const Case& c : cases) {
        // 0.5 dB becomes level 40; its midpoint, 12584.5, is cut to 12584, which is 99 x 127 + 11.
        const auto level = static_cast<std::int16_t>(c.dB * 80);
        const McuFaderPosition got = ConsoleLevelToPitchBend(level);
        EXPECT_EQ(got.msb, c.msb) << c.dB << " dB";
        EXPECT_EQ(got.lsb, c.lsb) << c.dB << " dB";
    }
}

TEST(McuFaderLaw, DawPositionsComeBackAsConsoleLevels) {
    struct Case {
        int lsb, msb;
        int level;
    };
    // The fraction goes last, toward zero: 3897 x 800 / 4838 - 800 is -155.6 and gives -155;
    // cutting the quotient first would give -156.
    const Case cases[] = {
        {25, 97, 0},          // 0 dB
        {0, 0, -4987},        // bottom: (0 - 293) x 800 / 1252 - 4800
        {123, 127, 799},      // top: (16252 - 14728) x 320 / 1528 + 480
        {124, 90, -155},      // 11554: (11554 - 7657) x 800 / 4838 - 800
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PitchBendToConsoleLevel(static_cast<std::uint8_t>(c.lsb), static_cast<std::uint8_t>(c.msb)), c.level)
            << c.lsb << "," << c.msb;
    }
}

TEST(McuFaderLaw, EveryConsoleLevelGivesSevenBitBytesAndRisesWithTheLevel) {
    int previous = -1;
    for (int level = -6000; level <= 1000; ++level) {
        const McuFaderPosition p = ConsoleLevelToPitchBend(static_cast<std::int16_t>(level));
        ASSERT_LE(p.msb, 127);
        ASSERT_LE(p.lsb, 127);
        const int position = p.msb * 127 + p.lsb;
        if (level > -5680) {  // from -71 dB up the law rises (ties allowed)
            EXPECT_GE(position, previous) << level;
        }
        // Kept for the unchecked levels too, so the first comparison, at -5679, is against the
        // position of -5680.
        previous = position;
    }
}

}  // namespace
}  // namespace korvane
