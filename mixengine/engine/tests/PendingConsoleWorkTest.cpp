// The pending console work at the end of each frame pass: the PC client's clock, statistics and
// safety nets (through a capture of the PC sender), the touch resets, and the pending items in
// their order, each sent once, the queues one entry or all entries a pass as they should.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/wire/AutomationTags.h"
#include "common/wire/ByteReader.h"
#include "mixengine/base/EngineFlags.h"
#include "mixengine/base/tests/ScriptedDevice.h"
#include "mixengine/engine/FramePass.h"
#include "mixengine/engine/tests/FramePassParts.h"
#include "mixengine/links/ConsoleLink.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

// Turns a tag into its number so it can be compared with the numbers read back from messages.
constexpr int Topc(TopcTag tag) { return static_cast<int>(tag); }

// Calls the pending work directly instead of running whole frames, so one Run stands for the end
// of one pass. Everything happens on the test's thread: console tags are read back from a scripted
// device and PC messages are gathered by a sink.
class PendingConsoleWorkTest : public ::testing::Test {
protected:
    PendingConsoleWorkTest() {
        Flags().ThinningOnTheFly = false;
        m_Events.InitEngineState();
        // A change of the buffers forces the statistics out, so the mark is cleared here to let
        // the tests decide when that happens.
        m_Events.Store().buffersChanged = false;
        auto device = std::make_unique<enginetest::ScriptedDevice>();
        // The pointer is taken before the link becomes the owner of the device. It stays good as
        // long as the link keeps that device.
        m_Device = device.get();
        m_Link.SetDevice(std::move(device));
        m_Events.PcSender().SetSink(
            [this](std::span<const std::uint8_t> message) { m_Pc.emplace_back(message.begin(), message.end()); });
        m_Events.SetStatusShower([this](std::string_view text, int) { m_Notices.emplace_back(text); });
    }

    void Run() { m_Work.RunPendingConsoleWork(); }
    // The console-side tags written since the last call.
    std::vector<TagMessage> Sent() {
        // The function returns a value, so it cannot use an ASSERT. It records the failure and
        // hands back what could be read.
        bool ok = true;
        std::vector<TagMessage> messages = m_Device->TakeReplayTags(ok);
        if (!ok) ADD_FAILURE() << "unreadable replay stream";
        return messages;
    }
    static std::vector<int> Numbers(const std::vector<TagMessage>& messages) {
        std::vector<int> tags;
        for (const TagMessage& m : messages) tags.push_back(m.tag());
        return tags;
    }
    // The PC client's tag numbers since the last call.
    std::vector<int> PcTags() {
        // Empties the list as it reads it. A test that wants the contents of a message must look
        // at m_Pc before calling this. The entries are whole messages here, with the tag number as
        // first byte.
        std::vector<int> tags;
        for (const auto& message : m_Pc) tags.push_back(message.at(0));
        m_Pc.clear();
        return tags;
    }

    // The order of these members matters: each part is built with references to the ones above it
    // and is destroyed before them.
    testkit::ScopedSuite m_Suite;
    CEventEngine m_Events;
    CControlModes m_Modes{m_Events};
    CConsoleLink m_Link{m_Events};
    enginetest::FramePassParts m_Parts{m_Events, m_Modes, m_Link};
    CFramePass& m_Pass = m_Parts.pass;
    CPendingConsoleWork& m_Work = m_Pass.Pending();
    enginetest::ScriptedDevice* m_Device = nullptr;
    std::vector<std::vector<std::uint8_t>> m_Pc;
    std::vector<std::string> m_Notices;
};

// The length is compared with the one last sent. 15000 is not more than 15000 away from 0, but
// 15001 is and becomes the new base. From there 30001 is exactly 15000 away and stays quiet, while
// 30002 goes out.
TEST_F(PendingConsoleWorkTest, MixStatisticsGoOutWhenTheLengthMovesByMoreThanFifteenThousand) {
    m_Events.PcHandles().mixStats = 7;
    m_Work.lastStatsLength = 0;
    m_Work.lastStatsFree = CPendingConsoleWork::kStoreLimit;
    const std::pair<std::int32_t, bool> steps[] = {{15000, false}, {15001, true}, {30001, false}, {30002, true}};
    for (const auto& [length, sent] : steps) {
        m_Events.Store().replayLength = length;
        Run();
        EXPECT_EQ(PcTags().size(), sent ? 1u : 0u) << length;
    }
    // The length has not moved since the last message, so only this mark can be the cause of the
    // next one. Sending takes the mark back.
    m_Events.Store().buffersChanged = true;
    Run();
    ASSERT_EQ(m_Pc.size(), 1u) << "a change of the buffers is always told";
    const TagMessage stats = TagMessage::unpack("%b%d%d%d%d%b%p", m_Pc[0], std::array{TagBlockSize::fixed(2000)}).value();
    EXPECT_EQ(stats.tag(), Topc(TopcTag::ACS_mix_stats));
    EXPECT_EQ(stats.number(1), 7);
    EXPECT_EQ(stats.number(2), 30002);
    EXPECT_EQ(stats.number(3), CPendingConsoleWork::kStoreLimit - 30002);
    EXPECT_FALSE(m_Events.Store().buffersChanged);
}

// Jumps are measured from the frame last sent: 20 is held back after 0, 21 goes, 30 is only 9
// further on, and 42 is 21 further on and goes. The first step is sent because the run has just
// started.
TEST_F(PendingConsoleWorkTest, TheClockGoesOutOnJumpsOfMoreThanTwentyFramesAndOnStartAndStop) {
    m_Events.PcHandles().time = 3;
    m_Events.Run().running = true;
    const std::pair<std::int32_t, bool> steps[] = {{0, true}, {20, false}, {21, true}, {30, false}, {42, true}};
    for (const auto& [frame, sent] : steps) {
        m_Events.Run().currentFrame = frame;
        Run();
        EXPECT_EQ(PcTags(), sent ? std::vector<int>{Topc(TopcTag::ACS_time)} : std::vector<int>{}) << frame;
    }
    // The frame is still 42, so it is the stop alone that sends the time.
    m_Events.Run().running = false;
    Run();
    EXPECT_EQ(PcTags(), std::vector<int>{Topc(TopcTag::ACS_time)});
    m_Events.Pass().forwardNonPlayTimecode = false;
    m_Events.Run().running = true;
    Run();
    EXPECT_TRUE(PcTags().empty()) << "the timecode switch off keeps the clock quiet";
}

// One change of the nets has two effects in the same pass: a message to the PC client, and the
// clearing of both the end word of path 2 and the punch mark of partition 1. The second pass shows
// that the state sent is remembered.
TEST_F(PendingConsoleWorkTest, SafetyNetsGoToThePcClientAndClearThePunchesToTheEnd) {
    m_Events.PcHandles().safetyNets = 9;
    m_Events.Partitions().safetyNetStart = 100;
    m_Events.Partitions().safetyNetEnd = 400;
    m_Events.Partitions().safetyNetOn[0] = true;
    m_Pass.Modes().toEndFromPunch[1] = true;
    *m_Events.Word(m_Events.Tables().Ends, 2, 0) = 3;
    Run();
    ASSERT_EQ(m_Pc.size(), 1u);
    const TagMessage nets = TagMessage::unpack("%b%d%d%d%b", m_Pc[0], {}).value();
    EXPECT_EQ(nets.number(1), 9);
    EXPECT_EQ(nets.number(2), 100);
    EXPECT_EQ(nets.number(3), 400);
    EXPECT_EQ(nets.number(4), 1);
    EXPECT_EQ(*m_Events.Word(m_Events.Tables().Ends, 2, 0), 0u);
    EXPECT_FALSE(m_Pass.Modes().toEndFromPunch[1]);
    m_Pc.clear();
    Run();
    EXPECT_TRUE(m_Pc.empty()) << "unchanged nets are not sent again";
}

// The request is kept per partition, but which message goes out depends on the state found there.
// The first number of tag 64 tells the two kinds apart and the second is the partition. The second
// Run shows that the requests do not repeat.
TEST_F(PendingConsoleWorkTest, ATouchResetTakesTheMasterTouchStatesBackToNone) {
    m_Pass.partitions[0].touchResetRequest = true;
    m_Events.Partitions().mtrState[0] = 2;
    m_Pass.partitions[2].touchResetRequest = true;
    m_Events.Partitions().mtiState[2] = 1;
    Run();
    const std::vector<TagMessage> sent = Sent();
    ASSERT_EQ(Numbers(sent), (std::vector<int>{64, 64}));
    EXPECT_EQ(sent[0].number(1), 0);  // MTR of partition 0
    EXPECT_EQ(sent[0].number(2), 0);
    EXPECT_EQ(sent[1].number(1), 1);  // MTI of partition 2
    EXPECT_EQ(sent[1].number(2), 2);
    EXPECT_EQ(m_Events.Partitions().mtrState[0], 0);
    EXPECT_EQ(m_Events.Partitions().mtiState[2], 0);
    Run();
    EXPECT_TRUE(Sent().empty());
}

// The items go out in the fixed order of the work, not in the order they were set. The calibration
// flag and its request make one tag together, so there are eight tags.
TEST_F(PendingConsoleWorkTest, PendingItemsGoOutInTheirOrderOnceEach) {
    m_Work.deskModeChange = 2;
    m_Work.rackTypes = true;
    m_Work.snapshotClear = true;
    m_Work.snapshotToActivate = 5;
    m_Work.masterPositions = true;
    m_Work.retrieveMeters = true;
    m_Work.scribble = true;
    m_Work.calibFlag = true;
    m_Work.calibRequest = 44;
    m_Work.Note();
    Run();
    const std::vector<TagMessage> sent = Sent();
    EXPECT_EQ(Numbers(sent), (std::vector<int>{37, 44, 48, 53, 59, 85, 101, 103}));
    EXPECT_EQ(sent[3].number(1), 5);
    EXPECT_EQ(sent[5].number(1), 44);
    EXPECT_FALSE(m_Work.pendingWork);
    // Without noting work again the second pass would skip the items altogether, and one that had
    // not been cleared would go unnoticed.
    m_Work.Note();
    Run();
    EXPECT_TRUE(Sent().empty()) << "every item was cleared once sent";
}

// An item set without Note is held back and not lost: it goes out in the first pass after the work
// is noted.
TEST_F(PendingConsoleWorkTest, NothingOfPartBGoesOutWithoutThePendingFlag) {
    m_Work.scribble = true;
    Run();
    EXPECT_TRUE(Sent().empty());
    m_Work.Note();
    Run();
    EXPECT_EQ(Numbers(Sent()), std::vector<int>{37});
}

// Noted only once: a pass that leaves pairs in the queue must keep pendingWork set, or the rest
// would be stuck. It falls only with the third and last pair.
TEST_F(PendingConsoleWorkTest, SurroundPairsGoOneAPassAndKeepTheWorkPending) {
    m_Work.surroundPairs = {{1, 10}, {2, 20}, {3, 30}};
    m_Work.Note();
    for (int pass = 1; pass <= 3; ++pass) {
        Run();
        const std::vector<TagMessage> sent = Sent();
        ASSERT_EQ(Numbers(sent), std::vector<int>{63}) << pass;
        EXPECT_EQ(sent[0].number(1), pass);
        EXPECT_EQ(sent[0].number(2), 10 * pass);
        EXPECT_EQ(m_Work.pendingWork, pass < 3);
    }
}

// Queued states need no Note. The third pass finds the queue empty and must send nothing to either
// side.
TEST_F(PendingConsoleWorkTest, RunStatesGoOneAPassWithTheLocalFilingAnswer) {
    m_Events.PcHandles().localFiling = 12;
    m_Work.QueueRunState(1);
    m_Work.QueueRunState(0);
    std::vector<int> states;
    for (int pass = 0; pass < 3; ++pass) {
        Run();
        for (const TagMessage& m : Sent()) states.push_back(static_cast<int>(m.number(1)));
    }
    EXPECT_EQ(states, (std::vector<int>{1, 0}));
    EXPECT_EQ(PcTags(), (std::vector<int>{Topc(TopcTag::ACS_automation_run_ok), Topc(TopcTag::ACS_automation_run_ok)}));
}

// The console's run key (and the PC client) queue run states in the event engine: each pass takes
// one and answers it with tag 90, so the console learns that MixEngine runs.
TEST_F(PendingConsoleWorkTest, RunStatesTheHandlersQueuedAreAnsweredOneAPass) {
    m_Events.QueueAutomationRun(1);
    m_Events.QueueAutomationRun(0);
    std::vector<int> states;
    for (int pass = 0; pass < 3; ++pass) {
        Run();
        for (const TagMessage& m : Sent()) {
            EXPECT_EQ(m.tag(), static_cast<int>(ReplayTag::autom_automation_run_ok));
            states.push_back(static_cast<int>(m.number(1)));
        }
    }
    EXPECT_EQ(states, (std::vector<int>{1, 0}));
    EXPECT_FALSE(m_Events.TakeAutomationRun().has_value()) << "no run state waits";
}

// With a handle still in use the console is told 1 and the PC client hears nothing. With handle 0
// the console is told 0, and the PC client gets the shutdown answer for the access that was
// released.
TEST_F(PendingConsoleWorkTest, AccessItemsAnswerTheReleasedHandleBeforeTurningOff) {
    struct Case {
        std::int32_t handle;
        int sent;
        std::vector<int> pc;
    };
    const Case cases[] = {{4, 1, {}}, {0, 0, {Topc(TopcTag::ACS_shutdown_ok)}}};
    for (const Case& c : cases) {
        m_Work.keyAccess = {true, c.handle, 77};
        m_Work.Note();
        Run();
        const std::vector<TagMessage> sent = Sent();
        ASSERT_EQ(Numbers(sent), std::vector<int>{35});
        EXPECT_EQ(sent[0].number(1), c.sent);
        EXPECT_EQ(PcTags(), c.pc);
    }
}

TEST_F(PendingConsoleWorkTest, ALinkPointerMapWithABrokenChainIsRepairedAndSaidSo) {
    // A path that points to itself is not linked, so the map starts without any chains and the one
    // made below is the only one to be repaired.
    for (int i = 0; i < CPendingConsoleWork::kLinkPointerBytes / 2; ++i)
        m_Work.linkPointerMap[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
    m_Work.linkPointerMap[0] = 1;  // 0 -> 1 -> 1: a chain that never closes
    m_Work.linkPtrFlag = true;
    m_Work.Note();
    Run();
    const std::vector<TagMessage> sent = Sent();
    ASSERT_EQ(Numbers(sent), std::vector<int>{71});
    const ByteArray& map = sent[0].block(1);
    ASSERT_EQ(map.size(), 1000u);
    // The entry is put together lowest byte first. Entry 0 must name path 0 again, which means
    // that the link was removed and not redirected.
    EXPECT_EQ(map[0] | map[1] << 8, 0) << "the broken entry points to itself again";
    ASSERT_EQ(m_Notices.size(), 1u);
    EXPECT_EQ(m_Notices[0], "MixEngine Link from Bravik - Had to Remove Bad Link(s)\n");
}

// An index of 500, one past the last gang, asks for all gangs, and only the two that have entries
// are sent. Gang 3 counts 2 members because the 0xFFFF in its first place is not one. Afterwards
// the index is back at -1.
TEST_F(PendingConsoleWorkTest, AllGangsGoOutAndTheFaderOffsetsAreRestored) {
    m_Work.gangs[3] = {0xFFFF, 5, 6};
    m_Work.gangs[400] = {7};
    m_Work.gangIndex = 500;
    m_Work.gangMapFlag = true;
    m_Work.Note();
    Run();
    const std::vector<TagMessage> sent = Sent();
    ASSERT_EQ(Numbers(sent), (std::vector<int>{92, 92}));
    EXPECT_EQ(sent[0].number(1), 3);
    EXPECT_EQ(sent[0].number(2), 2);
    EXPECT_EQ(sent[1].number(1), 400);
    EXPECT_TRUE(m_Events.Run().faderOffsetRefresh);
    EXPECT_EQ(m_Work.gangIndex, -1);
}

// A record that is too long is refused without taking a place, so the first record and the 99
// after it fill the queue. All of them go out in one pass and without a Note, unlike the surround
// pairs.
TEST_F(PendingConsoleWorkTest, GenericRecordsGoOutWholeAndTheQueueIsBounded) {
    const std::vector<std::uint8_t> data{1, 2, 3};
    EXPECT_TRUE(m_Work.QueueGenericRecord(6, data));
    EXPECT_FALSE(m_Work.QueueGenericRecord(6, std::vector<std::uint8_t>(CPendingConsoleWork::kMaxGenericLength + 1)));
    for (std::size_t i = 1; i < CPendingConsoleWork::kMaxGenericRecords; ++i) EXPECT_TRUE(m_Work.QueueGenericRecord(1, {}));
    EXPECT_FALSE(m_Work.QueueGenericRecord(1, {})) << "the queue holds at most 100";
    Run();
    const std::vector<TagMessage> sent = Sent();
    ASSERT_EQ(sent.size(), CPendingConsoleWork::kMaxGenericRecords);
    EXPECT_EQ(sent[0].tag(), 125);
    EXPECT_EQ(sent[0].number(1), 6);
    EXPECT_EQ(sent[0].number(2), 3);
    EXPECT_EQ(std::vector<std::uint8_t>(sent[0].block(3).begin(), sent[0].block(3).end()), data);
    EXPECT_TRUE(m_Work.genericRecords.empty());
}

TEST_F(PendingConsoleWorkTest, GenericCommandsCarryTheirCodeAndValues) {
    m_Work.scoreSolo = true;
    m_Work.scoreSoloValues = {4, 5, 6};
    m_Work.command15 = true;
    m_Work.command16 = true;
    m_Work.command16Value = 9;
    m_Work.Note();
    Run();
    const std::vector<TagMessage> sent = Sent();
    ASSERT_EQ(Numbers(sent), (std::vector<int>{110, 110, 110}));
    struct Expected {
        int code;
        std::vector<std::int32_t> values;
    };
    // Code 15 has no values at all, while code 16 is padded with zeros to four values although
    // only the first is set.
    const Expected expected[] = {{8, {4, 5, 6}}, {15, {}}, {16, {9, 0, 0, 0}}};
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].number(1), expected[i].code);
        ASSERT_EQ(sent[i].number(2), static_cast<std::int64_t>(expected[i].values.size()));
        ByteReader reader(sent[i].block(3).span());
        // A block that is too short reads as -1, which is not among the expected values, so it
        // fails the comparison.
        for (std::int32_t value : expected[i].values) EXPECT_EQ(reader.i32().value_or(-1), value);
    }
}

// The request is set and cleared from outside, so the work has to remember that it was already
// sent. Only a change from clear to set sends tag 95.
TEST_F(PendingConsoleWorkTest, AGangCoalesceRequestGoesOnceWhileItStaysSet) {
    m_Work.gangCoalesce = true;
    m_Work.lastGang = 4;
    for (int pass = 0; pass < 2; ++pass) {
        m_Work.Note();
        Run();
        EXPECT_EQ(Numbers(Sent()), pass == 0 ? std::vector<int>{95} : std::vector<int>{}) << pass;
    }
    m_Work.gangCoalesce = false;  // the coalesce is done
    m_Work.Note();
    // This pass must see the request cleared. Without it the second request would look like the
    // first one still standing, and nothing would be sent.
    Run();
    m_Work.gangCoalesce = true;  // and asked again
    m_Work.Note();
    Run();
    EXPECT_EQ(Numbers(Sent()), std::vector<int>{95});
}

}  // namespace
}  // namespace korvane
