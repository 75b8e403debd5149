// The time left of a download, as the firmware window shows it beside the percent: measured
// from the last whole percent, blank until one has been measured (unless past 90 %).

#include <gtest/gtest.h>

#include <string>

#include "deskengine/firmware/FirmwareLinks.h"
#include "deskengine/firmware/FirmwareUpdate.h"
#include "deskengine/firmware/FirmwareUpdateSink.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

class NoLinks final : public FirmwareLinks {
public:
    CGenericCommunicationsDevice* ToConsole() override { return nullptr; }
    CGenericCommunicationsDevice* FromConsole() override { return nullptr; }
    void SetBootloadingMode(bool) override {}
};

class TimeLeftTest : public ::testing::Test {
protected:
    testkit::ScopedSuite suite;
    testkit::ManualTime time{50'000};
    NoLinks links;
    NullFirmwareUpdateSink sink;
    CFirmwareUpdate update{links, sink};
    void After(std::uint64_t ms) { time.clock().advance(std::chrono::milliseconds(ms)); }
};

TEST_F(TimeLeftTest, BlankUntilTheFirstWholePercentIsMeasured) {
    update.ResetTimeLeft();
    After(400);
    EXPECT_EQ(update.TimeLeftText(0.0), std::string(23, ' '));
    EXPECT_EQ(update.TimeLeftText(0.9), std::string(23, ' '));
    // A jump to 95 % counts as one percent in the time since the last: 0.4 s x 5.
    EXPECT_EQ(update.TimeLeftText(95.0), "Time 0:02 left ");
    // No time left to show, but past 90 %: the zero time is shown.
    update.ResetTimeLeft();
    EXPECT_EQ(update.TimeLeftText(92.0), "Time 0:00 left ");
    EXPECT_EQ(update.TimeLeftText(89.0), std::string(23, ' '));
}

TEST_F(TimeLeftTest, TheLastWholePercentsLengthTimesWhatIsLeft) {
    update.ResetTimeLeft();
    struct Step {
        std::uint64_t afterMs;
        double percent;
        const char* text;
    } steps[] = {
        {3000, 1.0, "Time 4:57 left "},   // 3 s a percent, 99 left
        {500, 1.5, "Time 4:55 left "},    // no new whole percent: the same 3 s, 98.5 left
        {500, 2.0, "Time 1:38 left "},    // 1 s since the last whole percent, 98 left
        {0, 2.2, "Time 1:37 left "},
        {250, 3.0, "Time 0:24 left "},    // 0.25 s, 97 left: 24.25 s
    };
    for (const Step& s : steps) {
        After(s.afterMs);
        EXPECT_EQ(update.TimeLeftText(s.percent), s.text) << s.percent;
    }
}

TEST_F(TimeLeftTest, ResetStartsTheMeasureAgain) {
    update.ResetTimeLeft();
    After(6000);
    EXPECT_EQ(update.TimeLeftText(1.0), "Time 9:54 left ");
    update.ResetTimeLeft();
    After(100);
    EXPECT_EQ(update.TimeLeftText(0.5), std::string(23, ' ')) << "the new download has measured nothing yet";
    After(900);
    EXPECT_EQ(update.TimeLeftText(1.0), "Time 1:39 left ");
}

}  // namespace
}  // namespace korvane
