// The real DeskEngine program on the simulated console with the doubles of its companions:
// MIDI timecode from the sender reaching DeskScreen's main window as "TimecodeMessage", and
// MixEngine's double greeted and asked for frames over each automation transport.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/names/RegistryNames.h"
#include "common/names/WindowMessageNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/registry/ServerSettings.h"
#include "common/wire/PanelListMessage.h"
#include "deskengine/base/ProcessControl.h"
#include "platform/bus/MessageBus.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/console/ConsoleSimulator.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/mixengine/MixEngineDouble.h"
#include "testkit/screen/FakeDeskScreen.h"
#include "testkit/timecode/MtcSender.h"
#include "DeskEngineProgram.h"
#include "deskengine/engine/tests/EngineTestSupport.h"

namespace korvane {
namespace {

using namespace enginetest;
using testkit::ConsoleSimulator;
using testkit::DeskDescription;
using testkit::FakeDeskScreen;
using testkit::MixEngineDouble;
using testkit::MtcSender;
using testkit::ScopedSuite;

// Both tests stop the program with SIGTERM and expect this code back, so an exit with 0 fails
// them.
constexpr int kEndedExitCode = 253;
// Goes both into the registry and to MtcSender, so that the program and the sender share one
// channel.
constexpr int kMtcChannel = 4;

constexpr const char* kDesk = R"(
link 2
panel id=Master type=Faders
panel id=9 type=Monitor
link 4
panel id=0 type=Channel/BP
)";

class CompanionDoublesProgramTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so the suite is in place when the registry is
    // written. The tests start DeskEngineProgram later still, in their own bodies.
    CompanionDoublesProgramTest() {
        UseLocalHost(1);
        CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, "ComPortTimeout", 200);
    }

    // The order of these members counts: the suite comes first because fromRegistry() is called
    // while m_Console is built, and it goes last, after the console and the screen.
    ScopedSuite m_Suite{ScopedSuite::Ports::Leased};
    ConsoleSimulator m_Console{DeskDescription::parse(kDesk), testkit::LinkPorts::fromRegistry()};
    FakeDeskScreen m_Screen;
};

TEST_F(CompanionDoublesProgramTest, MidiTimecodeReachesTheScreensMainWindow) {
    CLocalMachineRegistryObject().WriteInt(SuiteRegistryKey, HuiMidiChanMtcValueName, kMtcChannel);
    CCurrentUserRegistryObject().WriteInt(SuiteRegistryKey, "TimecodeLockedMode", 1);
    m_Screen.openMainWindow();
    const std::uint32_t timecodeMessage = platform::MessageBus::registerMessage(MessageName::TimecodeMessage);
    DeskEngineProgram program;
    ASSERT_TRUE(m_Screen.waitForRecord<PanelListMessage>(60s)) << "the engine has started";
    MtcSender sender(kMtcChannel, MtcSender::Rate::Fps25);
    // What the window was told, for a failure's message.
    const auto told = [&] {
        // Runs only when an assertion fails, as GoogleTest evaluates the streamed text only then;
        // each message is shown as wParam/lParam.
        std::string text = " (told:";
        for (const auto& m : m_Screen.windowMessages(timecodeMessage))
            text += " " + std::to_string(m.wParam) + "/" + std::to_string(m.lParam);
        return text + ")";
    };
    // 01:00:00:00 at the settings' 24 fps counting in hundredths of a second.
    const auto atOneHour = [](const FakeDeskScreen::WindowMessage& m) { return m.lParam == 360000 && m.wParam == 0; };
    // Each round sends the position again and waits up to 100 ms, so one sent too early costs a
    // round and not the test. One hour is 3600 s, and times 100 that is the 360000 looked for.
    ASSERT_TRUE(testkit::eventually([&] {
        sender.SendFullPosition(1, 0, 0, 0);
        return m_Screen.waitForWindowMessage(timecodeMessage, atOneHour, 100ms).has_value();
    })) << "a full position" << told();
    // Quarter frames: the first eight fill the pieces, the next eight give 01:00:10:00.
    const auto atTenSeconds = [](const FakeDeskScreen::WindowMessage& m) { return m.lParam == 361000; };
    // 01:00:10:00 is 3610 s, hence 361000. The value differs from the full position's 360000, so a
    // message left from the step before cannot pass for this one.
    ASSERT_TRUE(testkit::eventually([&] {
        sender.SendQuarterFrames(1, 0, 10, 0);
        return m_Screen.waitForWindowMessage(timecodeMessage, atTenSeconds, 100ms).has_value();
    })) << "quarter frames" << told();
    ::kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.WaitForExit(), kEndedExitCode);
}

class CompanionAutomationProgramTest : public CompanionDoublesProgramTest,
                                       public ::testing::WithParamInterface<MixEngineDouble::Transport> {};

TEST_P(CompanionAutomationProgramTest, MixEngineIsGreetedAndAskedForFrames) {
    const auto legacy = platform::SuiteRoot::mapPath(GetLegacyAutomationProgram());
    // An ofstream makes no folders, so the parent has to exist first. The file holds a word of
    // text, not a program that could run.
    std::filesystem::create_directories(legacy.parent_path());
    std::ofstream(legacy) << "installed";
    CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, "AutomationType", 1);
    ServerSettings server;
    // Read first, so that writing back changes SharedMemComms and keeps the other settings as they
    // were read.
    ReadServerSettings(server);
    server.SharedMemComms = GetParam() == MixEngineDouble::Transport::SharedMemory;
    WriteServerSettings(server);
    MixEngineDouble::Options options;
    // Taken from the same parameter as SharedMemComms above: the double and the program must be
    // set to one transport to meet.
    options.transport = GetParam();
    MixEngineDouble mixEngine(options);
    // Queued before Start, and the double started before the program, so that both are ready when
    // the greeting comes.
    mixEngine.QueueFrame({AutomationTags::encode(ReplayTag::autom_from_pc_request_gang_maps, {1})});
    mixEngine.Start();
    DeskEngineProgram program;
    ASSERT_TRUE(mixEngine.WaitGreeted(60s));
    const auto requests = mixEngine.WaitForTag(12, 10, 60s);
    EXPECT_GE(requests.size(), 10u);
    // Each request is kept before its frame goes back.
    EXPECT_TRUE(testkit::eventually([&] { return mixEngine.FramesAnswered() >= 10; }));
    EXPECT_EQ(mixEngine.Unreadable(), 0u);
    ::kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.WaitForExit(), kEndedExitCode);
}

// The last argument names the runs "SharedMemory" and "Tcp" in place of the indexes 0 and 1.
// GoogleTest wants such names unique and without spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Transports, CompanionAutomationProgramTest,
                         testing::Values(MixEngineDouble::Transport::SharedMemory, MixEngineDouble::Transport::Tcp),
                         [](const testing::TestParamInfo<MixEngineDouble::Transport>& info) {
                             return info.param == MixEngineDouble::Transport::Tcp ? "Tcp" : "SharedMemory";
                         });

}  // namespace
}  // namespace korvane
