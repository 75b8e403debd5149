/*
 * Runs the event cases shared with the in-process event against NamedEvent, then checks what only
 * a name brings: finding an existing event, its lifetime, removal, separate suites and refused
 * names. Each test declares its ScopedSuite before its events, so the handles close while that
 * suite is still in place.
 */
#include "platform/sync/NamedEvent.h"

#include <gtest/gtest.h>

#include "platform/sync/tests/EventTestCases.h"
#include "testkit/fixtures/ScopedSuite.h"

using korvane::platform::NamedEvent;
using korvane::platform::ResetMode;
using korvane::testkit::ScopedSuite;
namespace cases = korvane::platform::testcases;
using namespace std::chrono_literals;

namespace {
// Each event of a table case under a name of its own.
cases::MakeEvent<NamedEvent> namedEvents() {
    // Copies of the returned function share this counter, so the names run Case0, Case1 and so on
    // without repeating. The wait-any cases hold three events open at once; under one name they
    // would all be the same event, with the mode and state of the first.
    auto counter = std::make_shared<int>(0);
    return [counter](ResetMode mode, bool initiallySet) {
        return std::make_unique<NamedEvent>(
            NamedEvent::create("Case" + std::to_string((*counter)++), mode, initiallySet));
    };
}
}  // namespace

TEST(NamedEventTest, AutoAndManualResetFollowTheirRules) {
    ScopedSuite suite;
    cases::runResetCases<NamedEvent>(namedEvents());
}

TEST(NamedEventTest, WaitAnyTakesTheLowestSetIndexOnly) {
    ScopedSuite suite;
    cases::runAnyCases<NamedEvent>(namedEvents());
}

TEST(NamedEventTest, AutoResetWakesOneWaiterManualWakesAll) {
    ScopedSuite suite;
    cases::runWakeCounts<NamedEvent>(namedEvents());
}

TEST(NamedEventTest, WaitAnyReportsTheEventAnotherThreadSet) {
    ScopedSuite suite;
    cases::runWaitAnyAcrossThreads<NamedEvent>(namedEvents());
}

TEST(NamedEventTest, LongTimeoutsEndAtOnceOnAManualClock) {
    ScopedSuite suite;
    cases::runLongTimeoutsOnManualClock<NamedEvent>(namedEvents());
}

TEST(NamedEventTest, OpeningFindsTheCreatorsEventWithItsModeAndState) {
    ScopedSuite suite;
    EXPECT_FALSE(NamedEvent::open("LinkEventSend").has_value());

    NamedEvent creator = NamedEvent::create("LinkEventSend", ResetMode::Manual, false);
    EXPECT_TRUE(creator.createdNew());
    // A second creator's parameters do not change the event that exists.
    NamedEvent second = NamedEvent::create("LinkEventSend", ResetMode::Auto, true);
    EXPECT_FALSE(second.createdNew());
    // The second call asked for an auto event that starts set, so both values read here can only
    // come from the first creator.
    EXPECT_EQ(second.mode(), ResetMode::Manual);
    EXPECT_FALSE(second.isSet());

    std::optional<NamedEvent> opened = NamedEvent::open("LinkEventSend");
    ASSERT_TRUE(opened.has_value());
    EXPECT_FALSE(opened->createdNew());
    // Set through one handle, seen through the two others, then cleared through the opened one and
    // read back through the creator: the state belongs to the event, not to a handle.
    creator.set();
    EXPECT_TRUE(opened->wait(0ms));
    EXPECT_TRUE(second.wait(0ms));  // manual: still set for every handle
    opened->reset();
    EXPECT_FALSE(creator.isSet());
}

TEST(NamedEventTest, EventEndsWithItsLastHandle) {
    ScopedSuite suite;
    {
        NamedEvent first = NamedEvent::create("Attach", ResetMode::Manual, false);
        {
            NamedEvent second = NamedEvent::create("Attach", ResetMode::Manual, false);
            // Set through the handle that closes first, so the state has to outlive the handle
            // that changed it.
            second.set();
        }
        // One handle is still open: the state stays.
        EXPECT_TRUE(NamedEvent::open("Attach")->isSet());
    }
    // The temporary handle opened above ended with its own statement, so closing the first handle
    // was the last close.
    EXPECT_FALSE(NamedEvent::open("Attach").has_value());
    NamedEvent again = NamedEvent::create("Attach", ResetMode::Manual, false);
    EXPECT_TRUE(again.createdNew());
    // The earlier event was left set; a clear one here shows that nothing of it was reused.
    EXPECT_FALSE(again.isSet());
}

// An event whose name is removed stays with its holder alone: no one opens it, a new one of the
// name is another event, and nothing of it is left under the name once its holder goes.
TEST(NamedEventTest, ARemovedNameLeavesTheEventToItsHolder) {
    ScopedSuite suite;
    NamedEvent held = NamedEvent::create("Wake", ResetMode::Auto, false);
    EXPECT_TRUE(NamedEvent::remove("Wake"));
    // The name went with the first call although the event is still held, so there is nothing left
    // to remove.
    EXPECT_FALSE(NamedEvent::remove("Wake"));
    EXPECT_FALSE(NamedEvent::open("Wake").has_value());
    NamedEvent other = NamedEvent::create("Wake", ResetMode::Auto, false);
    EXPECT_TRUE(other.createdNew());
    // Two events of one name now exist side by side; a set on the old one must reach its holder
    // and leave the new one clear.
    held.set();
    EXPECT_FALSE(other.isSet());
    EXPECT_TRUE(held.wait(0ms));
}

TEST(NamedEventTest, TwoSuiteRootsNeverShareAnEvent) {
    ScopedSuite first;
    NamedEvent inFirst = NamedEvent::create("REPLAY_LINKAttachSrv", ResetMode::Manual, true);
    {
        ScopedSuite second;
        EXPECT_FALSE(NamedEvent::open("REPLAY_LINKAttachSrv").has_value());
        NamedEvent inSecond = NamedEvent::create("REPLAY_LINKAttachSrv", ResetMode::Manual, false);
        EXPECT_TRUE(inSecond.createdNew());
        EXPECT_FALSE(inSecond.isSet());
        inSecond.set();
        // The reset follows the set on purpose: if both roots shared one event, it would clear the
        // second as well and the next check would fail.
        inFirst.reset();
        EXPECT_TRUE(inSecond.isSet());
    }
    EXPECT_FALSE(inFirst.isSet());
}

TEST(NamedEventTest, BadNamesAndListsAreRefused) {
    ScopedSuite suite;
    EXPECT_THROW(NamedEvent::create("", ResetMode::Auto, false), std::invalid_argument);
    EXPECT_THROW(NamedEvent::create("a/b", ResetMode::Auto, false), std::invalid_argument);
    // A file name on Linux holds at most 255 bytes. A name of 300 must be refused as a bad
    // argument, not reported as an event that no one has.
    EXPECT_THROW(NamedEvent::open(std::string(300, 'x')), std::invalid_argument);
    EXPECT_THROW(NamedEvent::waitAny({}, 0ms), std::invalid_argument);
}
