// The real DeskEngine program on the simulated console: the operator's select keys change the
// selection mode that DeskScreen is told and the monitor panel is sent, and a DAW key press
// reaches a DAW bridge on the engine's bridge socket.

#include <gtest/gtest.h>
#include <signal.h>

#include <vector>

#include "common/registry/CurrentUserRegistryObject.h"
#include "common/wire/DeskRecords.h"
#include "common/wire/PanelListMessage.h"
#include "testkit/bridge/BridgeClient.h"
#include "testkit/console/ConsoleSimulator.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/screen/FakeDeskScreen.h"
#include "DeskEngineProgram.h"
#include "deskengine/engine/tests/EngineTestSupport.h"

namespace korvane {
namespace {

using namespace enginetest;
using testkit::ConsoleSimulator;
using testkit::DeskDescription;
using testkit::FakeDeskScreen;
using testkit::PanelAddress;
using testkit::ScopedSuite;

constexpr const char* kDesk = R"(
link 2
panel id=Master type=Faders
panel id=9 type=Monitor
panel id=Keys type=Keyboard
link 4
panel id=0 type=Channel/BP
panel id=0 type=EQ
panel id=0 type=Dynamics
)";

constexpr PanelAddress kMonitor{9, 7};

class DeskEngineSelectionTest : public ::testing::Test {
protected:
    DeskEngineSelectionTest() {
        UseLocalHost(1);
        CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, "ComPortTimeout", 200);
    }

    bool WaitForMainLoop() { return m_Screen.waitForRecord<PanelListMessage>(60s).has_value(); }
    // The next mode record (type 0) from where the log stood.
    std::optional<int> NextMode(std::size_t from) {
        const auto record = m_Screen.waitFor(
            [](const testkit::ReceivedDeskMessage& m) { return m.as<PageMessage>() != nullptr; }, 30s, from);
        if (!record) return std::nullopt;
        return record->as<PageMessage>()->page;
    }
    void Press(PanelAddress panel, int button) {
        m_Console.pressButton(panel, 0, button);
        m_Console.releaseButton(panel, 0, button);
    }
    // The next DAW key the bridge is sent from where its log stood: [unit][button][state][0xFF].
    std::vector<std::uint8_t> NextDawKey(std::uint8_t unit, std::uint8_t button, std::size_t from) {
        const auto packet = m_Bridge.waitFor(unit, button, 30s, from);
        return packet ? packet->bytes : std::vector<std::uint8_t>{};
    }

    ScopedSuite m_Suite{ScopedSuite::Ports::Leased};
    ConsoleSimulator m_Console{DeskDescription::parse(kDesk), testkit::LinkPorts::fromRegistry()};
    FakeDeskScreen m_Screen;
    WatchWindow m_Window{false};
    testkit::BridgeClient m_Bridge;
};

TEST_F(DeskEngineSelectionTest, SelectKeysChangeTheModeAndDawKeysReachTheBridge) {
    DeskEngineProgram program;
    ASSERT_TRUE(WaitForMainLoop());
    ASSERT_TRUE(m_Bridge.connect(30s));

    // The EQ select key: mode 1 to the screen, the DAW told a section is active.
    std::size_t from = m_Screen.receivedCount();
    std::size_t bridgeFrom = m_Bridge.receivedCount();
    Press(kMonitor, 94);
    EXPECT_EQ(NextMode(from), 1);
    EXPECT_EQ(NextDawKey(253, 186, bridgeFrom), (std::vector<std::uint8_t>{253, 186, 0, 255}));
    // The monitor panel was told the mode (monitor command 9, no commands-message mode).
    const testkit::SimulatedPanelLink* monitorLink = m_Console.linkOf(kMonitor);
    ASSERT_NE(monitorLink, nullptr);
    EXPECT_TRUE(monitorLink->waitFor(
        [](const testkit::ReceivedMessage& r) {
            const auto& b = r.message.bytes();
            return b.size() == 7 && b[1] == 0x0E && b[2] == 9 && b[3] == 7 && b[4] == 9 && b[6] == 0;
        },
        30s));

    // The same key again: back to no section mode.
    from = m_Screen.receivedCount();
    bridgeFrom = m_Bridge.receivedCount();
    Press(kMonitor, 94);
    EXPECT_EQ(NextMode(from), 0);
    EXPECT_EQ(NextDawKey(253, 186, bridgeFrom), (std::vector<std::uint8_t>{253, 186, 1, 255}));

    // A function key that is a DAW key in every mode: its press and its release.
    bridgeFrom = m_Bridge.receivedCount();
    m_Console.pressButton(kMonitor, 0, 101);
    EXPECT_EQ(NextDawKey(253, 12, bridgeFrom), (std::vector<std::uint8_t>{253, 12, 1, 255}));
    bridgeFrom = m_Bridge.receivedCount();
    m_Console.releaseButton(kMonitor, 0, 101);
    EXPECT_EQ(NextDawKey(253, 12, bridgeFrom), (std::vector<std::uint8_t>{253, 12, 0, 255}));
    // A key that needs DAW mode is no DAW key outside it.
    const std::size_t outsideDawMode = m_Bridge.receivedCount();
    m_Console.pressButton(kMonitor, 0, 95);
    m_Console.releaseButton(kMonitor, 0, 95);
    // A later DAW key of the same panel: the panel's keys are taken in order, so the bridge has
    // whatever key 95 sent before it.
    m_Console.pressButton(kMonitor, 0, 101);
    const auto marker = m_Bridge.waitFor(253, 12, 30s, outsideDawMode, 1);
    ASSERT_TRUE(marker);
    const auto sentOutside = m_Bridge.waitFor(253, 10, 0ms, outsideDawMode);
    EXPECT_TRUE(!sentOutside || sentOutside->index > marker->index) << "key 95 was not sent outside DAW mode";
    m_Console.releaseButton(kMonitor, 0, 101);

    // The DAW key: DAW mode, which the screen sees as mode 3; now key 95 goes to the DAW.
    from = m_Screen.receivedCount();
    Press(kMonitor, 110);
    EXPECT_EQ(NextMode(from), 3);
    bridgeFrom = m_Bridge.receivedCount();
    m_Console.pressButton(kMonitor, 0, 95);
    EXPECT_EQ(NextDawKey(253, 10, bridgeFrom), (std::vector<std::uint8_t>{253, 10, 1, 255}));

    ::kill(program.Pid(), SIGTERM);
    program.WaitForExit();
}

}  // namespace
}  // namespace korvane
