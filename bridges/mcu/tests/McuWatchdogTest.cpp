#include "bridges/mcu/McuWatchdog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace korvane {
namespace {

TEST(McuWatchdog, QueriesRetriesAndReportsOnItsTimetable) {
    struct Step {
        const char* name;
        bool answered;  // the DAW has answered by this check
        bool moving;    // the DAW's transport moves
        int pauseBefore;
        bool query;
        int report;  // -1 for none
    };
    // Channel 5. The writer always sends the asked-for query before the next check.
    const Step steps[] = {
        {"first check asks", false, false, 500, true, -1},
        {"no answer: retry in 1 s", false, false, 500, true, -1},
        {"second failure", false, false, 500, true, -1},
        {"third failure", false, false, 500, true, -1},
        {"fourth failure, still 1 s", false, false, 1000, true, -1},
        {"fifth failure: back to 10 s", false, false, 1000, true, -1},
        {"after 10 s", false, false, 10000, true, -1},
        {"answered: status, 120 s", true, false, 10000, true, 5},
        {"again after 120 s", true, false, 120000, true, 5},
        {"transport moving: status, no query", true, true, 120000, false, 5},
        {"nothing sent, nothing to report", true, true, 120000, false, -1},
        {"stopped again: query", true, false, 120000, true, -1},
        {"and its answer", true, false, 120000, true, 5},
    };
    CMcuWatchdog watchdog;
    int state = 0;
    for (const Step& step : steps) {
        EXPECT_EQ(watchdog.NextPauseMs(), step.pauseBefore) << step.name;
        const auto result = watchdog.Check(state, step.answered, step.moving, 5);
        EXPECT_EQ(result.query, step.query) << step.name;
        EXPECT_EQ(result.report ? *result.report : -1, step.report) << step.name;
        if (result.query) {
            EXPECT_EQ(state, 1) << step.name;
            state = 2;  // the writer's pass
        }
    }
}

TEST(McuWatchdog, AQueryTheWriterHasNotSentIsNotJudged) {
    CMcuWatchdog watchdog;
    int state = 1;
    const auto result = watchdog.Check(state, false, false, 0);
    EXPECT_FALSE(result.query);
    EXPECT_FALSE(result.report);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(watchdog.Failures(), 0);
}

// A watchdog driven to its connected timetable (a check every 120 s) at the clock time it gives.
std::uint64_t Connect(CMcuWatchdog& watchdog, int& state) {
    std::uint64_t now = 0;
    for (int i = 0; i < CMcuWatchdog::kFirstChecks + 1; ++i) {
        now = watchdog.NextWakeMs(now, now);
        watchdog.Tick(now, state, true, false, now, 5);
        if (state == 1) state = 2;
    }
    EXPECT_EQ(watchdog.Period(), CMcuWatchdog::kConnectedPeriodMs);
    return now;
}

TEST(McuWatchdog, ADawSilentForAPeriodWhileItsTransportMovesIsLostAndAskedForAsAtTheStart) {
    CMcuWatchdog watchdog;
    int state = 0;
    std::uint64_t now = Connect(watchdog, state);
    // Playing: the DAW's position keeps coming, so the watchdog only looks, sends no query.
    const std::uint64_t lastHeard = now + 30000;
    EXPECT_EQ(watchdog.NextWakeMs(lastHeard, lastHeard), lastHeard + CMcuWatchdog::kSilencePeriodMs);
    auto result = watchdog.Tick(lastHeard + 9999, state, true, true, lastHeard, 5);
    EXPECT_FALSE(result.dawGone);
    EXPECT_FALSE(result.query);
    // Ten seconds without a word: gone, reported lost, and the quick timetable again.
    now = lastHeard + CMcuWatchdog::kSilencePeriodMs;
    result = watchdog.Tick(now, state, true, true, lastHeard, 5);
    EXPECT_TRUE(result.dawGone);
    EXPECT_EQ(result.report, std::optional<std::uint8_t>(CMcuWatchdog::kLinkLost));
    EXPECT_FALSE(result.query);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(watchdog.Failures(), 0);
    EXPECT_EQ(watchdog.Period(), CMcuWatchdog::kIdlePeriodMs);
    // The port has cleared the lamps and the answer: the first check asks 500 ms later, and the
    // unanswered ones retry after 1 s, not 120 s.
    EXPECT_EQ(watchdog.NextWakeMs(now, lastHeard), now + 500);
    const std::int64_t gaps[] = {500, 500, 500, 500, 1000, 1000};
    for (const std::int64_t gap : gaps) {
        const std::uint64_t at = watchdog.NextWakeMs(now, lastHeard);
        EXPECT_EQ(static_cast<std::int64_t>(at - now), gap);
        now = at;
        result = watchdog.Tick(now, state, false, false, lastHeard, 5);
        EXPECT_TRUE(result.query);
        EXPECT_FALSE(result.report);
        state = 2;
    }
    // The DAW is back and answers: reported with its channel, then every 120 s as before.
    now = watchdog.NextWakeMs(now, now);
    result = watchdog.Tick(now, state, true, false, now, 5);
    EXPECT_EQ(result.report, std::optional<std::uint8_t>(5));
    EXPECT_EQ(watchdog.Period(), CMcuWatchdog::kConnectedPeriodMs);
}

TEST(McuWatchdog, SilenceAloneJudgesNothing) {
    struct Case {
        const char* name;
        bool moving;
        std::uint64_t lastHeard;  // the DAW's last datagram
    };
    // At 600 s, in the connected timetable (its checks answered).
    const Case cases[] = {
        {"a stopped DAW silent for minutes", false, 0},
        {"a playing DAW heard 9.9 s ago", true, 600000 - 9900},
    };
    for (const Case& c : cases) {
        CMcuWatchdog watchdog;
        int state = 0;
        Connect(watchdog, state);
        const auto result = watchdog.Tick(600000, state, true, c.moving, c.lastHeard, 5);
        EXPECT_FALSE(result.dawGone) << c.name;
        EXPECT_NE(result.report, std::optional<std::uint8_t>(CMcuWatchdog::kLinkLost)) << c.name;
    }
    // Nor does silence from before the timetable began: a port started beside a playing DAW
    // gives it a whole period.
    CMcuWatchdog late(50000);
    int state = 0;
    EXPECT_FALSE(late.Tick(59999, state, false, true, 0, 5).dawGone);
    EXPECT_TRUE(late.Tick(60000, state, false, true, 0, 5).dawGone);
}

TEST(McuWatchdog, ARestartInTheConnectedPeriodReportsTheLinkLostAndAsksAfter500Ms) {
    CMcuWatchdog watchdog;
    int state = 0;
    Connect(watchdog, state);
    state = 2;  // a query sent and not yet looked at
    const auto lost = watchdog.Restart(600000, state);
    EXPECT_TRUE(lost.dawGone);
    EXPECT_EQ(lost.report, std::optional<std::uint8_t>(CMcuWatchdog::kLinkLost));
    EXPECT_EQ(state, 0) << "the query sent before is not looked at";
    // The first check of the timetable, 500 ms later, asks; the answer to it is reported.
    EXPECT_FALSE(watchdog.Tick(600499, state, false, false, 600000, 5).query);
    EXPECT_TRUE(watchdog.Tick(600500, state, false, false, 600000, 5).query);
    state = 2;
    EXPECT_EQ(watchdog.Tick(601000, state, true, false, 600900, 5).report, std::optional<std::uint8_t>(5));
}

}  // namespace
}  // namespace korvane
