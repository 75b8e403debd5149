/*
 * Checks the two directions of the HUI fader law against fixed pairs: a position's high and low
 * part to a level, and a level to both parts. A sweep over the 16-bit levels then covers what
 * pairs cannot, the range of the bytes and their order. The last test feeds one direction's result
 * into the other.
 */
#include "bridges/hui/HuiFaderLaw.h"

#include <gtest/gtest.h>

#include <limits>

namespace korvane {
namespace {

struct PositionCase {
    int high;
    int low;
    int level;
};

TEST(HuiFaderLaw, DawPositionsGiveTheirLevels) {
    const PositionCase cases[] = {
        {96, 32, 0},    {96, 16, 0},     {93, 32, -80},  {0, 0, -8160},  {127, 127, 960},
        {122, 127, 812}, {3, 16, -7418}, {3, 32, -8000}, {84, 16, -254}, {84, 32, -320},
        {128, 0, 960},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FaderLevelFromPosition(c.high, c.low), c.level) << "high " << c.high << " low " << c.low;
    }
}

struct LevelCase {
    int level;
    int high;
    int low;
};

TEST(HuiFaderLaw, ConsoleLevelsGiveTheirPositions) {
    // A level below the bottom takes the bottom position: -20000 and -8160 both give 0, 32.
    const LevelCase cases[] = {
        {0, 96, 32},     {-80, 93, 32},   {-8160, 0, 32},  {-20000, 0, 32}, {-8100, 0, 96}, {-8000, 2, 64},
        {800, 122, 32},  {801, 122, 96},  {880, 127, 32},  {-1120, 54, 32},  {909, 127, 96},
    };
    for (const auto& c : cases) {
        // Starts at -1, which no position holds, so an output left unset fails.
        int high = -1;
        int low = -1;
        HuiFaderFromLevel(c.level, high, low);
        EXPECT_EQ(high, c.high) << "level " << c.level;
        EXPECT_EQ(low, c.low) << "level " << c.level;
    }
}

// Above +909 the table runs past the top: the top position goes out, never a byte above 127.
TEST(HuiFaderLaw, EveryLevelGivesMidiDataBytesThatNeverFallAsTheLevelRises) {
    int lastQuarter = -1;
    // The counter is an int: a 16-bit one could never pass the maximum and end the loop.
    for (int level = std::numeric_limits<std::int16_t>::min(); level <= std::numeric_limits<std::int16_t>::max(); ++level) {
        int high = -1;
        int low = -1;
        HuiFaderFromLevel(level, high, low);
        ASSERT_GE(high, 0) << level;
        ASSERT_LE(high, 127) << level;
        ASSERT_TRUE(low == 0 || low == 32 || low == 64 || low == 96) << level;
        // Joins both parts into one rising number, four steps to each high value: 96 and 32 give
        // 385.
        const int quarter = high * 4 + low / 32;
        ASSERT_GE(quarter, lastQuarter) << level;
        lastQuarter = quarter;
    }
    int high = 0;
    int low = 0;
    HuiFaderFromLevel(910, high, low);
    EXPECT_EQ(high, 127);
    EXPECT_EQ(low, 96);
}

// The two laws are separate tables: an echo of the console's own level may read differently.
TEST(HuiFaderLaw, EchoedLevelsReadBackThroughTheOtherTable) {
    const std::pair<int, int> echoes[] = {{0, 0}, {80, 91}};
    for (const auto& [sent, read] : echoes) {
        int high = 0;
        int low = 0;
        HuiFaderFromLevel(sent, high, low);
        EXPECT_EQ(FaderLevelFromPosition(high, low), read) << sent;
    }
}

}  // namespace
}  // namespace korvane
