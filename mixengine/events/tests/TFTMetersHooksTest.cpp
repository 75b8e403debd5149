// The event engine's hooks into the TFT meters: a value it broadcasts and the paths it allocates
// reach the meters only when something supplies them.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "mixengine/events/EventEngine.h"
#include "mixengine/meters/TFTMeters.h"

namespace korvane {
namespace {

TEST(TFTMetersHooks, TheEnginesValuesAndPathsReachTheMetersOnlyWhenSomethingSuppliesThem) {
    CEventEngine engine;
    engine.InitEngineState();
    engine.SetOfflinePaths();
    engine.BroadcastValue(2, 1, 0, 900);  // no meters: only the count moves
    EXPECT_EQ(engine.Counts().broadcasts, 1u);

    std::uint8_t pending = 0;
    std::int32_t allocated = 64;
    std::vector<std::int32_t> descriptions(CTFTMeters::kPaths * 11, -1);
    descriptions[2 * 11] = 4;
    std::vector<CCurvePlotter::Record> records(CTFTMeters::kPaths, CCurvePlotter::DefaultRecord(1));
    CTFTMeters meters({&pending, &engine.Paths().pathCount, &allocated, {}, records, descriptions, {}}, 1);
    engine.SetTftMeters(&meters);
    engine.SetOfflinePaths();  // the paths allocated: plotters made
    ASSERT_NE(meters.Plotter(2), nullptr);
    meters.AssignMeter(0, 2);
    meters.ServiceEq();
    engine.BroadcastValue(2, 1, 0, 900);
    EXPECT_EQ(meters.Plotter(2)->record()[1][0], 900);
    EXPECT_EQ(meters.EqQueued(), 1);
}

}  // namespace
}  // namespace korvane
