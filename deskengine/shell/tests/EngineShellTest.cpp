// The engine's small shell pieces: the host's announcement records, the front-panel update
// switch, and the pauses that a stop request cuts short.

#include <gtest/gtest.h>

#include <algorithm>
#include <stop_token>
#include <thread>

#include "deskengine/base/AssignDlgUpdate.h"
#include "deskengine/engine/EngineHostRecords.h"
#include "deskengine/base/EngineSettings.h"
#include "deskengine/engine/StopWait.h"
#include "platform/bus/MessageBus.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "deskengine/engine/tests/EngineTestSupport.h"
#include "testkit/fixtures/CallOnThread.h"
#include "testkit/fixtures/ManualTime.h"

namespace korvane {
namespace {

using namespace enginetest;

// Reads the text back from byte 8, two bytes a unit with the low byte first: 0xFC 0x00 gives
// U+00FC. It stops at a zero unit or at the end of the record, so a missing terminator does not
// make it fail; the caller checks that separately.
std::u16string NameIn(const HostRecord& record) {
    std::u16string name;
    for (std::size_t at = 8; at + 1 < record.size(); at += 2) {
        const auto unit = static_cast<char16_t>(record[at] | record[at + 1] << 8);
        if (unit == 0) break;
        name.push_back(unit);
    }
    return name;
}

TEST(EngineHostRecordsTest, ComputerNameIsUtf16AfterItsCodeAndCutToFifteenCharacters) {
    const struct {
        const char* given;
        std::u16string expected;
    } cases[] = {
        {"CONSOLE-PC", u"CONSOLE-PC"},
        {"a-very-long-computer-name", u"a-very-long-com"},
        {"Mischpult\xC3\xBC", u"Mischpult\u00FC"},
    };
    // The limit counts characters, not the bytes given: the third name is 11 bytes of UTF-8 but 10
    // characters. A name cut to 15 fills bytes 8 to 37, which puts its terminator at byte 38.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const HostRecord record = BuildComputerNameRecord(c.given);
        EXPECT_EQ(record[0] | record[1] << 8, 9);
        EXPECT_EQ(std::count(record.begin() + 2, record.begin() + 8, 0), 6) << "reserved bytes are zero";
        EXPECT_EQ(NameIn(record), c.expected);
        EXPECT_EQ(record[8 + 2 * c.expected.size()], 0) << "terminated";
    }
    EXPECT_FALSE(NameIn(BuildComputerNameRecord()).empty()) << "this computer's own name";
}

TEST(EngineHostRecordsTest, AttachRecordCarriesMinusOneAndNothingElse) {
    const HostRecord record = BuildAttachRecord();
    HostRecord expected{};
    // 265 is 0x0109, so the record starts with 0x09, 0x01. The four 0xFF bytes at offset 4 are -1
    // as a 32-bit integer, and comparing whole records proves the rest zero.
    expected[0] = 265 & 0xFF;
    expected[1] = 265 >> 8;
    std::fill(expected.begin() + 4, expected.begin() + 8, 0xFF);
    EXPECT_EQ(record, expected);
}

TEST(AssignDlgUpdateTest, TheUpdateSwitchHoldsEveryUpdateBackExcept1008) {
    testkit::ScopedSuite suite;
    WatchWindow window;
    EngineSettings& settings = GetEngineSettings();
    settings.nAssignDlgUpdate = platform::MessageBus::registerMessage("AssignDlgUpdate");
    const struct {
        std::int32_t switchValue;
        std::int32_t code;
        bool posted;
    } cases[] = {{1, 1045, true}, {5, 1022, true}, {0, 1045, false}, {0, 1008, true}, {1, 1008, true}};
    // The switch is read from the shared settings at the time of the call. Zero stops code 1045
    // but not 1008, and 5 works like 1, so four of the five cases reach the window.
    for (const auto& c : cases) {
        settings.nForceDlg = c.switchValue;
        EXPECT_EQ(PostAssignDlgUpdate(c.code, 7), c.posted) << c.switchValue << " " << c.code;
    }
    ASSERT_TRUE(window.Flush());
    const auto updates = window.Matching([&](const auto& m) { return m.message == settings.nAssignDlgUpdate.load(); });
    ASSERT_EQ(updates.size(), 4u);
    EXPECT_EQ(updates[0].message.wParam, 1045u);
    EXPECT_EQ(updates[0].message.lParam, 7);
    settings.hMainWindow = 0;
    EXPECT_FALSE(PostAssignDlgUpdate(1008, 0)) << "no main window, nothing posted";
    // The settings are shared by the whole process, so the switch is left on for whatever runs
    // next.
    settings.nForceDlg = 1;
}

TEST(StopWaitTest, AStopEndsALongPauseAtOnceAndAPauseRunsItsTimeOtherwise) {
    std::stop_source stop;
    const StopWait wait(stop.get_token());
    {
        // The manual clock lives only in this block: 5'000 plus the pause of 300'000 gives the
        // 305'000 expected below. The next pause must not run out this way, as it has to be still
        // waiting when the stop comes.
        testkit::ManualTime time(5'000);
        EXPECT_TRUE(wait.SleepFor(300'000)) << "the manual clock moves through the pause";
        EXPECT_GE(time.now(), 305'000u);
    }

    testkit::CallOnThread pausing([&] { return wait.SleepFor(600'000); });
    // The stop is requested only once the thread is blocked; an earlier one would test just the
    // pause that begins after a stop, which the last line covers.
    pausing.waitUntilBlockedInAnyWait();
    stop.request_stop();
    EXPECT_TRUE(pausing.endsWithin());
    EXPECT_FALSE(pausing.result());
    EXPECT_FALSE(wait.SleepFor(1)) << "a pause after the stop ends at once";
}

}  // namespace
}  // namespace korvane
