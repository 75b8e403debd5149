// The real DeskEngine with "DAWType" 1 starts the real LogicLink, which meets the Mackie Control
// DAW simulator: the start keys, the host connection query and its answer, and the DAW's LCD
// text on the way to DeskScreen.

#include <gtest/gtest.h>
#include <signal.h>

#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/wire/PanelListMessage.h"
#include "testkit/console/ConsoleSimulator.h"
#include "testkit/daw/DawSimulator.h"
#include "testkit/daw/McuMessages.h"
#include "testkit/deskengine/DeskServerDouble.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/InstalledPrograms.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/screen/FakeDeskScreen.h"
#include "DeskEngineProgram.h"
#include "deskengine/engine/tests/EngineTestSupport.h"

namespace korvane {
namespace {

using namespace enginetest;
using Bytes = std::vector<std::uint8_t>;
using testkit::ConsoleSimulator;
using testkit::DawSimulator;
using testkit::DeskDescription;
using testkit::McuMessages;

constexpr int kChannel = 6;

constexpr const char* kDesk = R"(
link 2
panel id=Master type=Faders
panel id=9 type=Monitor
panel id=Keys type=Keyboard
link 4
panel id=0 type=Channel/BP
panel id=0 type=Faders
)";

constexpr testkit::PanelAddress kChannel0{0, 1};
constexpr testkit::PanelAddress kMonitor{9, 7};
constexpr int kDawKey = 110;

class DeskEngineLogicLinkTest : public ::testing::Test {
protected:
    DeskEngineLogicLinkTest() {
        UseLocalHost(1);
        CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, "ComPortTimeout", 200);
        CLocalMachineRegistryObject machine;
        machine.WriteInt(SuiteRegistryKey, "DAWType", 1);
        machine.WriteInt(SuiteRegistryKey, HuiMidiChanValueNameFor(1), kChannel);
        machine.WriteInt(SuiteRegistryKey, HuiMidiBucketValueNameFor(1), 0);
    }

    testkit::ScopedSuite m_Suite{testkit::ScopedSuite::Ports::Leased};
    ConsoleSimulator m_Console{DeskDescription::parse(kDesk), testkit::LinkPorts::fromRegistry()};
    testkit::FakeDeskScreen m_Screen;
    testkit::DeskServerDouble m_ScreenBridgeServer{testkit::DeskServerDouble::kScreenBasePort};
    DawSimulator m_Daw{kChannel, DawSimulator::Dialect::MackieControl};
    testkit::InstalledPrograms m_Programs{{"LogicLink"}};
};

TEST_F(DeskEngineLogicLinkTest, DawTypeOneStartsLogicLinkWhichMeetsTheDaw) {
    DeskEngineProgram program;
    ASSERT_TRUE(m_Screen.waitForRecord<PanelListMessage>(60s));
    // LogicLink's surface presses its start keys and asks for the DAW.
    ASSERT_TRUE(m_Daw.waitForBytes(Bytes{0x90, 0x19, 0x7F}, 60s));
    ASSERT_TRUE(m_Daw.waitFor([](const Bytes& bytes) { return McuMessages::hostQuerySerial(bytes).has_value(); }, 60s));
    ASSERT_TRUE(m_ScreenBridgeServer.waitForClient(30s));

    // The monitor panel's DAW key makes the DAW section active; the DAW's LCD text then reaches
    // DeskScreen.
    m_Console.pressButton(kMonitor, 0, kDawKey);
    m_Console.releaseButton(kMonitor, 0, kDawKey);
    ASSERT_TRUE(testkit::eventually([&] { return m_Console.view(kChannel0).dawMode > 0; }, 30s));
    ASSERT_TRUE(testkit::eventually(
        [&] {
            m_Daw.send(McuMessages::lcd(0, "Vocal  Bass   "));
            return m_ScreenBridgeServer
                .waitFor([](const auto& p) { return p.packet && p.packet->code() == 116; }, 200ms)
                .has_value();
        },
        60s));

    ::kill(program.Pid(), SIGTERM);
    program.WaitForExit();
}

}  // namespace
}  // namespace korvane
