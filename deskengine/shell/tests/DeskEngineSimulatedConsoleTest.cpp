// The real DeskEngine program on the simulated console, with the fake DeskScreen listening: what
// the engine tells the screen about the desk, its heartbeat, what it does with the screen's
// messages on the console's panels, and its end.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <numeric>
#include <tuple>
#include <vector>

#include "common/registry/CurrentUserRegistryObject.h"
#include "common/wire/DeskRecords.h"
#include "common/wire/EventMessage.h"
#include "common/wire/PanelListMessage.h"
#include "common/names/WindowMessageNames.h"
#include "deskengine/shell/DeskEngineDlg.h"
#include "platform/bus/MessageBus.h"
#include "platform/bus/WindowDirectory.h"
#include "platform/system/EventLog.h"
#include "testkit/console/ConsoleSimulator.h"
#include "testkit/screen/FakeDeskScreen.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/Files.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "DeskEngineProgram.h"
#include "deskengine/engine/tests/EngineTestSupport.h"

namespace korvane {
namespace {

using namespace enginetest;
using platform::MessageBus;
using testkit::ConsoleSimulator;
using testkit::DeskDescription;
using testkit::FakeDeskScreen;
using testkit::ScopedSuite;

constexpr int kEndedExitCode = 253;  // the program's -3

// Master section and monitor on link 2, the first channel board on link 4; the rest are silent.
constexpr const char* kDesk = R"(
link 2
panel id=Master type=Faders
panel id=9 type=Monitor
panel id=Keys type=Keyboard
link 4
panel id=0 type=Channel/BP
panel id=0 type=Faders
)";

// (panel ID, panel type, link) of each panel of kDesk.
const std::vector<std::tuple<int, int, int>> kDeskPanels = {{8, 0, 2}, {9, 7, 2}, {10, 8, 2}, {0, 1, 4}, {0, 0, 4}};

class DeskEngineSimulatedConsoleTest : public ::testing::Test {
protected:
    DeskEngineSimulatedConsoleTest() {
        UseLocalHost(1);  // the panels hang on this computer's serial links
        // The silent links answer nothing: a short port time-out keeps their part of the boot scan short.
        CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, "ComPortTimeout", 200);
    }

    ScopedSuite m_Suite{ScopedSuite::Ports::Leased};
    ConsoleSimulator m_Console{DeskDescription::parse(kDesk), testkit::LinkPorts::fromRegistry()};
    FakeDeskScreen m_Screen;
    WatchWindow m_Window{false};
    const std::uint32_t m_ServiceControl = MessageBus::registerMessage(MessageName::msgServiceControl);

    WatchWindow::Match Heartbeat() const {
        return [this](const MessageBus::Message& m) { return m.message == m_ServiceControl && m.wParam == 2; };
    }
};

TEST_F(DeskEngineSimulatedConsoleTest, TellsTheScreenTheSimulatedPanelsBeatsAndEndsOnTheSignal) {
    DeskEngineProgram program;
    ASSERT_TRUE(m_Screen.waitForConnection(60s)) << "DeskEngine connects to the screen";

    const auto list = m_Screen.waitForRecord<PanelListMessage>(60s);
    ASSERT_TRUE(list) << "the panel list";
    std::vector<std::tuple<int, int, int>> listed;
    for (const PanelEntry& panel : list->panels) listed.emplace_back(panel.panelId(), panel.panelType(), panel.link);
    std::sort(listed.begin(), listed.end());
    std::vector<std::tuple<int, int, int>> expected = kDeskPanels;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);

    constexpr std::size_t kBeats = 6;
    ASSERT_TRUE(m_Window.WaitFor(Heartbeat(), kBeats, 30s)) << "the engine's heartbeat";
    const auto beats = m_Window.Matching(Heartbeat());
    std::vector<double> gaps;
    for (std::size_t i = 1; i < beats.size(); ++i)
        gaps.push_back(std::chrono::duration<double, std::milli>(beats[i].at - beats[i - 1].at).count());
    const double mean = std::accumulate(gaps.begin(), gaps.end(), 0.0) / static_cast<double>(gaps.size());
    // Beats are 250 ms apart on the engine's side; delivery adds its jitter, a loaded machine its delays.
    EXPECT_GE(mean, 200.0);
    EXPECT_LE(mean, 750.0);
    EXPECT_GE(*std::min_element(gaps.begin(), gaps.end()), 100.0) << "no bursts of beats";

    ::kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.WaitForExit(), kEndedExitCode);
    EXPECT_TRUE(m_Screen.waitForDisconnection(10s));
    EXPECT_FALSE(platform::WindowDirectory::find(CDeskEngineDlg::kWindowClass)) << "the window is gone";
}

TEST_F(DeskEngineSimulatedConsoleTest, TheScreensMessagesReachTheEngineAndThroughItThePanels) {
    DeskEngineProgram program;
    ASSERT_TRUE(m_Screen.waitForRecord<PanelListMessage>(60s)) << "the engine has reset the desk";
    ASSERT_TRUE(m_Window.WaitFor(Heartbeat(), 1, 30s)) << "the main loop runs";

    // The fader command goes to the fader panel of every channel bank present and to the master's.
    EventMessage faders;
    faders.code = 27;
    faders.data[0] = 1;
    ASSERT_TRUE(m_Screen.send(faders));
    for (const testkit::PanelAddress panel : {testkit::PanelAddress{8, 0}, testkit::PanelAddress{0, 0}}) {
        SCOPED_TRACE(panel.toString());
        testkit::SimulatedPanelLink* link = m_Console.linkOf(panel);
        ASSERT_NE(link, nullptr);
        const auto command = link->waitFor(
            [&](const testkit::ReceivedMessage& m) {
                const auto& b = m.message.bytes();
                return b.size() >= 7 && b[1] == 0x0D && b[2] == panel.id && b[3] == panel.type && b[4] == 42 &&
                       b[5] == 1 && b[6] == 1;
            },
            30s);
        EXPECT_TRUE(command) << "the generic fader command on the panel's link";
    }

    // Getting ready to end: the engine answers with the same event.
    const std::size_t before = m_Screen.receivedCount();
    EventMessage prepare;
    prepare.code = 5;
    ASSERT_TRUE(m_Screen.send(prepare));
    EXPECT_TRUE(m_Screen.waitForEvent(5, 30s, before)) << "the answer to getting ready to end";

    ::kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.WaitForExit(), kEndedExitCode);
}

TEST_F(DeskEngineSimulatedConsoleTest, TheScreensChangesReachThePanelsThroughThePeriodicRefresh) {
    DeskEngineProgram program;
    ASSERT_TRUE(m_Screen.waitForRecord<PanelListMessage>(60s)) << "the engine has reset the desk";
    ASSERT_TRUE(m_Window.WaitFor(Heartbeat(), 1, 30s)) << "the main loop runs";
    const auto view = [this](testkit::PanelAddress panel) { return m_Console.linkOf(panel)->view(panel); };

    // The first service sends every console-wide setting: the monitor panel shows its levels.
    ASSERT_TRUE(testkit::eventually([&] { return view({9, 7}).monitorCommands.count(1) != 0; }, 30s));
    EXPECT_EQ(view({9, 7}).monitorCommands.at(1), std::vector<std::uint8_t>(24, 0));
    // The routing update's state bit becomes the main window's title, set by the window's own thread.
    EXPECT_TRUE(testkit::eventually(
        [] { return platform::WindowDirectory::find(CDeskEngineDlg::kWindowClass, "0").has_value(); }, 30s));

    // A level from the screen is a pending update; the monitor panel shows it.
    SettingsItemMessage level;
    level.kind = SettingsItemMessage::Level;
    level.index = 3;
    level.value = 77;
    ASSERT_TRUE(m_Screen.send(level));
    EXPECT_TRUE(testkit::eventually(
        [&] {
            const auto levels = view({9, 7}).monitorCommands;
            return levels.count(1) != 0 && levels.at(1).size() == 24 && levels.at(1)[3] == 77;
        },
        30s));

    // The reset's load of the mix setup resends everything: every strip of the channel panel has
    // its routing entry.
    ASSERT_TRUE(testkit::eventually([&] { return view({0, 1}).routing.size() == 8; }, 30s));
    // A strip's routing is a change mark of its strip; the channel panel shows the four bytes.
    testkit::SimulatedPanelLink* channelLink = m_Console.linkOf({0, 1});
    const std::size_t from = channelLink->receivedCount();
    RoutingSelectMessage routing;
    routing.channel = 2;
    routing.value = 0x04030201;
    ASSERT_TRUE(m_Screen.send(routing));
    EXPECT_TRUE(testkit::eventually(
        [&] {
            const auto entries = view({0, 1}).routing;
            return entries.count(2) != 0 && entries.at(2) == std::vector<std::uint8_t>{1, 2, 3, 4};
        },
        30s));
    // The other strips were not marked: every routing message since carries strip 2 alone.
    const auto other = channelLink->waitFor(
        [](const testkit::ReceivedMessage& m) {
            const auto& b = m.message.bytes();
            return b.size() >= 5 && b[1] == 0x0F && b[2] == 0 && b[3] == 1 && b[4] != 0x04;
        },
        0s, from);
    EXPECT_FALSE(other) << "a routing message for other strips";

    ::kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.WaitForExit(), kEndedExitCode);
}

TEST_F(DeskEngineSimulatedConsoleTest, ASignalDuringTheBootScanEndsItAndTheProgram) {
    const std::filesystem::path log = platform::EventLog::file("DeskEngine");
    const auto logSays = [&log](const std::string& text) {
        return std::filesystem::exists(log) && testkit::fileText(log).find(text) != std::string::npos;
    };
    DeskEngineProgram program;
    // The scan probes every panel of all 15 links, most of them silent: it takes seconds.
    ASSERT_TRUE(testkit::eventually([&] { return logSays("Booting Console"); }, 60s)) << "the boot scan starts";
    ::kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.WaitForExit(), kEndedExitCode);
    EXPECT_FALSE(logSays("Console booted")) << "the scan went on to its end after the signal";
    EXPECT_FALSE(logSays("Entering Main Loop"));
    EXPECT_FALSE(m_Screen.connected()) << "the engine went on starting after the signal";
}

}  // namespace
}  // namespace korvane
