// The real DeskEngine on the simulated console starts the real HuiLink, which speaks HUI with the
// DAW simulator: a DAW-section key pressed on a panel reaches the DAW, and the DAW's lamp answer
// lights the panel; a DAW strip's fader moved on the desk reaches the DAW as a HUI fader of its
// level, and its touch lights the strip's touch lamp.

#include <gtest/gtest.h>
#include <signal.h>

#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/wire/DeskRecords.h"
#include "common/wire/PanelListMessage.h"
#include "testkit/console/ConsoleSimulator.h"
#include "testkit/daw/DawSimulator.h"
#include "testkit/daw/HuiMessages.h"
#include "testkit/deskengine/DeskServerDouble.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/InstalledPrograms.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/screen/FakeDeskScreen.h"
#include "DeskEngineProgram.h"
#include "deskengine/base/FaderLaw.h"
#include "deskengine/engine/tests/EngineTestSupport.h"

namespace korvane {
namespace {

using namespace enginetest;
using Bytes = std::vector<std::uint8_t>;
using testkit::ConsoleSimulator;
using testkit::DawSimulator;
using testkit::DeskDescription;
using testkit::HuiMessages;
using testkit::PanelAddress;

constexpr int kChannel = 4;

constexpr const char* kDesk = R"(
link 2
panel id=Master type=Faders
panel id=9 type=Monitor
panel id=Keys type=Keyboard
link 4
panel id=0 type=Channel/BP
panel id=0 type=Faders
)";

constexpr PanelAddress kChannel0{0, 1};
constexpr PanelAddress kFaders0{0, 0};
constexpr PanelAddress kMonitor{9, 7};
constexpr int kMuteButton = 1;
constexpr int kDawKey = 110;

class DeskEngineHuiLinkTest : public ::testing::Test {
protected:
    DeskEngineHuiLinkTest() {
        UseLocalHost(1);
        CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, "ComPortTimeout", 200);
        CLocalMachineRegistryObject machine;
        machine.WriteInt(SuiteRegistryKey, "DAWType", 0);
        machine.WriteInt(SuiteRegistryKey, HuiMidiChanValueNameFor(1), kChannel);
        machine.WriteInt(SuiteRegistryKey, HuiMidiBucketValueNameFor(1), 0);
    }

    // Whether strip 4's mute lamp on the channel panel shows the state within the time.
    bool MuteLampIs(int state, std::chrono::milliseconds within) {
        return testkit::eventually(
            [&] {
                const auto lamps = m_Console.view(kChannel0).buttonLamps;
                const auto lamp = lamps.find({kMuteButton, 3});
                return (lamp != lamps.end() ? lamp->second : 0) == state;
            },
            within);
    }

    testkit::ScopedSuite m_Suite{testkit::ScopedSuite::Ports::Leased};
    ConsoleSimulator m_Console{DeskDescription::parse(kDesk), testkit::LinkPorts::fromRegistry()};
    testkit::FakeDeskScreen m_Screen;
    testkit::DeskServerDouble m_ScreenBridgeServer{testkit::DeskServerDouble::kScreenBasePort};
    DawSimulator m_Daw{kChannel};
    testkit::InstalledPrograms m_Programs{{"HuiLink"}};
};

TEST_F(DeskEngineHuiLinkTest, APanelsDawKeyReachesTheDawAndTheDawsLampLightsThePanel) {
    DeskEngineProgram program;
    ASSERT_TRUE(m_Screen.waitForRecord<PanelListMessage>(60s));
    // DeskEngine started HuiLink, whose surface introduced itself to the DAW.
    ASSERT_TRUE(m_Daw.waitForBytes(Bytes{0xB0, 0x0F, 0x1B}, 60s));
    ASSERT_TRUE(m_ScreenBridgeServer.waitForClient(30s));

    // The monitor panel's DAW key: DAW mode, and the DAW section of every surface on.
    const std::size_t screenFrom = m_ScreenBridgeServer.receivedCount();
    m_Console.pressButton(kMonitor, 0, kDawKey);
    m_Console.releaseButton(kMonitor, 0, kDawKey);
    ASSERT_TRUE(testkit::eventually([&] { return m_Console.view(kChannel0).dawMode > 0; }, 30s));
    // HuiLink's port 0 shows its DAW section lamp on: the section is active there.
    ASSERT_TRUE(m_ScreenBridgeServer.waitForBytes(Bytes{0, 9, 1, 0xFF}, 30s, screenFrom));

    // Strip 4's mute key (strip 3 from 0) in DAW mode: the DAW sees the strip's mute switch tapped.
    const std::size_t from = m_Daw.receivedCount();
    m_Console.pressButton(kChannel0, 3, kMuteButton);
    m_Console.releaseButton(kChannel0, 3, kMuteButton);
    ASSERT_TRUE(m_Daw.waitForBytes(Bytes{0xB0, 0x0F, 0x03}, 30s, from));
    ASSERT_TRUE(m_Daw.waitForBytes(Bytes{0xB0, 0x2F, 0x42}, 30s, from));
    EXPECT_FALSE(MuteLampIs(1, 0ms)) << "the console lights it only when the DAW says so";

    // The DAW lights strip 4's mute lamp, and puts it out again: the panel follows.
    m_Daw.sendTogether({HuiMessages::lamp(0x03, 2, true)});
    EXPECT_TRUE(m_ScreenBridgeServer.waitForBytes(Bytes{0, 23, 1, 0xFF}, 30s));
    EXPECT_TRUE(MuteLampIs(1, 30s));
    m_Daw.sendTogether({HuiMessages::lamp(0x03, 2, false)});
    EXPECT_TRUE(MuteLampIs(0, 30s));

    ::kill(program.Pid(), SIGTERM);
    program.WaitForExit();
}

// The touch lamps the Faders panel was last sent (generic command 17), -1 before any.
int TouchLamps(const ConsoleSimulator& console) {
    const auto view = console.view(kFaders0);
    const auto lamps = view.generic.find(17);
    return lamps != view.generic.end() && lamps->second.size() == 1 ? lamps->second[0] : -1;
}

TEST_F(DeskEngineHuiLinkTest, ADawStripsFaderReachesTheDawAsItsLevelAndItsTouchLightsTheTouchLamp) {
    DeskEngineProgram program;
    ASSERT_TRUE(m_Screen.waitForRecord<PanelListMessage>(60s));
    ASSERT_TRUE(m_Daw.waitForBytes(Bytes{0xB0, 0x0F, 0x1B}, 60s));
    m_Console.pressButton(kMonitor, 0, kDawKey);
    m_Console.releaseButton(kMonitor, 0, kDawKey);
    ASSERT_TRUE(testkit::eventually([&] { return m_Console.view(kChannel0).dawMode > 0; }, 30s));
    // HuiLink shows the DAW section on: it is on DeskEngine's bridge link, which a touch made
    // before it connected would never reach (the engine sends to no bridge then). Its start
    // packet has the engine tell it the DAW mode, so the lamp comes whenever it connects.
    ASSERT_TRUE(m_ScreenBridgeServer.waitForBytes(Bytes{0, 9, 1, 0xFF}, 30s));

    // The operator touches strip 4's fader (strip 3 from 0): the DAW hears the touch, and the
    // strip's touch lamp lights.
    std::size_t from = m_Daw.receivedCount();
    m_Console.touchFader(kFaders0, 3, true);
    ASSERT_TRUE(m_Daw.waitForBytes(Bytes{0xB0, 0x0F, 0x03}, 30s, from));
    ASSERT_TRUE(m_Daw.waitForBytes(Bytes{0xB0, 0x2F, 0x40}, 30s, from));
    EXPECT_TRUE(testkit::eventually([&] { return TouchLamps(m_Console) == 1 << 3; }, 30s)) << TouchLamps(m_Console);

    // It moves the fader to 0 dB: the DAW's fader 3 goes to HUI position 96/32 (0 dB there).
    int position = 0;
    while (position < 4095 && FaderToDb(position, 16) < 0) ++position;
    ASSERT_EQ(FaderToDb(position, 16), 0);
    from = m_Daw.receivedCount();
    m_Console.moveFader(kFaders0, 3, position);
    EXPECT_TRUE(m_Daw.waitForBytes(Bytes{0xB0, 0x03, 96}, 30s, from));
    EXPECT_TRUE(m_Daw.waitForBytes(Bytes{0xB0, 0x23, 32}, 30s, from));

    // Let go: the lamp goes out again.
    m_Console.touchFader(kFaders0, 3, false);
    EXPECT_TRUE(testkit::eventually([&] { return TouchLamps(m_Console) == 0; }, 30s)) << TouchLamps(m_Console);

    ::kill(program.Pid(), SIGTERM);
    program.WaitForExit();
}


}  // namespace
}  // namespace korvane
