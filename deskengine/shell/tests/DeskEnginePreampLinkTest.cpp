// The real DeskEngine on the simulated console starts the real PreampLink, which drives the
// simulated Q290 units on their serial line: a unit that answers appears at DeskEngine, whose
// assignment answer reaches the unit as its 0x17 frame, and its settings reach DeskScreen.

#include <gtest/gtest.h>
#include <signal.h>

#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/wire/PanelListMessage.h"
#include "testkit/console/ConsoleSimulator.h"
#include "testkit/deskengine/DeskServerDouble.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/InstalledPrograms.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/preamp/PreampUnitLine.h"
#include "testkit/screen/FakeDeskScreen.h"
#include "DeskEngineProgram.h"
#include "deskengine/engine/tests/EngineTestSupport.h"

namespace korvane {
namespace {

using namespace enginetest;
using Bytes = std::vector<std::uint8_t>;
using testkit::ConsoleSimulator;
using testkit::DeskDescription;
using testkit::PreampUnitSimulator;

// Far from the panel links' ports.
constexpr int kPreampCom = 200;
constexpr int kUnit = 5;
constexpr int kAssignment = 3;

constexpr const char* kDesk = R"(
link 2
panel id=Master type=Faders
panel id=9 type=Monitor
link 4
panel id=0 type=Channel/BP
panel id=0 type=Faders
)";

class DeskEnginePreampLinkTest : public ::testing::Test {
protected:
    DeskEnginePreampLinkTest() {
        UseLocalHost(1);
        CCurrentUserRegistryObject user;
        user.WriteDword(SuiteRegistryKey, "ComPortTimeout", 200);
        user.WriteInt(SuiteRegistryKey, MicQ290UsbComPortValueName, kPreampCom);
        CLocalMachineRegistryObject().WriteInt(SuiteRegistryKey, "MicQ290KorAssign_" + std::to_string(kUnit),
                                               kAssignment);
    }

    testkit::ScopedSuite m_Suite{testkit::ScopedSuite::Ports::Leased};
    ConsoleSimulator m_Console{DeskDescription::parse(kDesk), testkit::LinkPorts::fromRegistry()};
    testkit::FakeDeskScreen m_Screen;
    testkit::DeskServerDouble m_ScreenPreampServer{5510};
    testkit::PreampUnitLine m_Line{kPreampCom};
    testkit::InstalledPrograms m_Programs{{"PreampLink", "PreampHuiLink"}};
};

TEST_F(DeskEnginePreampLinkTest, AUnitThatAnswersIsAssignedByDeskEngineAndItsSettingsReachDeskScreen) {
    const auto block = PreampUnitSimulator::MakeBlock(0x35, 0x64, 0x2B);
    m_Line.units().AddUnit(kUnit, block);
    DeskEngineProgram program;
    ASSERT_TRUE(m_Screen.waitForRecord<PanelListMessage>(60s));
    // DeskEngine started PreampLink, which found the unit and told DeskEngine; DeskEngine's
    // answer is the unit's assignment, written to the unit as its 0x17 frame.
    ASSERT_TRUE(testkit::eventually([&] { return m_Line.units().Assignment(kUnit) == kAssignment; }, 60s));
    const auto frames = m_Line.units().FramesOf(kUnit, 0x17);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front().bytes, (Bytes{0x86, 0x17, kAssignment, kAssignment, 0xFF}));
    // DeskScreen's preamp server heard of the unit and its settings block.
    Bytes settings(21, 0);
    settings[0] = kUnit;
    settings[1] = 4;
    std::copy(block.begin(), block.end(), settings.begin() + 2);
    EXPECT_TRUE(m_ScreenPreampServer.waitForBytes(settings, 30s));

    ::kill(program.Pid(), SIGTERM);
    program.WaitForExit();
}

}  // namespace
}  // namespace korvane
