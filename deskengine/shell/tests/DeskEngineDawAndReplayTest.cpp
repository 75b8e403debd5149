// The real DeskEngine program on the simulated console with its companions' doubles: a DAW
// bridge's packets reaching the simulated panels and the fake DeskScreen, a strip's DAW key
// going to the bridge port whose bucket holds the strip, and a value replayed by MixEngine's
// double moving a fader on the simulated desk.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/registry/ServerSettings.h"
#include "common/wire/AutomationTags.h"
#include "common/wire/DeskRecords.h"
#include "common/wire/PanelListMessage.h"
#include "deskengine/base/FaderLaw.h"
#include "deskengine/links/MdacData.h"
#include "deskengine/base/ProcessControl.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/bridge/BridgeClient.h"
#include "testkit/console/ConsoleSimulator.h"
#include "testkit/console/PanelMessage.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/mixengine/MixEngineDouble.h"
#include "testkit/screen/FakeDeskScreen.h"
#include "DeskEngineProgram.h"
#include "deskengine/engine/tests/EngineTestSupport.h"

namespace korvane {
namespace {

using namespace enginetest;
using testkit::BridgeClient;
using testkit::ConsoleSimulator;
using testkit::DeskDescription;
using testkit::FakeDeskScreen;
using testkit::MixEngineDouble;
using testkit::PanelAddress;
using testkit::ScopedSuite;
using Bytes = std::vector<std::uint8_t>;

constexpr int kEndedExitCode = 253;
constexpr int kFaderLawColumn = 16;  // a channel's large fader
constexpr std::uint8_t kDawModeType = 0x0C;

constexpr const char* kDesk = R"(
link 2
panel id=Master type=Faders
panel id=Keys type=Keyboard
link 4
panel id=0 type=Channel/BP
panel id=0 type=Faders
)";

constexpr PanelAddress kChannel0{0, 1};


class DeskEngineDawAndReplayTest : public ::testing::Test {
protected:
    DeskEngineDawAndReplayTest() {
        UseLocalHost(1);
        CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, "ComPortTimeout", 200);
    }

    // Whether the Faders panel with ID 0 is driven to the position for that strip.
    bool FaderDriven(int strip, int position) const {
        return m_Console.link(4)
            .waitFor([&](const testkit::ReceivedMessage& m) { return testkit::FaderPosition(m.message.bytes(), strip) == position; },
                     30s)
            .has_value();
    }

    ScopedSuite m_Suite{ScopedSuite::Ports::Leased};
    ConsoleSimulator m_Console{DeskDescription::parse(kDesk), testkit::LinkPorts::fromRegistry()};
    FakeDeskScreen m_Screen;
};

// A client that takes the DAW bridge port first and never speaks keeps no bridge out: once it has
// been silent for the grace, the bridge waiting behind it is served and its start packet answered.
TEST_F(DeskEngineDawAndReplayTest, AnIdleClientOnTheBridgePortGivesWayToTheBridgeWaitingBehindIt) {
    DeskEngineProgram program;
    ASSERT_TRUE(m_Screen.waitForRecord<PanelListMessage>(60s));
    testkit::LinkClient idle(BridgeClient::kBasePort);
    ASSERT_TRUE(idle.connect(30s));
    BridgeClient bridge;
    ASSERT_TRUE(bridge.connect(30s)) << "into the backlog behind the idle client";
    ASSERT_TRUE(bridge.sendKey(0, 184, 0xFF)) << "the bridge's start packet";
    EXPECT_TRUE(bridge.waitFor(BridgePacket::kEveryPort, 184, 60s)) << "the engine answers the bridge";
    EXPECT_TRUE(testkit::eventually([&] { return !idle.connected(); }, 30s)) << "the idle client was closed";
    ::kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.WaitForExit(), kEndedExitCode);
}

TEST_F(DeskEngineDawAndReplayTest, ABridgesPacketsReachThePanelsAndDeskScreenAndAStripsKeyReachesItsPort) {
    // A Logic bridge whose port 1 shows channels 0-7; port 0 is not in use.
    CLocalMachineRegistryObject machine;
    machine.WriteInt(SuiteRegistryKey, "DAWType", 1);
    machine.WriteInt(SuiteRegistryKey, HuiMidiChanValueNameFor(2), 3);
    machine.WriteInt(SuiteRegistryKey, HuiMidiBucketValueNameFor(2), 0);
    DeskEngineProgram program;
    ASSERT_TRUE(m_Screen.waitForRecord<PanelListMessage>(60s));
    BridgeClient bridge;
    ASSERT_TRUE(bridge.connect(30s));

    // DeskScreen's DAW page puts the console in DAW mode: the channel panel of the DAW bank (the
    // bucket of port 1) is told, in the Mackie Control form (3).
    PageMessage page;
    page.page = 3;
    ASSERT_TRUE(m_Screen.send(page));
    ASSERT_TRUE(m_Console.link(4)
                    .waitFor([](const testkit::ReceivedMessage& m) {
                        const Bytes& b = m.message.bytes();
                        return b.size() >= 6 && b[1] == kDawModeType && b[2] == 0 && b[3] == 1 && b[4] == 3;
                    },
                             30s)
                    .has_value());
    std::size_t from = m_Screen.receivedCount();

    // The DAW moves strip 2's fader: the console's fader follows.
    constexpr std::int16_t kLevel = -400;
    ASSERT_TRUE(bridge.sendLevel(1, 68 + 2, kLevel));
    EXPECT_TRUE(FaderDriven(2, CMdacData::InterpolateFaderLaw(kLevel, kFaderLawColumn)));

    // The DAW selects strip 5: DeskScreen is told the port and the upper half, the DAW the half bank.
    std::size_t bridgeFrom = bridge.receivedCount();
    from = m_Screen.receivedCount();
    ASSERT_TRUE(bridge.sendKey(1, 44 + 5, 1));
    const auto selected = m_Screen.waitForEvent(19, 30s, from);
    ASSERT_TRUE(selected);
    EXPECT_EQ(Bytes(selected->used().begin(), selected->used().end()), (Bytes{1, 1}));
    const auto half = bridge.waitFor(253, 17, 30s, bridgeFrom, 1);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->bytes, (Bytes{253, 17, 1, 255}));

    // Strip 3's mute key in DAW mode goes to port 1, whose bucket holds the strip.
    bridgeFrom = bridge.receivedCount();
    m_Console.pressButton(kChannel0, 3, 1);
    const auto key = bridge.waitFor(1, 20 + 3, 30s, bridgeFrom);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->bytes, (Bytes{1, 23, 1, 255}));

    // The operator moves strip 6's fader in DAW mode: its level goes to port 1.
    constexpr int kPosition = 3000;
    bridgeFrom = bridge.receivedCount();
    m_Console.moveFader(testkit::PanelAddress{0, 0}, 6, kPosition);
    const auto level = bridge.waitFor(1, 68 + 6, 30s, bridgeFrom);
    ASSERT_TRUE(level);
    const int expected = FaderToDb(kPosition, kFaderLawColumn);
    EXPECT_EQ(level->bytes, (Bytes{1, 68 + 6, static_cast<std::uint8_t>(expected & 0xFF),
                                   static_cast<std::uint8_t>((expected >> 8) & 0xFF)}));

    // A packet the engine cannot read changes nothing and the link goes on.
    ASSERT_TRUE(bridge.sendBytes(Bytes{9, 70, 0, 0}));
    ASSERT_TRUE(bridge.sendLevel(1, 68 + 4, kLevel));
    EXPECT_TRUE(FaderDriven(4, CMdacData::InterpolateFaderLaw(kLevel, kFaderLawColumn)));

    ::kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.WaitForExit(), kEndedExitCode);
}

TEST_F(DeskEngineDawAndReplayTest, AReplayedFaderLevelMovesTheFaderOnTheDesk) {
    const auto legacy = platform::SuiteRoot::mapPath(GetLegacyAutomationProgram());
    std::filesystem::create_directories(legacy.parent_path());
    std::ofstream(legacy) << "installed";
    CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, "AutomationType", 1);
    ServerSettings server;
    ReadServerSettings(server);
    server.SharedMemComms = false;
    WriteServerSettings(server);
    MixEngineDouble::Options options;
    options.transport = MixEngineDouble::Transport::Tcp;
    MixEngineDouble mixEngine(options);
    mixEngine.Start();
    DeskEngineProgram program;
    ASSERT_TRUE(mixEngine.WaitGreeted(60s));
    ASSERT_TRUE(m_Screen.waitForRecord<PanelListMessage>(60s));

    // Strip 5, section 0, parameter 0: the fader's level.
    constexpr std::int16_t kLevel = -1200;
    const std::uint8_t event[6] = {5, 0, 0, 0, static_cast<std::uint8_t>(kLevel & 0xFF),
                                   static_cast<std::uint8_t>(kLevel >> 8 & 0xFF)};
    mixEngine.QueueFrame({AutomationTags::encode(ReplayTag::replay_event, {std::span<const std::uint8_t>(event)})});
    EXPECT_TRUE(FaderDriven(5, CMdacData::InterpolateFaderLaw(kLevel, kFaderLawColumn)));
    EXPECT_EQ(mixEngine.Unreadable(), 0u);

    ::kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.WaitForExit(), kEndedExitCode);
}

}  // namespace
}  // namespace korvane
