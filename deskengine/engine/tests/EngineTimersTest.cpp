// The engine timers' periodic jobs on the suite clock: the desk-mode message, the two start-up
// checks that ask the channel panels again, and the round-robin poll of the AES/FireWire cards.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "deskengine/engine/EngineTimers.h"
#include <array>

#include "deskengine/panellink/ConsoleMessage.h"
#include "testkit/fixtures/ManualTime.h"

namespace korvane {
namespace {

using testkit::ManualTime;

// Drives CEngineTimers by hand: a test arms a job, moves the manual clock on, runs one Service
// pass and compares what the timers asked of this host. RecordingHost answers the timers'
// questions from its public fields and writes their requests to calls as short texts, such as
// "mark 15 0" for change set 15 on bank 0. A job fires only once the clock is past its stored
// time, which is why several tests step to the exact time, where nothing happens, and then 1 ms
// further.
class RecordingHost : public CEngineTimers::Host {
public:
    std::set<std::pair<int, int>> panels;
    bool bootloading = false;
    bool storeIdle = true;
    std::array<std::uint8_t, 8> routingReplies{};
    // One byte per bank, one bit per channel, and a clear bit is a channel that has not answered.
    // 0xF0 here therefore leads to the request 0x0F.
    std::array<std::uint8_t, 8> optionsPresent{};
    std::array<std::uint8_t, 8> optionsRequest{};
    std::vector<std::string> calls;

    bool IsBootloading() const override { return bootloading; }
    bool IsPanelPresent(int id, int type) const override { return panels.count({id, type}) != 0; }
    bool IsSnapshotStoreIdle() const override { return storeIdle; }
    void MarkBankChanged(int changeSet, int bank) override {
        calls.push_back("mark " + std::to_string(changeSet) + " " + std::to_string(bank));
    }
    void SendDeskMode() override { calls.push_back("desk mode"); }
    void SendToConsole(std::span<const std::uint8_t> m) override {
        std::string text = "console";
        for (std::uint8_t b : m) text += " " + std::to_string(b);
        calls.push_back(text);
    }
    std::uint8_t RoutingHardwareReplies(int bank) const override { return routingReplies[static_cast<std::size_t>(bank)]; }
    std::uint8_t OptionsPresent(int bank) const override { return optionsPresent[static_cast<std::size_t>(bank)]; }
    void SetOptionsRequest(int bank, std::uint8_t bits) override { optionsRequest[static_cast<std::size_t>(bank)] = bits; }
    // Hands over the list and leaves it empty, so a comparison covers just the calls made since
    // the last Take.
    std::vector<std::string> Take() { return std::exchange(calls, {}); }
};

class EngineTimersTest : public ::testing::Test {
protected:
    EngineTimersTest() {
        timers.ResetDesk();
        timers.PutOffDeskMode(CEngineTimers::kNone);  // the desk-mode message is not under test here
    }
    // One work pass after the clock moved on by ms.
    std::vector<std::string> PassAfter(std::uint64_t ms) {
        time.clock().advance(std::chrono::milliseconds(ms));
        timers.Service(time.now());
        return host.Take();
    }

    ManualTime time{1'000'000};
    // The host has to stand before the timers, which are built on it and destroyed before it.
    RecordingHost host;
    CEngineTimers timers{host};
};

using Calls = std::vector<std::string>;

TEST_F(EngineTimersTest, TheDeskModeGoesAtOnceAfterTheDeskResetThenEveryFiveSeconds) {
    // Resets again because the fixture's constructor put the desk-mode message off; this reset
    // makes it due at once.
    timers.ResetDesk();
    EXPECT_EQ(PassAfter(0), Calls{"desk mode"});
    EXPECT_EQ(PassAfter(5000), Calls{}) << "a time equal to the due time fires in the next pass";
    EXPECT_EQ(PassAfter(1), Calls{"desk mode"});
    host.bootloading = true;
    EXPECT_EQ(PassAfter(5001), Calls{"desk mode"}) << "bootloading stops the checks, not the desk mode";
}

TEST_F(EngineTimersTest, TheRoutingHardwareCheckAsksOnceTheBanksWithChannelsMissing) {
    host.panels = {{0, enChannelBP}, {1, enChannelBP}, {3, enChannelBP}};
    // Bank 0 is complete, bank 1 lacks one channel (0x7F) and bank 3 lacks all eight, so the marks
    // go to banks 1 and 3.
    host.routingReplies = {0xFF, 0x7F, 0x00, 0x00, 0xFF, 0, 0, 0};  // bank 2 has no panel
    timers.StartDelayedRefreshes(time.now());
    // StartDelayedRefreshes arms both checks; left on, the options check would add its own "mark
    // 15" calls to the list.
    timers.m_bOptionsCheck = false;
    EXPECT_EQ(PassAfter(10000), Calls{});
    host.storeIdle = false;
    EXPECT_EQ(PassAfter(1), Calls{}) << "a busy snapshot store puts it off";
    host.storeIdle = true;
    // The busy look came at 10001 ms, so the new time is 20001 ms. This pass lands exactly on it,
    // and the next one, at 20002 ms, acts.
    EXPECT_EQ(PassAfter(10000), Calls{}) << "by another 10 s from the look that was put off";
    EXPECT_EQ(PassAfter(1), (Calls{"mark 14 1", "mark 14 3"}));
    EXPECT_FALSE(timers.IsRoutingHardwareCheckPending());
    EXPECT_EQ(PassAfter(20000), Calls{}) << "once";
}

TEST_F(EngineTimersTest, TheOptionsCheckAsksTheSilentChannelsFiveTimesFirstAfterFiveAndAHalfSeconds) {
    host.panels = {{0, enChannelBP}, {5, enChannelBP}};
    host.optionsPresent[0] = 0xF0;
    host.optionsPresent[5] = 0xFF;
    timers.StartDelayedRefreshes(time.now());
    host.routingReplies.fill(0xFF);  // every channel answered: the routing check asks for nothing
    EXPECT_EQ(PassAfter(5500), Calls{});
    EXPECT_EQ(PassAfter(1), Calls{"mark 15 0"}) << "bank 5 has every answer";
    EXPECT_EQ(host.optionsRequest[0], 0x0F);
    EXPECT_EQ(host.optionsRequest[5], 0x00);
    // Now only bit 0 is silent, so the request shrinks from 0x0F to 0x01: the bits follow the
    // answers present when the request is made.
    host.optionsPresent[0] = 0xFE;  // more answers came
    int asked = 1;
    for (int pass = 0; pass < 10; ++pass) {
        const Calls calls = PassAfter(2001);
        if (!calls.empty()) {
            EXPECT_EQ(calls, Calls{"mark 15 0"});
            ++asked;
        }
    }
    EXPECT_EQ(asked, 5);
    EXPECT_EQ(host.optionsRequest[0], 0x01);
    EXPECT_FALSE(timers.m_bOptionsCheck);
}

TEST_F(EngineTimersTest, CardsArePolledRoundRobinEveryThreeSeconds) {
    host.panels = {{2, enAesFirewire}, {5, enAesFirewire}};
    timers.StartCardPoll(time.now());
    Calls polls;
    // The passes at 4, 8, 12 and 16 s poll. At 3 s the time is only equal, and the next 3 s count
    // from the pass that polled; counted from the missed due time they would give a fifth poll.
    for (int pass = 0; pass < 16; ++pass)
        for (const std::string& call : PassAfter(1000)) polls.push_back(call);
    EXPECT_EQ(polls, (Calls{"console 0 0 2 11", "console 0 0 5 11", "console 0 0 2 11", "console 0 0 5 11"}));
    EXPECT_EQ(timers.m_nCardPollId, 5);
    host.panels.insert({0, enAesFirewire});
    EXPECT_EQ(PassAfter(3001), Calls{"console 0 0 0 11"}) << "after ID 5 the search goes on at 6 and wraps";
    host.bootloading = true;
    EXPECT_EQ(PassAfter(6001), Calls{});
}

TEST_F(EngineTimersTest, NoCardAtTheFirstPollMeansNoCardPollForTheRun) {
    // The first poll finds no card and ends the job, so a card that turns up afterwards is not
    // polled.
    timers.StartCardPoll(time.now());
    EXPECT_EQ(PassAfter(3001), Calls{});
    host.panels = {{1, enAesFirewire}};
    EXPECT_EQ(PassAfter(3001), Calls{});
    EXPECT_EQ(PassAfter(30000), Calls{});
}

TEST_F(EngineTimersTest, ATimeNotSetNeverFires) {
    timers.m_bOptionsCheck = true;  // armed without a time: the desk reset's state before the mix reset
    host.panels = {{0, enChannelBP}};
    EXPECT_EQ(timers.m_qwOptionsCheckTick, CEngineTimers::kNone);
    EXPECT_EQ(PassAfter(100'000), Calls{});
}

// The idle main loop sleeps until NextDue: a pass a millisecond earlier must find nothing to do,
// and a pass at that time must do the job, for every job as they interleave.
TEST_F(EngineTimersTest, NextDueIsTheFirstTimeAPassActs) {
    host.panels = {{0, enChannelBP}, {3, enAesFirewire}};
    host.optionsPresent[0] = 0x0F;
    // The fixture put the desk mode off. This reset arms it again, and the pass and Take below
    // swallow the message that goes at once.
    timers.ResetDesk();
    timers.Service(time.now());
    host.Take();
    timers.StartCardPoll(time.now());
    time.clock().advance(std::chrono::milliseconds(700));
    // Armed 700 ms after the card poll, so that the jobs' due times are staggered.
    timers.StartDelayedRefreshes(time.now());
    std::set<std::string> seen;
    for (int job = 0; job < 20; ++job) {
        const std::uint64_t due = timers.NextDue();
        ASSERT_NE(due, CEngineTimers::kNone) << job;
        // The subtraction below is unsigned: with due equal to now it would wrap round to a huge
        // step.
        ASSERT_GT(due, time.now()) << job;
        time.clock().advance(std::chrono::milliseconds(due - 1 - time.now()));
        timers.Service(time.now());
        EXPECT_EQ(host.Take(), Calls{}) << "a millisecond before the due time, job " << job;
        time.clock().advance(std::chrono::milliseconds(1));
        timers.Service(time.now());
        const Calls calls = host.Take();
        EXPECT_FALSE(calls.empty()) << "at the due time, job " << job;
        // The first word tells the kind of job: "mark 15 0" is kept as "mark".
        for (const std::string& call : calls) seen.insert(call.substr(0, call.find(' ')));
    }
    EXPECT_EQ(seen, (std::set<std::string>{"console", "desk", "mark"})) << "every kind of job came due";
}

TEST_F(EngineTimersTest, NothingArmedIsNeverDue) {
    EXPECT_EQ(timers.NextDue(), CEngineTimers::kNone);
    timers.m_bOptionsCheck = true;  // armed without a time
    EXPECT_EQ(timers.NextDue(), CEngineTimers::kNone);
}

}  // namespace
}  // namespace korvane
