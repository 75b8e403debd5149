#include "bridges/mcu/McuWatchdog.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace korvane
