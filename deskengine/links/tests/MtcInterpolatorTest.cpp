/*
 * Checks how CMtcInterpolator turns rate codes into quarter-frame periods and advances its count.
 * RestartClocks and SetTarget take whole frames, while the count runs in quarter frames, four to a
 * frame. Step moves the count by at most one: up to the target at once, then on with elapsed time.
 * IsCellDue is a separate tick on the same period. A manual clock supplies the time, so each test
 * decides how much passes between calls.
 */
#include "deskengine/links/MtcInterpolator.h"

#include <gtest/gtest.h>

#include <chrono>

#include "testkit/fixtures/ManualTime.h"

namespace korvane {
namespace {

using std::chrono::milliseconds;

TEST(MtcInterpolator, QuarterFramePeriodsByRate) {
    // The period is 1000 ms over four times the frame rate: 25 fps gives 1000 / 100 = 10 ms. The
    // codes 0 and 99 fall back to that same 10 ms.
    const struct {
        int rate;
        double ms;
    } cases[] = {{1, 10.416666666666666}, {2, 10.0}, {3, 8.333333333333334}, {4, 8.333333333333334},
                 {5, 8.341666666666665}, {6, 10.0}, {7, 10.427083333333332}, {0, 10.0}, {99, 10.0}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(CMtcInterpolator::QuarterFrameMs(c.rate), c.ms) << c.rate;
}

TEST(MtcInterpolator, CatchesUpOneQuarterFramePerStepWhateverTheTime) {
    testkit::ManualTime time(1000);
    CMtcInterpolator interpolator;
    interpolator.RestartClocks(97);  // 388 quarter frames
    interpolator.SetTarget(100);
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(interpolator.Step()) << i;  // no time passes
    EXPECT_EQ(interpolator.GetInterpolatedCount(), 400);
    EXPECT_FALSE(interpolator.Step());
}

TEST(MtcInterpolator, AheadOfTheTargetWaitsForTheClockAndNeverGoesBack) {
    testkit::ManualTime time(1000);
    CMtcInterpolator interpolator;
    interpolator.SetQuarterFramePeriodMs(CMtcInterpolator::QuarterFrameMs(2));
    interpolator.RestartClocks(95);  // 380
    interpolator.SetTarget(90);      // 360
    // 20.5 periods of 10 ms must pass before the count moves on to 381.
    time.clock().advance(milliseconds(204));
    // 204 ms is 20.4 periods, which rounds to 20: due is 360 + 20 = 380, already reached. One more
    // millisecond makes 20.5, which rounds up to 381.
    EXPECT_FALSE(interpolator.Step());
    EXPECT_EQ(interpolator.GetInterpolatedCount(), 380);
    time.clock().advance(milliseconds(1));
    EXPECT_TRUE(interpolator.Step());
    EXPECT_EQ(interpolator.GetInterpolatedCount(), 381);
    EXPECT_FALSE(interpolator.Step());
}

TEST(MtcInterpolator, RunsOnWithTheClockAfterTheTarget) {
    testkit::ManualTime time(1000);
    CMtcInterpolator interpolator;
    interpolator.SetQuarterFramePeriodMs(10.0);  // 25 fps
    interpolator.RestartClocks(10);
    interpolator.SetTarget(10);
    time.clock().advance(milliseconds(25));  // due = target + 3
    int steps = 0;
    while (interpolator.Step()) ++steps;
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(interpolator.GetInterpolatedCount(), 43);
}

TEST(MtcInterpolator, FreeRunningCellsTickAtTheWholeMillisecondPeriod) {
    testkit::ManualTime time(1000);
    CMtcInterpolator interpolator;  // 30 fps: 8 ms cells
    EXPECT_FALSE(interpolator.IsCellDue());
    int cells = 0;
    for (int ms = 0; ms < 80; ++ms) {
        time.clock().advance(milliseconds(1));
        if (interpolator.IsCellDue()) ++cells;
    }
    EXPECT_EQ(cells, 10);
    // The 10.4167 ms period is cut to 10 ms; uncut, 100 ms would hold only 9 cells.
    interpolator.SetQuarterFramePeriodMs(CMtcInterpolator::QuarterFrameMs(1));  // 10 ms
    cells = 0;
    for (int ms = 0; ms < 100; ++ms) {
        time.clock().advance(milliseconds(1));
        if (interpolator.IsCellDue()) ++cells;
    }
    EXPECT_EQ(cells, 10);
    // Held up for more than a second: one cell, not a burst of the missed ones.
    time.clock().advance(milliseconds(5000));
    EXPECT_TRUE(interpolator.IsCellDue());
    EXPECT_FALSE(interpolator.IsCellDue());
}

}  // namespace
}  // namespace korvane
