// The plug-in parameter table and the value conversions between the host's 0.0-1.0 values and
// the console's words, both directions, clamped at the ends; the parameter numbers of the strip
// controls and of the master paths.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "deskengine/links/PluginLink.h"
#include "deskengine/links/PluginParameter.h"

namespace korvane {
namespace {

// Samples the table's kinds of entry: continuous controls without names, named lists and two-way
// switches. In the named rows here m_fSteps equals the number of names, while m_fRange is either
// that number or 1, so neither can stand in for the other.
TEST(PluginParameterTest, TheTableDescribesEachKindAsTheHostShowsIt) {
    struct Case {
        int number;
        const char* shortName;
        const char* longName;
        // Independent of the names: 13 has five names and does not toggle, 28 has three and does.
        bool toggles;
        float range, defaultValue, steps;
        std::vector<std::string> names;
    };
    const std::vector<std::string> offOn{"Off", "On"};
    const Case cases[] = {
        {0, "HPFFreqK7", "K77 HP Filter Frequency", false, 1.0f, 0.5f, 256, {}},
        {9, "HPFK7", "K77 HPF On", true, 1.0f, 0, 2, offOn},
        {10, "LoPkK7", "K77 Low Peak", true, 2.0f, 1, 2, {"On", "Off"}},
        {13, "LoFreqQ517", "Q517 Low Frequency", false, 5.0f, 0, 5, {"Off", "35 Hz", "60 Hz", "110 Hz", "220 Hz"}},
        {17, "HiFreqQ517", "Q517 High Frequency", false, 4.0f, 0, 4, {"Off", "16KHz", "12KHz", "10KHz"}},
        {22, "CompThres", "Compressor Thresold", false, 1.0f, 0.5f, 256, {}},
        {24, "CompCompMakeUp", "Compressor MakeUp Gain", false, 1.0f, 0.5f, 256, {}},
        {25, "CompBypass", "Compressor Bypass", true, 2.0f, 0, 2, {"Off", "ByPassed"}},
        {27, "CompAutoMakeUp", "Compressor Auto MakeUp Gain", true, 1.0f, 1, 2, offOn},
        {28, "DynLink", "Dynamics Linking", true, 3.0f, 0, 3, {"Off", "Local Link", "Global Link"}},
        {29, "DynSC", "SideChain", true, 3.0f, 0, 3, {"Off", "Key On", "EQ On"}},
        {36, "ChFader", "Channel Fader", false, 1.0f, 0.765f, 256, {}},
        {49, "AutoCtrl", "Aut On", true, 1.0f, 0, 2, offOn},
        {50, "MasterFader1", "Master Fader 1", false, 1.0f, 0.765f, 256, {}},
        {53, "MasterAuxA1", "Master Aux1.2 1", true, 1.0f, 0, 2, offOn},
        {89, "MasterAuxB8", "Master Aux5.6 8", true, 1.0f, 0, 2, offOn},
        {90, "MasterFaderLR", "Master Fader LR", false, 1.0f, 1.0f, 256, {}},
        {97, "MasterAux6", "Master Aux 6", true, 1.0f, 0, 2, offOn},
        {104, "MasterRev3", "Master REv 3", false, 1.0f, 1.0f, 49, {}},
        {107, "MasterRevOn4", "Master Rev On 4", true, 1.0f, 0, 2, offOn},
    };
    for (const Case& c : cases) {
        const CPluginParameter p = CPluginParameter::GetDescriptor(c.number);
        EXPECT_EQ(p.m_strShortName, c.shortName) << c.number;
        EXPECT_EQ(p.m_strLongName, c.longName) << c.number;
        EXPECT_EQ(p.m_bToggles, c.toggles) << c.number;
        EXPECT_EQ(p.m_nMinimum, 0) << c.number;
        EXPECT_FLOAT_EQ(p.m_fRange, c.range) << c.number;
        EXPECT_FLOAT_EQ(p.m_fDefault, c.defaultValue) << c.number;
        EXPECT_FLOAT_EQ(p.m_fSteps, c.steps) << c.number;
        EXPECT_EQ(p.m_ValueNames, c.names) << c.number;
        EXPECT_EQ(p.m_bHasValueNames, !c.names.empty()) << c.number;
    }
    // Every entry is filled; there is no entry 108.
    for (int n = 0; n < CPluginParameter::kCount; ++n)
        EXPECT_FALSE(CPluginParameter::GetDescriptor(n).m_strShortName.empty()) << n;
    // A number past the end gives a blank descriptor with 256 steps. ParameterForControl uses the
    // same 108 for a control without a parameter.
    EXPECT_TRUE(CPluginParameter::GetDescriptor(108).m_strShortName.empty());
    EXPECT_FLOAT_EQ(CPluginParameter::GetDescriptor(108).m_fSteps, 256);
}

// The result is low + x * (high - low) with the fraction dropped: 0.999 on 0-4 is 3.996 and gives
// 3. On a 0-1 range 0.99 therefore still gives 0.
TEST(PluginParameterTest, ScaleUnitToRangeTruncatesAndHoldsTheEnds) {
    struct Case {
        float x;
        int low, high, expected;
    };
    // Converting 1e30 or NaN to int is undefined in C++, so the ends have to be settled before the
    // conversion. NaN comes out as the low end.
    const Case cases[] = {{1.0f, 0, 255, 255}, {0.999f, 0, 4, 3}, {1.5f, 0, 6, 6},   {-0.2f, 0, 255, 0},
                          {0.5f, 0, 255, 127}, {0.0f, 0, 1, 0},   {0.99f, 0, 1, 0},  {1.0f, 0, 1, 1},
                          {0.5f, -8192, 8192, 0}, {1e30f, 0, 48, 48}, {-1e30f, 0, 48, 0}, {NAN, 0, 255, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ScaleUnitToRange(c.x, c.low, c.high), c.expected) << c.x << " to " << c.low << "-" << c.high;
}

TEST(PluginParameterTest, ListIndexesAndValuesBothWays) {
    const CPluginParameter link = CPluginParameter::GetDescriptor(28);
    struct ToIndex {
        float value;
        int index;
    };
    // The three entries sit at 0, 0.5 and 1 and a value goes to the nearest, unlike the truncation
    // in ScaleUnitToRange: 0.26 * 2 = 0.52 gives 1. Values outside 0-1 take the first or last
    // entry.
    for (const ToIndex c : {ToIndex{0.0f, 0}, {0.24f, 0}, {0.26f, 1}, {0.5f, 1}, {0.74f, 1}, {0.76f, 2}, {1.0f, 2},
                            {-0.5f, 0}, {3.0f, 2}})
        EXPECT_EQ(link.ValueToIndex(c.value), c.index) << c.value;
    EXPECT_FLOAT_EQ(link.IndexToValue(0), 0.0f);
    EXPECT_FLOAT_EQ(link.IndexToValue(1), 0.5f);
    EXPECT_FLOAT_EQ(link.IndexToValue(2), 1.0f);
    EXPECT_FLOAT_EQ(link.IndexToValue(7), 1.0f) << "beyond the list: its last entry";
    const CPluginParameter mid = CPluginParameter::GetDescriptor(15);
    // This needs a list of at least seven entries, since an index beyond the end would come back
    // as the last one.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(mid.ValueToIndex(mid.IndexToValue(i)), i) << "round trip " << i;
}

TEST(PluginParameterTest, FaderPositionsAndLevelsOnTheLawBothWays) {
    struct ToLevel {
        int position, law, level;
    };
    // Each law places the levels differently: level 0 is at 3131 on law 19 and at 3089 on law 8.
    // Positions outside 0-4095 hold the end levels, so 5000 gives 800 just as 4095 does.
    const ToLevel toLevel[] = {{3131, 19, 0},     {4095, 19, 800},    {0, 19, -8192}, {1, 19, -8184},
                               {594, 19, -3200},  {5000, 19, 800},    {-5, 19, -8192}, {340, 6, -8192},
                               {2052, 6, -800},   {3089, 8, 0}};
    for (const ToLevel& c : toLevel)
        EXPECT_EQ(FaderPositionToLevel(c.position, c.law), c.level) << c.position << " on law " << c.law;
    struct ToPosition {
        int level, position;
    };
    // FaderLevelToPosition takes no law; its rows for 0, 800, -3200 and -8192 undo the law 19 rows
    // above.
    const ToPosition toPosition[] = {{0, 3131},   {800, 4095},  {-3200, 594}, {1000, 4095}, {-8192, 0},
                                     {-9000, 0},  {-2400, 1092}, {-1600, 1573}, {-800, 2071}, {400, 3613}};
    for (const ToPosition& c : toPosition) EXPECT_EQ(FaderLevelToPosition(c.level), c.position) << c.level;
}

TEST(PluginParameterTest, StripControlsAndMasterPathsHaveTheirParameters) {
    struct Case {
        int path, kind, index, parameter;
    };
    // The path decides what a kind and index mean: kind 3, index 3 is 42 on path 5, 97 on path 69
    // and 108, no parameter, on path 71. Paths 64-71 each have a block of five parameters from 50
    // on, so path 65 starts at 55 and path 71 at 85.
    const Case cases[] = {{72, 0, 0, 90},  {71, 3, 3, 108}, {5, 3, 3, 42},   {64, 1, 5, 100}, {0, 0, 0, 36},
                          {0, 0, 2, 37},   {7, 1, 0, 38},   {7, 1, 2, 39},   {9, 3, 1, 40},   {9, 3, 5, 44},
                          {3, 2, 1, 45},   {3, 2, 6, 46},   {3, 2, 0, 47},   {3, 2, 7, 48},   {3, 2, 8, 49},
                          {3, 2, 2, 108},  {73, 0, 0, 36},  {65, 0, 0, 55},  {65, 0, 2, 56},  {71, 2, 1, 87},
                          {71, 3, 1, 88},  {71, 3, 5, 89},  {72, 2, 1, 108}, {69, 3, 3, 97},  {70, 3, 3, 99},
                          {70, 2, 6, 98},  {70, 3, 8, 107}, {66, 0, 1, 102}, {66, 0, 2, 61},  {65, 1, 0, 108}};
    for (const Case& c : cases)
        EXPECT_EQ(CPluginLink::ParameterForControl(c.path, c.kind, c.index), c.parameter)
            << c.path << " " << c.kind << " " << c.index;
    struct Path {
        int parameter, path;
    };
    // The way back takes an offset from 50. Up to 89 the path is 64 + offset / 5, so 89 gives 64 +
    // 39 / 5 = 71. From 92 on that pattern ends: 97 belongs to path 69 and 104 to path 68.
    for (const Path c : {Path{50, 64}, {54, 64}, {55, 65}, {89, 71}, {90, 72}, {91, 72}, {92, 64}, {97, 69},
                         {98, 70}, {99, 70}, {100, 64}, {101, 64}, {103, 66}, {104, 68}, {107, 70}})
        EXPECT_EQ(CPluginLink::MasterParameterPath(c.parameter - 50), c.path) << c.parameter;
    std::vector<int> notSwitches;
    // The offset here counts from 37, not 50. The answer is not the m_bToggles flag: 49 toggles in
    // the table but is no switch here, and 104 is the other way round.
    for (int p = 37; p <= 107; ++p)
        if (!CPluginLink::IsSwitchParameter(p - 37)) notSwitches.push_back(p);
    EXPECT_EQ(notSwitches, (std::vector<int>{38, 49, 50, 55, 60, 65, 70, 75, 80, 85, 90}));
}

}  // namespace
}  // namespace korvane
