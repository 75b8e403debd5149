// The bound of a queue filled from outside: entries below it are admitted, past it refused and
// counted, and each spell of refusals logged once.

#include "bridges/core/QueueOverflow.h"

#include <gtest/gtest.h>

#include "testkit/fixtures/EventLogCapture.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

std::size_t Logged(const testkit::EventLogCapture& log, std::string_view name) {
    std::size_t count = 0;
    for (const auto& entry : log.entries()) count += entry.text.find(name) != std::string::npos ? 1 : 0;
    return count;
}

TEST(QueueOverflow, RefusesPastTheBoundCountsAndLogsEachSpellOnce) {
    testkit::ScopedSuite suite;
    testkit::EventLogCapture log;
    CQueueOverflow bound("The test queue", 3);
    // (entries queued, admitted, dropped so far, spells so far)
    struct Step {
        std::size_t queued;
        bool admitted;
        std::uint64_t dropped, spells;
    };
    const Step steps[] = {
        {0, true, 0, 0}, {2, true, 0, 0}, {3, false, 1, 1}, {3, false, 2, 1}, {7, false, 3, 1},
        {2, true, 3, 1},  // room again: the spell ends
        {3, false, 4, 2}, {0, true, 4, 2},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(bound.Admit(step.queued), step.admitted) << step.queued;
        EXPECT_EQ(bound.Dropped(), step.dropped);
        EXPECT_EQ(bound.Spells(), step.spells);
    }
    EXPECT_EQ(Logged(log, "The test queue is full (3 entries wait)"), 2u);
}

}  // namespace
}  // namespace korvane
