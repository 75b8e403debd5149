// The real DeskEngine on the simulated console starts the real PreampLink, which drives the
// simulated Q290 units on their serial line: a unit that answers appears at DeskEngine, whose
// assignment answer reaches the unit as its 0x17 frame, and its settings reach DeskScreen. It
// starts the real PreampHuiLink too, which shows the units' states to the simulated DAW once
// DeskScreen asks for them: a preamp change made on the console reaches the DAW as the channel's
// seven controllers, and a gain the DAW sets reaches the unit and DeskScreen.

#include <gtest/gtest.h>
#include <signal.h>

#include <optional>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/wire/EventMessage.h"
#include "common/wire/PanelListMessage.h"
#include "testkit/console/ConsoleSimulator.h"
#include "testkit/daw/DawSimulator.h"
#include "testkit/daw/PreampControlMessages.h"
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
using testkit::DawSimulator;
using testkit::PreampControlMessages;
using testkit::PreampUnitSimulator;

// Far from the panel links' ports.
constexpr int kPreampCom = 200;
constexpr int kUnit = 5;
constexpr int kAssignment = 3;
constexpr int kDawChannel = 3;

constexpr const char* kDesk = R"(
link 2
panel id=Master type=Faders
panel id=9 type=Monitor
link 4
panel id=0 type=Channel/BP
panel id=0 type=Faders
link 5
panel id=1 type=Channel/BP
)";
// The Channel/BP panel of the unit's card (card 3: strip group 1).
constexpr testkit::PanelAddress kCardPanel{1, 1};

class DeskEnginePreampLinkTest : public ::testing::Test {
protected:
    DeskEnginePreampLinkTest() {
        UseLocalHost(1);
        CCurrentUserRegistryObject user;
        user.WriteDword(SuiteRegistryKey, "ComPortTimeout", 200);
        user.WriteInt(SuiteRegistryKey, MicQ290UsbComPortValueName, kPreampCom);
        CLocalMachineRegistryObject machine;
        machine.WriteInt(SuiteRegistryKey, "MicQ290KorAssign_" + std::to_string(kUnit), kAssignment);
        machine.WriteInt(SuiteRegistryKey, HuiMidiChanQ290ValueName, kDawChannel);
    }

    // The bursts of the unit's channel the DAW was shown, in order.
    std::vector<PreampControlMessages::Burst> BurstsOf(int channel) const {
        std::vector<PreampControlMessages::Burst> bursts;
        for (const auto& burst : m_Daw.preampBursts())
            if (burst.unit == kUnit && burst.channel == channel) bursts.push_back(burst);
        return bursts;
    }
    // DeskScreen's last slot state of the unit's channel (event 22), from index from on.
    std::optional<EventMessage> SlotStateAtScreen(int channel, std::chrono::milliseconds within, std::size_t from) {
        const auto found = m_Screen.waitFor([&](const auto& m) {
            const auto* e = m.template as<EventMessage>();
            return e != nullptr && e->code == 22 && e->used().size() == 14 && e->used()[0] == kUnit &&
                   e->used()[1] == channel;
        }, within, from);
        if (!found) return std::nullopt;
        return *found->template as<EventMessage>();
    }

    testkit::ScopedSuite m_Suite{testkit::ScopedSuite::Ports::Leased};
    ConsoleSimulator m_Console{DeskDescription::parse(kDesk), testkit::LinkPorts::fromRegistry()};
    testkit::FakeDeskScreen m_Screen;
    testkit::DeskServerDouble m_ScreenPreampServer{5510};
    testkit::PreampUnitLine m_Line{kPreampCom};
    testkit::InstalledPrograms m_Programs{{"PreampLink", "PreampHuiLink"}};
    DawSimulator m_Daw{kDawChannel, DawSimulator::Dialect::PreampControl};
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

TEST_F(DeskEnginePreampLinkTest, PreampStatesFlowBetweenTheConsoleAndTheDawOnceDeskScreenAsks) {
    m_Line.units().AddUnit(kUnit, PreampUnitSimulator::MakeBlock(0x35, 0x64, 0x2B));
    DeskEngineProgram program;
    ASSERT_TRUE(m_Screen.waitForRecord<PanelListMessage>(60s));
    // The unit is online at DeskEngine (its assignment answer reached it) and DeskEngine took its
    // settings (the card's panel was shown them, generic command 40).
    ASSERT_TRUE(testkit::eventually([&] { return m_Line.units().Assignment(kUnit) == kAssignment; }, 60s));
    ASSERT_TRUE(testkit::eventually([&] { return m_Console.view(kCardPanel).generic.count(40) != 0; }, 30s));
    EXPECT_TRUE(m_Daw.preampBursts().empty()) << "nothing goes to the DAW before DeskScreen asks";

    // DeskScreen asks for the preamp states (event 26 on): every channel of the unit online goes
    // to the DAW as its seven controllers.
    // DeskEngine started PreampHuiLink, which may not have reached 5511 yet: DeskScreen asks again
    // until the states come (each ask sends them all again).
    const auto allShown = [&] {
        for (int channel = 0; channel < 4; ++channel)
            if (BurstsOf(channel).empty()) return false;
        return true;
    };
    ASSERT_TRUE(testkit::eventually([&] {
        m_Screen.send(EventMessage::withValue(26, 1));
        return testkit::eventually(allShown, 500ms);
    }, 30s)) << "the unit's four channels at the DAW";
    const PreampControlMessages::Burst shown = BurstsOf(0).back();

    // The gain encoder of the unit's channel 0 turned up on the console (the preamp card's
    // generic reply 40; card key 8 is card 3, channel 0): the DAW sees the channel's new state.
    std::size_t screenFrom = m_Screen.receivedCount();
    const std::size_t shownCount = BurstsOf(0).size();
    constexpr std::uint8_t kEncoder = 1;
    constexpr std::uint8_t kUp = 3;
    const std::uint8_t turn[] = {kEncoder, kUp};
    m_Console.queueEvent(kCardPanel, testkit::PanelMessage::genericReply({8, 1}, 40, turn));
    const auto stepped = SlotStateAtScreen(0, 30s, screenFrom);
    ASSERT_TRUE(stepped) << "the console's change at DeskScreen";
    ASSERT_TRUE(testkit::eventually([&] { return BurstsOf(0).size() > shownCount && BurstsOf(0).back() != shown; }, 30s))
        << "the console's change at the DAW";
    const std::uint8_t gainStep = stepped->used()[2 + 1];

    // The DAW sets channel 0's gain (parameter 9) back to the code it was shown before: the unit
    // gets its new mode byte (0x11) and DeskScreen sees the gain step back where it was.
    // DeskEngine takes a DAW change only once its own last report of the slot is a second old,
    // and PreampHuiLink passes on only what changed in the DAW's table, so until it is taken the
    // DAW alternates between that code and the one two below it.
    const std::uint8_t back = shown.values[6];
    const std::uint8_t other = static_cast<std::uint8_t>(back - 2);
    const std::size_t modeFrames = m_Line.units().FramesOf(kUnit, 0x11).size();
    bool alternate = false;
    ASSERT_TRUE(testkit::eventually([&] {
        screenFrom = m_Screen.receivedCount();
        m_Daw.send(PreampControlMessages::parameter(kUnit, 0, 9, alternate ? other : back));
        const bool sentBack = !alternate;
        alternate = !alternate;
        const auto set = SlotStateAtScreen(0, 250ms, screenFrom);
        return sentBack && set && set->used()[2 + 1] == gainStep - 1;
    }, 30s)) << "the DAW's gain at DeskScreen";
    EXPECT_TRUE(testkit::eventually([&] { return m_Line.units().FramesOf(kUnit, 0x11).size() > modeFrames; }, 30s))
        << "the DAW's gain at the unit";

    ::kill(program.Pid(), SIGTERM);
    program.WaitForExit();
}

}  // namespace
}  // namespace korvane
