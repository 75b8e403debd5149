// The engine timers, the commands message and the preamplifier records as the running engine
// serves them: started against the embedded host double with the fake DeskScreen listening, the
// loop's timers on a manual clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/wire/DeskRecords.h"
#include "common/wire/EventMessage.h"
#include "deskengine/engine/EngineRoot.h"
#include "deskengine/engine/EngineParts.h"
#include "deskengine/engine/MainAss.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/engine/EngineScreenLink.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/host/EmbeddedHostDouble.h"
#include "testkit/screen/FakeDeskScreen.h"
#include "EngineTestSupport.h"

namespace korvane {
namespace {

using namespace enginetest;
using testkit::EmbeddedHostDouble;
using testkit::FakeDeskScreen;
using testkit::ManualTime;
using testkit::ScopedSuite;
using Bytes = std::vector<std::uint8_t>;

// Runs a whole engine on its own threads between a host double and a screen double. Results arrive
// some time after their cause, so the tests wait for them with a limit, and compare with a count
// taken beforehand where the same message could have been sent earlier.
class TimersAndCommandsEngineTest : public ::testing::Test {
protected:
    TimersAndCommandsEngineTest() { UseLocalHost(0); }

    // Waits for the main loop first and for the screen's connection second. Tests send through the
    // screen straight afterwards, so both must hold before they go on.
    bool Start() {
        return eventually([&] { return root->m_pEngine->IsInMainLoop(); }, 60s) && screen.waitForConnection(60s);
    }
    // Compares complete messages over everything the host has received since it started, so one
    // differing byte means no match. Callers that want new messages subtract or compare an earlier
    // count.
    std::size_t Count(const Bytes& message) const {
        const auto sent = host.consoleMessages();
        return static_cast<std::size_t>(std::count(sent.begin(), sent.end(), message));
    }

    ScopedSuite suite{ScopedSuite::Ports::Leased};
    CompanionRecorder companions;
    WatchWindow window;
    FakeDeskScreen screen;
    // Made before the engine and gone after it: the engine's threads wait on its clock.
    std::optional<ManualTime> time;
    // The two type 11 entries, IDs 1 and 4, are the cards polled in turn. ID 9 of type 7 is the
    // monitor panel, ID 10 of type 8 receives the desk mode, and panel 2 of type 1 takes the
    // preamp selects.
    EmbeddedHostDouble host{{.panels = {{.id = 0, .type = 1, .link = 4},
                                        {.id = 2, .type = 1, .link = 5},
                                        {.id = 1, .type = 11, .link = 14},
                                        {.id = 4, .type = 11, .link = 14},
                                        {.id = 9, .type = 7, .link = 2},
                                        {.id = 10, .type = 8, .link = 2}}}};
    // Declared last and therefore destroyed first, so the engine is gone before the screen and
    // host it talks to.
    std::unique_ptr<CEngineRoot> root = std::make_unique<CEngineRoot>(0);
};

TEST_F(TimersAndCommandsEngineTest, TheLoopPollsTheCardsInTurnAndSendsTheDeskModeOnItsClock) {
    ASSERT_TRUE(Start());
    // The last poll and desk mode went on the real clock: the manual one starts beyond them.
    const std::uint64_t start = platform::RealClock().uptimeMs() + 60'000;
    time.emplace(start);
    // In the messages here byte 1 is the command and bytes 2 and 3 are the panel's ID and type. A
    // generic command (0x0D) then has its number, its data length and the data: 13, 1, 0 sets desk
    // mode 0.
    const Bytes pollOne{0, 0x00, 1, 11}, pollFour{0, 0x00, 4, 11}, deskMode{0, 0x0D, 10, 8, 13, 1, 0};
    const Bytes monitorMode{0, 0x0D, 9, 7, 13, 1, 0};
    // Desk modes sent before the manual clock took over are subtracted later, so only those due on
    // that clock count.
    const std::size_t modes = Count(deskMode);
    const std::size_t monitorModes = Count(monitorMode);
    // 12.5 s leaves room for four polls 3 s apart, two for each card, and for two desk modes 5 s
    // apart.
    ASSERT_TRUE(time->runWhileTimeMoves([&] { return eventually([&] { return time->now() > start + 12'500; }, 60s); }));
    EXPECT_TRUE(eventually([&] { return Count(pollOne) >= 2 && Count(pollFour) >= 2; }, 10s))
        << "both cards, every 3 s in turn";
    EXPECT_GE(Count(deskMode) - modes, 2u) << "the desk mode every 5 s";
    EXPECT_GE(Count(monitorMode) - monitorModes, 2u) << "to the monitor too (no plug-in host has the masters)";
    const auto sent = host.consoleMessages();
    std::vector<int> order;
    for (const Bytes& m : sent)
        if (m == pollOne || m == pollFour) order.push_back(m[2]);
    // Two equal neighbours would mean that a card was polled twice running. The whole record is
    // checked, including the polls made before the clock was replaced.
    for (std::size_t i = 1; i < order.size(); ++i) EXPECT_NE(order[i], order[i - 1]) << "round robin";
    root.reset();
}

// The event names what changed but does not carry the value: its only data byte is zero in each
// case. The engine has to read the setting from the registry, which is why it is stored before the
// event is sent.
TEST_F(TimersAndCommandsEngineTest, TheScreensSettingsEventsSendTheOperatorsStoredSettingsToTheMonitorPanel) {
    ASSERT_TRUE(Start());
    const CCurrentUserRegistryObject user;
    const CLocalMachineRegistryObject machine;
    struct Case {
        const char* what;
        std::function<void()> store;
        std::int32_t event;
        Bytes expected;  // generic command to the monitor panel (ID 9, type 7)
    };
    // The cases run in this order on one engine. The second depends on the first, since switching
    // the level lock off follows its having been on. The last combines two machine settings into
    // one data byte, 8.
    const Case cases[] = {
        {"lock monitor level on", [&] { user.WriteInt(SuiteRegistryKey, "LockCRM_Settings", 1); }, 10,
         {0, 0x0D, 9, 7, 31, 1, 1}},
        {"lock monitor level off again", [&] { user.WriteInt(SuiteRegistryKey, "LockCRM_Settings", 0); }, 10,
         {0, 0x0D, 9, 7, 31, 1, 0}},
        {"talkback output enabled", [&] { user.WriteInt(SuiteRegistryKey, "TBEnable_Settings", 1); }, 17,
         {0, 0x0D, 9, 7, 35, 1, 1}},
        {"automatic talkback latched (2)", [&] { user.WriteInt(SuiteRegistryKey, "AutoTB_Settings", 2); }, 6,
         {0, 0x0D, 9, 7, 24, 2, 1, 0}},
        {"external talkback to all, a machine setting",
         [&] {
             machine.WriteInt(SuiteRegistryKey, "ExtTB_TB", 1);
             machine.WriteInt(SuiteRegistryKey, "ExtTB_TBALL", 1);
         },
         39, {0, 0x0D, 9, 7, 50, 1, 8}},
    };
    for (const Case& c : cases) {
        c.store();
        // Taken just before the event because the same command may already be in the record, for
        // example from start-up; only a further one proves that the event caused it.
        const std::size_t before = Count(c.expected);
        ASSERT_TRUE(screen.send(EventMessage::withBytes(c.event, Bytes{0})));
        EXPECT_TRUE(eventually([&] { return Count(c.expected) > before; }, 30s)) << c.what;
    }
}

TEST_F(TimersAndCommandsEngineTest, AStripInRecallShowsAsTheDeskModeUntilTheRecallStops) {
    ASSERT_TRUE(Start());
    // Without automation the recall desk mode is 4; the stop brings back mode 0.
    const Bytes recall{0, 0x0D, 10, 8, 13, 1, 4}, plain{0, 0x0D, 10, 8, 13, 1, 0};
    RecallCommandMessage select;
    select.action = 3;
    select.data = {5, 0, 1, 0};  // strip 5, on
    ASSERT_TRUE(screen.send(select));
    // Any occurrence will do, since mode 4 belongs to a recall and none was open before.
    EXPECT_TRUE(eventually([&] { return Count(recall) > 0; }, 30s)) << "the select's desk mode";
    // Mode 0 is also the ordinary desk mode and may have been sent already, so the stop is
    // recognised by an increase.
    const std::size_t plainBefore = Count(plain);
    RecallCommandMessage stop;
    stop.action = 4;
    ASSERT_TRUE(screen.send(stop));
    EXPECT_TRUE(eventually([&] { return Count(plain) > plainBefore; }, 30s)) << "the stop's desk mode";
}

TEST_F(TimersAndCommandsEngineTest, TheCommandsMessageIsStoredAfterThePowerUpReportAndEchoedToTheScreen) {
    ASSERT_TRUE(Start());
    // Noted before anything is sent, so that the searches below cover every answer and leave out
    // what the screen received at start-up.
    const std::size_t from = screen.receivedCount();
    // The last three bytes are the flags. The first such report is ignored whatever it holds; its
    // 0x0F differs from the 0x05 of the second, so the two can be told apart at the screen.
    const Bytes powerUp{9, 0x73, 9, 7, 0, 0, 0x0F, 0x00, 0x00};
    ASSERT_TRUE(host.sendToEngine(powerUp));
    const Bytes report{9, 0x73, 9, 7, 0, 0, 0x05, 0x80, 0x01};
    ASSERT_TRUE(host.sendToEngine(report));
    const auto received = screen.waitFor(
        [](const testkit::ReceivedDeskMessage& m) {
            const auto* settings = m.as<SettingsMessage>();
            return settings != nullptr && settings->flagBytes[0] == 0x05;
        },
        30s, from);
    ASSERT_TRUE(received);
    const auto* record = received->as<SettingsMessage>();
    EXPECT_EQ(record->flagBytes, (std::array<std::uint8_t, 3>{0x05, 0x80, 0x01}));
    // Reports one item in place of the flags: kind 1, a length of 2, then index 23 and value 99.
    const Bytes single{8, 0x73, 9, 7, 1, 2, 23, 99};
    ASSERT_TRUE(host.sendToEngine(single));
    const auto item = screen.waitForRecord<SettingsItemMessage>(30s, from);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->kind, 1);
    EXPECT_EQ(item->index, 23);
    EXPECT_EQ(item->value, 99);
    // The engine's threads are still running, so its mix setup is read under the lock, which is
    // held to the end of the test.
    auto lock = root->m_pEngine->LockEngine();
    EXPECT_EQ(root->m_pEngine->GetParts()->MixSetup().commandsBlock.bytes[16], 0x05);
    // A wait of zero looks only through what has already come in. That is enough, because the echo
    // of the later report has arrived and one for the power-up report would have come before it.
    EXPECT_FALSE(screen.waitFor(
        [](const testkit::ReceivedDeskMessage& m) {
            const auto* settings = m.as<SettingsMessage>();
            return settings != nullptr && settings->flagBytes[0] == 0x0F;
        },
        0s, from))
        << "the power-up report is passed over";
    // Item 23 is stored in byte 42, the last of the block, behind the three flag bytes at 16 to
    // 18.
    EXPECT_EQ(root->m_pEngine->GetParts()->MixSetup().commandsBlock.bytes[42], 99);
}

TEST_F(TimersAndCommandsEngineTest, PreampSlotsReachThePanelOfTheirCardAndPreampHuiLinkOnlyWhenAsked) {
    ASSERT_TRUE(Start());
    CEngineScreenLink& link = *root->m_pEngine->GetScreenLinkEngine();
    std::uint64_t sentAt = 0;
    {
        // The tables are shared with the running engine, so filling them and sending from them
        // happen under one lock. It is released before the waits below, which need the engine to
        // go on.
        auto lock = root->m_pEngine->LockEngine();
        CPreampTables& preamps = link.GetPreamps();
        EXPECT_FALSE(preamps.refresh) << "the desk reset clears the send switch";
        preamps.Slot(3, 1) = {1, 10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // mic, gain 10, switch 1
        preamps.Slot(4, 0) = {0, 0, 0, 0, 0, 0, 0, 4, 0, 1, 0, 0};   // line, gain 4, switch 2
        // Cards are numbered from 1 with two to a bank, so 5 and 6 both belong to bank 2 and reach
        // panel 2. Slot 1 on the odd card becomes bit 1 (0x02), and slot 0 on the even card
        // becomes bit 4 (0x10).
        preamps.assignment[3] = 5;  // odd card: the low four bits of bank 2
        preamps.assignment[4] = 6;  // even card: the high four bits
        preamps.assignment[5] = 0;  // no card
        link.SendPreampSelect(3, 1);
        link.SendPreampSelect(4, 0);
        link.SendPreampSelect(5, 0);
        // Sends the state, unlike the selects above, only while `refresh` is set. It is clear
        // here, so the call must leave the time of the last sending untouched as well.
        link.SendPreampState(3, 1);
        // Copied while the lock is held, because the check comes after its release.
        sentAt = preamps.lastStateSentMs[3][1];
    }
    EXPECT_TRUE(eventually([&] { return Count({0, 0x0D, 2, 1, 40, 3, 0x02, 26, 0x01}) == 1; }, 30s))
        << "gain 10 shows as 26";
    EXPECT_TRUE(eventually([&] { return Count({0, 0x0D, 2, 1, 40, 3, 0x10, 25, 0x08}) == 1; }, 30s))
        << "line gain 4 shows as 25";
    const auto sent = host.consoleMessages();
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const Bytes& m) { return m.size() > 4 && m[1] == 0x0D && m[4] == 40; }),
              2)
        << "a unit without a card reaches no panel";
    EXPECT_EQ(sentAt, 0u) << "with the send switch clear nothing is sent and no time noted";
}

}  // namespace
}  // namespace korvane
