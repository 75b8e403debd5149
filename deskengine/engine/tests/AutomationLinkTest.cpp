// The engine with automation on, against MixEngine's double over either transport: the start
// greeting, a frame asked for each work pass and applied, peer faults that must not hold the
// engine, and a MixEngine that comes only after the start.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/registry/ServerSettings.h"
#include "common/wire/AutomationTags.h"
#include "deskengine/engine/EngineRoot.h"
#include "deskengine/engine/EngineParts.h"
#include "deskengine/engine/MainAss.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/engine/tests/EngineTestSupport.h"
#include "deskengine/base/ProcessControl.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/host/EmbeddedHostDouble.h"
#include "testkit/mixengine/MixEngineDouble.h"
#include "testkit/timecode/MtcSender.h"

namespace korvane {
namespace {

using namespace enginetest;
using testkit::EmbeddedHostDouble;
using testkit::MixEngineDouble;
using testkit::ScopedSuite;

// Automation installed and switched on, over the transport asked for.
void UseAutomation(MixEngineDouble::Transport transport) {
    const auto program = platform::SuiteRoot::mapPath(GetLegacyAutomationProgram());
    std::filesystem::create_directories(program.parent_path());
    std::ofstream(program) << "installed";
    CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, "AutomationType", 1);
    ServerSettings server;
    ReadServerSettings(server);
    server.SharedMemComms = transport == MixEngineDouble::Transport::SharedMemory;
    WriteServerSettings(server);
}

MixEngineDouble::Options Over(MixEngineDouble::Transport transport) {
    MixEngineDouble::Options options;
    options.transport = transport;
    return options;
}

EmbeddedHostDouble::Options OneChannelPanel() {
    return {.panels = {{.id = 0, .type = 1, .link = 0}}, .firstBoot = false};
}

class AutomationLinkTest : public testing::TestWithParam<MixEngineDouble::Transport> {
protected:
    ScopedSuite m_Suite{ScopedSuite::Ports::Leased};
};

TEST_P(AutomationLinkTest, GreetsMixEngineAndAppliesEachFrame) {
    UseLocalHost(0);
    UseAutomation(GetParam());
    CompanionRecorder companions;
    WatchWindow window;
    MixEngineDouble mixEngine(Over(GetParam()));
    mixEngine.QueueFrame({AutomationTags::encode(ReplayTag::autom_from_pc_enable_function_keys, {1})});
    mixEngine.Start();
    EmbeddedHostDouble host(OneChannelPanel());
    CEngineRoot root(0);
    ASSERT_TRUE(mixEngine.WaitGreeted());
    const auto received = mixEngine.Received();
    ASSERT_GE(received.size(), 2u);
    // Over TCP MixEngine runs on a console type other than 8 and reads a fourth flag.
    const std::vector<std::uint8_t> greeting = GetParam() == MixEngineDouble::Transport::Tcp
                                                   ? std::vector<std::uint8_t>{109, 0, 1, 1, 0}
                                                   : std::vector<std::uint8_t>{109, 0, 1, 1};
    EXPECT_EQ(received[0].bytes, greeting);
    EXPECT_EQ(received[1].bytes, (std::vector<std::uint8_t>{140, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Frames follow, each asked for with the cycle counter.
    const auto requests = mixEngine.WaitForTag(12, 5);
    ASSERT_GE(requests.size(), 5u);
    for (const auto& request : requests) EXPECT_EQ(request.bytes.size(), 5u);
    ASSERT_TRUE(eventually([&] {
        auto lock = root.m_pEngine->LockEngine();
        const CEngineParts* parts = root.m_pEngine->GetParts();
        return parts != nullptr && parts->State().replayTags.functionKeysEnabled == 1;
    }));
    EXPECT_EQ(mixEngine.Unreadable(), 0u);
}

TEST_P(AutomationLinkTest, AnOversizedCalibrationRecordIsConsumedAndTheStreamStaysInStep) {
    UseLocalHost(0);
    UseAutomation(GetParam());
    CompanionRecorder companions;
    WatchWindow window;
    MixEngineDouble mixEngine(Over(GetParam()));
    mixEngine.QueueFrame({MixEngineDouble::CalibrationRecord(7, 60000),
                          AutomationTags::encode(ReplayTag::autom_from_pc_enable_function_keys, {3})});
    mixEngine.Start();
    EmbeddedHostDouble host(OneChannelPanel());
    CEngineRoot root(0);
    ASSERT_TRUE(eventually([&] {
        auto lock = root.m_pEngine->LockEngine();
        const CEngineParts* parts = root.m_pEngine->GetParts();
        return parts != nullptr && parts->State().replayTags.functionKeysEnabled == 3;
    }));
}

TEST_P(AutomationLinkTest, AMixEngineThatStopsMidFrameDoesNotHoldTheEngine) {
    UseLocalHost(0);
    UseAutomation(GetParam());
    CompanionRecorder companions;
    WatchWindow window;
    MixEngineDouble mixEngine(Over(GetParam()));
    mixEngine.QueueFrameStoppingAfter({AutomationTags::encode(ReplayTag::autom_from_pc_request_gang_maps, {1})}, 1);
    mixEngine.Start();
    EmbeddedHostDouble host(OneChannelPanel());
    CEngineRoot root(0);
    ASSERT_TRUE(eventually([&] { return root.IsBooted() && root.m_pEngine->IsInMainLoop(); }));
    ASSERT_TRUE(eventually([&] { return mixEngine.FramesAnswered() >= 1; }));
    // The frame's reads give up; the loop goes on.
    const std::uint64_t passes = root.m_pEngine->GetLoopPassCount();
    EXPECT_TRUE(eventually([&] { return root.m_pEngine->GetLoopPassCount() > passes + 100; }));
}

// The mix reset's values go many to a write; MixEngine still reads every one, in its order.
TEST_P(AutomationLinkTest, TheMixResetSendsEveryMixValueInItsOrder) {
    UseLocalHost(0);
    UseAutomation(GetParam());
    CompanionRecorder companions;
    WatchWindow window;
    MixEngineDouble mixEngine(Over(GetParam()));
    mixEngine.Start();
    EmbeddedHostDouble host(OneChannelPanel());
    CEngineRoot root(0);
    constexpr std::size_t kValues = 132 * MixSetupRecord::kSectionCount * MixSetupRecord::kParameterCount;
    const auto values = mixEngine.WaitForTag(13, kValues);
    ASSERT_GE(values.size(), kValues);
    for (std::size_t i = 0; i < kValues; ++i) {
        ASSERT_TRUE(values[i].message);
        const TagMessage& message = *values[i].message;
        const auto expected = std::array<std::int64_t, 3>{static_cast<std::int64_t>(i / 45),
                                                          static_cast<std::int64_t>(i / 9 % 5),
                                                          static_cast<std::int64_t>(i % 9)};
        ASSERT_EQ((std::array{message.number(1), message.number(2), message.number(3)}), expected) << "value " << i;
        EXPECT_EQ(message.number(5), 1);
    }
    // What follows the values is read in step.
    EXPECT_FALSE(mixEngine.WaitForTag(12).empty());
    EXPECT_EQ(mixEngine.Unreadable(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Transports, AutomationLinkTest,
                         testing::Values(MixEngineDouble::Transport::SharedMemory, MixEngineDouble::Transport::Tcp),
                         [](const testing::TestParamInfo<MixEngineDouble::Transport>& info) {
                             return info.param == MixEngineDouble::Transport::Tcp ? "Tcp" : "SharedMemory";
                         });

// Replay tag 0: [int32 address: path, section << 16, parameter << 24][int16 value].
ByteArray ReplayEvent(std::uint32_t path, std::uint32_t section, std::uint32_t parameter, std::int16_t value) {
    const std::uint32_t address = path | section << 16 | parameter << 24;
    const std::uint8_t bytes[6] = {static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8),
                                   static_cast<std::uint8_t>(address >> 16), static_cast<std::uint8_t>(address >> 24),
                                   static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
    return AutomationTags::encode(ReplayTag::replay_event, {std::span<const std::uint8_t>(bytes)});
}

TEST(AutomationReplayTest, ReplayedValuesAreStoredAndNothingOutsideTheRecordIsWritten) {
    ScopedSuite suite{ScopedSuite::Ports::Leased};
    UseLocalHost(0);
    UseAutomation(MixEngineDouble::Transport::Tcp);
    CompanionRecorder companions;
    WatchWindow window;
    MixEngineDouble mixEngine(Over(MixEngineDouble::Transport::Tcp));
    mixEngine.Start();
    EmbeddedHostDouble host(OneChannelPanel());
    CEngineRoot root(0);
    ASSERT_TRUE(eventually([&] { return root.IsBooted() && root.m_pEngine->IsInMainLoop(); }));
    CMainAss& engine = *root.m_pEngine;
    std::array<MixSetupRecord::StripValues, MixSetupRecord::kStripCount> before{};
    {
        auto lock = engine.LockEngine();
        before = engine.GetParts()->MixSetup().mixValues;
    }
    mixEngine.QueueFrame({ReplayEvent(3, 0, 0, 700), ReplayEvent(4, 1, 0, -32768),
                          ReplayEvent(6, 2, 8, 5),     // the flip switch: stored as it comes
                          ReplayEvent(76, 0, 0, 9),    // no such path
                          ReplayEvent(7, 5, 0, 9),     // no such section
                          ReplayEvent(7, 0, 9, 9),     // no such parameter
                          AutomationTags::encode(ReplayTag::autom_from_pc_enable_function_keys, {4})});
    ASSERT_TRUE(eventually([&] {
        auto lock = engine.LockEngine();
        return engine.GetParts()->State().replayTags.functionKeysEnabled == 4;
    }));
    auto lock = engine.LockEngine();
    auto expected = before;
    expected[3][0][0] = expected[3][0][8] = 700;
    expected[4][1][0] = expected[4][1][8] = -32767;
    expected[6][2][8] = 5;
    EXPECT_EQ(engine.GetParts()->MixSetup().mixValues, expected);
}

TEST(AutomationAttachTest, AMixEngineThatComesLaterIsAttachedInTheBackground) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    UseLocalHost(0);
    UseAutomation(MixEngineDouble::Transport::Tcp);
    CompanionRecorder companions;
    WatchWindow window;
    EmbeddedHostDouble host(OneChannelPanel());
    CEngineRoot root(0);
    ASSERT_TRUE(eventually([&] { return root.IsBooted() && root.m_pEngine->IsInMainLoop(); }));
    // The start sequence greets the link whether it is open or not (the frames find a broken one),
    // and the loop's first check of the link takes that greeting back: waited for, since the loop
    // counts as entered just before its first pass.
    EXPECT_TRUE(eventually([&] { return !root.m_pEngine->GetMixEngineLink().IsGreeted(); }));
    MixEngineDouble mixEngine(Over(MixEngineDouble::Transport::Tcp));
    mixEngine.Start();
    ASSERT_TRUE(mixEngine.WaitGreeted());
    EXPECT_FALSE(mixEngine.WaitForTag(12, 3).empty());
    EXPECT_GE(root.m_pEngine->GetMixEngineLink().GetAttachAttempts(), 1u);
}

// A pass: MixEngine reports that it runs, MIDI timecode moves, and the engine starts the pass
// and waits for MixEngine's "done"; the engine ends it when timecode stops.
class AutomationRunTest : public testing::Test {
protected:
    static constexpr int kMtcChannel = 4;

    AutomationRunTest() {
        UseLocalHost(0);
        UseAutomation(MixEngineDouble::Transport::Tcp);
        CLocalMachineRegistryObject().WriteInt(SuiteRegistryKey, HuiMidiChanMtcValueName, kMtcChannel);
        CCurrentUserRegistryObject().WriteInt(SuiteRegistryKey, "TimecodeLockedMode", 1);
    }

    // MixEngine says it runs (which makes the engine follow timecode) and answers a start with
    // its progress and "done".
    static void ScriptRun(MixEngineDouble& mixEngine) {
        mixEngine.QueueFrame({AutomationTags::encode(ReplayTag::autom_automation_run_ok, {1})});
        mixEngine.Answer(RecordTag::autom_start, {AutomationTags::encode(ReplayTag::replay_usage, {1, 2}),
                                                  AutomationTags::encode(ReplayTag::autom_done, {1})});
    }
    bool Running(CEngineRoot& root) {
        auto lock = root.m_pEngine->LockEngine();
        return root.m_pEngine->Automation().autoRunning != 0;
    }
    // The position of the first tag with this number among what MixEngine received.
    static std::ptrdiff_t FirstTag(const std::vector<MixEngineDouble::Captured>& received, std::uint8_t number) {
        for (std::size_t i = 0; i < received.size(); ++i)
            if (!received[i].bytes.empty() && received[i].bytes[0] == number && received[i].message)
                return static_cast<std::ptrdiff_t>(i);
        return -1;
    }

    ScopedSuite m_Suite{ScopedSuite::Ports::Leased};
    CompanionRecorder m_Companions;
    WatchWindow m_Window;
};

TEST_F(AutomationRunTest, APassStartsWithTimecodeAndIsEndedWhenTimecodeStops) {
    MixEngineDouble mixEngine(Over(MixEngineDouble::Transport::Tcp));
    ScriptRun(mixEngine);
    mixEngine.Start();
    EmbeddedHostDouble host(OneChannelPanel());
    CEngineRoot root(0);
    ASSERT_TRUE(mixEngine.WaitGreeted());
    testkit::MtcSender sender(kMtcChannel, testkit::MtcSender::Rate::Fps25);
    sender.Run(25 * 3600);
    ASSERT_FALSE(mixEngine.WaitForTag(static_cast<std::uint8_t>(RecordTag::autom_start)).empty());
    ASSERT_TRUE(eventually([&] { return Running(root); })) << "MixEngine's done started the pass";
    // Timecode stops: the pass is ended, its recording kept (tag 16) before the stop (tag 2).
    sender.Stop();
    ASSERT_TRUE(eventually([&] {
        sender.SendFullPosition(1, 0, 0, 0);
        return !Running(root);
    }));
    ASSERT_FALSE(mixEngine.WaitForTag(static_cast<std::uint8_t>(RecordTag::autom_stop)).empty());
    const auto received = mixEngine.Received();
    const std::ptrdiff_t start = FirstTag(received, 1);
    const std::ptrdiff_t toEnd = FirstTag(received, 16);
    const std::ptrdiff_t stop = FirstTag(received, 2);
    EXPECT_LT(start, toEnd);
    EXPECT_LT(toEnd, stop);
    EXPECT_EQ(mixEngine.Unreadable(), 0u);
}

TEST_F(AutomationRunTest, AMixEngineGoneMidPassLeavesTheEngineRunningAndOneThatComesBackIsAskedAgain) {
    auto mixEngine = std::make_unique<MixEngineDouble>(Over(MixEngineDouble::Transport::Tcp));
    ScriptRun(*mixEngine);
    mixEngine->Start();
    EmbeddedHostDouble host(OneChannelPanel());
    CEngineRoot root(0);
    ASSERT_TRUE(mixEngine->WaitGreeted());
    testkit::MtcSender sender(kMtcChannel, testkit::MtcSender::Rate::Fps25);
    sender.Run(25 * 3600);
    ASSERT_TRUE(eventually([&] { return Running(root); }));

    // MixEngine goes in the middle of the pass: the loop goes on and questions answer at once.
    mixEngine.reset();
    CMainAss& engine = *root.m_pEngine;
    ASSERT_TRUE(eventually([&] { return !engine.GetMixEngineLink().IsGreeted(); }));
    const std::uint64_t passes = engine.GetLoopPassCount();
    EXPECT_TRUE(eventually([&] { return engine.GetLoopPassCount() > passes + 100; }));
    {
        auto lock = engine.LockEngine();
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_EQ(engine.GetAutomationControl()->LastMetaModeAskAgain(0, 0, 0), CAutomationControl::kNoAnswer);
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(500));
    }

    // It comes back: greeted again, asked for frames, and its answers are read.
    MixEngineDouble again(Over(MixEngineDouble::Transport::Tcp));
    again.Start();
    ASSERT_TRUE(again.WaitGreeted(60s));
    EXPECT_FALSE(again.WaitForTag(12, 3).empty());
    ASSERT_TRUE(eventually([&] {
        again.Answer(RecordTag::autom_read_meta_mode, {AutomationTags::encode(ReplayTag::autom_curr_meta_mode, {3})});
        auto lock = engine.LockEngine();
        return engine.GetAutomationControl()->LastMetaModeAskAgain(0, 0, 0) == 3;
    }, 30s));
    sender.Stop();
}

}  // namespace
}  // namespace korvane
