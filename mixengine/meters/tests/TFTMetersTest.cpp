// The TFT meters: meters assigned to paths, the EQ and dynamics work queued once per path and
// serviced sixteen at a time, plotters only for allocated paths with EQ or dynamics.

#include <gtest/gtest.h>

#include <vector>

#include "mixengine/meters/TFTMeters.h"

namespace korvane {
namespace {

class TFTMetersTest : public ::testing::Test {
protected:
    TFTMetersTest() {
        for (int path = 0; path < 40; ++path) Describe(path, {4, 8, 21});  // two bands and a compressor
        Describe(40, {7});  // nothing to draw
        m_Meters.Rebuild();
        m_Pending = 0;
    }
    void Describe(int path, std::initializer_list<std::int32_t> words) {
        std::fill_n(m_Descriptions.begin() + path * 11, 11, -1);
        std::copy(words.begin(), words.end(), m_Descriptions.begin() + path * 11);
    }

    std::uint8_t m_Pending = 0;
    std::int32_t m_PathCount = 41, m_Allocated = 41;
    int m_Signals = 0;
    std::vector<std::int32_t> m_Descriptions = std::vector<std::int32_t>(CTFTMeters::kPaths * 11, -1);
    std::vector<CCurvePlotter::Record> m_Records =
        std::vector<CCurvePlotter::Record>(CTFTMeters::kPaths, CCurvePlotter::DefaultRecord(1));
    std::vector<std::array<std::int32_t, 2>> m_Modes =
        std::vector<std::array<std::int32_t, 2>>(CTFTMeters::kPaths, {0, 1});
    CTFTMeters m_Meters{{&m_Pending, &m_PathCount, &m_Allocated, [this] { ++m_Signals; }, m_Records, m_Descriptions,
                         m_Modes},
                        1};
};

TEST_F(TFTMetersTest, MetersJoinTheirPathsAndQueueTheirPicturesOnce) {
    ASSERT_NE(m_Meters.Plotter(3), nullptr);
    EXPECT_EQ(m_Meters.Plotter(40), nullptr);
    m_Meters.AssignMeter(160, 3);
    m_Meters.AssignMeter(-1, 3);
    EXPECT_EQ(m_Pending, 0);
    m_Meters.AssignMeter(5, 3);
    EXPECT_EQ(m_Meters.MeterList(3), std::vector<int>{5});
    EXPECT_EQ(m_Meters.EqQueued(), 1);
    EXPECT_EQ(m_Meters.DynamicsQueued(), 1);
    EXPECT_EQ(m_Pending, 1);
    EXPECT_EQ(m_Signals, 2);
    m_Meters.AssignMeter(5, 3);  // already shows it
    m_Meters.AssignMeter(6, 3);  // the path is queued already
    EXPECT_EQ(m_Meters.EqQueued(), 1);
    // A meter moved away leaves its old path; to no path it goes on both send lists.
    m_Meters.AssignMeter(5, static_cast<std::int16_t>(0x8000));
    EXPECT_EQ(m_Meters.MeterList(3), std::vector<int>{6});
    EXPECT_EQ(m_Meters.EqSendList(), std::vector<int>{5});
    EXPECT_EQ(m_Meters.DynamicsSendList(), std::vector<int>{5});
    // A path with nothing to draw sends its meters at once.
    m_Meters.AssignMeter(7, 40);
    EXPECT_EQ(m_Meters.EqSendList(), (std::vector<int>{5, 7}));
    EXPECT_EQ(m_Meters.EqQueued(), 1);
    // Paths beyond the table are no paths.
    m_Meters.AssignMeter(8, 2000);
    EXPECT_EQ(m_Meters.MeterPath(8), -1);
}

TEST_F(TFTMetersTest, TwentyQueuedPathsAreServicedSixteenThenFour) {
    for (int path = 0; path < 20; ++path) m_Meters.AssignMeter(path, static_cast<std::int16_t>(path));
    EXPECT_EQ(m_Meters.EqQueued(), 20);
    EXPECT_TRUE(m_Meters.ServiceEq());
    EXPECT_EQ(m_Meters.eqComputed, 16u);
    EXPECT_FALSE(m_Meters.ServiceEq());
    EXPECT_EQ(m_Meters.eqComputed, 20u);
    EXPECT_FALSE(m_Meters.ServiceEq());
    EXPECT_TRUE(m_Meters.EqSendList().empty());
    EXPECT_TRUE(m_Meters.ServiceDynamics());
    EXPECT_EQ(m_Meters.dynamicsComputed, 16u);
}

TEST_F(TFTMetersTest, AValueChangeQueuesThePictureItsRowBelongsTo) {
    m_Meters.AssignMeter(1, 2);
    m_Meters.ServiceEq();
    m_Meters.ServiceDynamics();
    m_Meters.ValueChanged(2, 1, 0, 900);  // an EQ band
    EXPECT_EQ(m_Meters.EqQueued(), 1);
    EXPECT_EQ(m_Meters.DynamicsQueued(), 0);
    m_Meters.ValueChanged(2, 11, 1, -100);  // a compressor
    EXPECT_EQ(m_Meters.DynamicsQueued(), 1);
    m_Meters.ValueChanged(2, 15, 1, 5);  // neither
    m_Meters.ValueChanged(40, 1, 0, 5);  // no plotter
    m_Meters.ValueChanged(-3, 1, 0, 5);
    EXPECT_EQ(m_Meters.EqQueued(), 1);
    EXPECT_EQ(m_Meters.Plotter(2)->record()[1][0], 900);
}

TEST_F(TFTMetersTest, PlottersFollowTheAllocatedPathsOnRebuild) {
    m_Allocated = 10;
    m_Meters.Rebuild();
    EXPECT_NE(m_Meters.Plotter(9), nullptr);
    EXPECT_EQ(m_Meters.Plotter(10), nullptr);
    m_Allocated = 41;
    Describe(9, {7});
    m_Meters.Rebuild();
    EXPECT_EQ(m_Meters.Plotter(9), nullptr);
    EXPECT_NE(m_Meters.Plotter(39), nullptr);
}

}  // namespace
}  // namespace korvane
