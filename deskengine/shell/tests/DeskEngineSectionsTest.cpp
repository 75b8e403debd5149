// The real DeskEngine program on the simulated console with EQ and dynamics panels, the fake
// DeskScreen listening: the screen's EQ page stores a strip's values, and the screen's bypass
// requests and gate/compressor switch come back as the sections' state records; the monitor's
// select and section keys light their master lamps on the monitor panel through the refresh, and
// the EQ panel shows what the EQ section gives it.

#include <gtest/gtest.h>
#include <signal.h>

#include <vector>

#include "common/names/WindowMessageNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/wire/DeskRecords.h"
#include "common/wire/EventMessage.h"
#include "common/wire/PanelListMessage.h"
#include "platform/bus/MessageBus.h"
#include "testkit/console/ConsoleSimulator.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/screen/FakeDeskScreen.h"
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
using Bytes = std::vector<std::uint8_t>;

// The monitor on link 2; the first channel board with its EQ and dynamics panels on link 4.
constexpr const char* kDesk = R"(
link 2
panel id=9 type=Monitor
link 4
panel id=0 type=Channel/BP
panel id=0 type=2
panel id=0 type=3
)";

class DeskEngineSectionsTest : public ::testing::Test {
protected:
    DeskEngineSectionsTest() {
        UseLocalHost(1);
        CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, "ComPortTimeout", 200);
    }

    ScopedSuite m_Suite{ScopedSuite::Ports::Leased};
    ConsoleSimulator m_Console{DeskDescription::parse(kDesk), testkit::LinkPorts::fromRegistry()};
    FakeDeskScreen m_Screen;
    WatchWindow m_Window{false};
    const std::uint32_t m_ServiceControl = MessageBus::registerMessage(MessageName::msgServiceControl);
};

TEST_F(DeskEngineSectionsTest, TheScreensSectionRequestsComeBackAsStateRecords) {
    DeskEngineProgram program;
    ASSERT_TRUE(m_Screen.waitForRecord<PanelListMessage>(60s));
    ASSERT_TRUE(m_Window.WaitFor(
        [this](const MessageBus::Message& m) { return m.message == m_ServiceControl && m.wParam == 2; }, 1, 60s))
        << "the main loop runs";

    EqChannelMessage values;
    values.channel = 5;
    values.record = {10, 0, 20, 0, 30, 0, 4, 0, 3, 0, 6, 0, 1, 0};
    ASSERT_TRUE(m_Screen.send(values));
    std::size_t from = m_Screen.receivedCount();
    ASSERT_TRUE(m_Screen.send(EventMessage::withBytes(11, Bytes{0, 0})));
    const auto eq = m_Screen.waitForRecord<EqChannelMessage>(30s, from);
    ASSERT_TRUE(eq);
    EXPECT_EQ(eq->channel, 5);
    EXPECT_EQ(eq->record, values.record);
    EXPECT_EQ(eq->tableByte, 1) << "bypassed";

    from = m_Screen.receivedCount();
    ASSERT_TRUE(m_Screen.send(EventMessage::withBytes(31, Bytes{})));
    const auto side = m_Screen.waitForRecord<DynChannelMessage>(30s, from);
    ASSERT_TRUE(side);
    EXPECT_EQ(side->view, 1) << "the gate side";
    from = m_Screen.receivedCount();
    ASSERT_TRUE(m_Screen.send(EventMessage::withBytes(12, Bytes{0, 0})));
    const auto dyn = m_Screen.waitForRecord<DynChannelMessage>(30s, from);
    ASSERT_TRUE(dyn);
    EXPECT_EQ(dyn->firstTableByte, 0);
    EXPECT_EQ(dyn->secondTableByte, 1) << "the bypass of the gate side, the side shown";

    ::kill(program.Pid(), SIGTERM);
    program.WaitForExit();
}

TEST_F(DeskEngineSectionsTest, TheSelectAndSectionKeysLightTheirMasterLampsOnTheMonitorPanel) {
    DeskEngineProgram program;
    ASSERT_TRUE(m_Screen.waitForRecord<PanelListMessage>(60s));
    ASSERT_TRUE(m_Window.WaitFor(
        [this](const MessageBus::Message& m) { return m.message == m_ServiceControl && m.wParam == 2; }, 1, 60s))
        << "the main loop runs";
    const testkit::PanelAddress monitor{9, 7};
    // The master lamps 94-111 as the monitor panel shows them (monitor command 6, lamp n = bit n - 94).
    const auto lampsAre = [&](const Bytes& lamps) {
        return eventually([&] {
            const auto commands = m_Console.view(monitor).monitorCommands;
            return commands.count(6) != 0 && commands.at(6) == lamps;
        }, 30s);
    };

    m_Console.pressButton(monitor, 0, 94);
    m_Console.releaseButton(monitor, 0, 94);
    EXPECT_TRUE(lampsAre({0x01, 0x00, 0x00})) << "the EQ select lamp";
    m_Console.pressButton(monitor, 0, 102);
    EXPECT_TRUE(lampsAre({0x01, 0x01, 0x00})) << "the EQ section's copy lamp while held";
    m_Console.releaseButton(monitor, 0, 102);
    EXPECT_TRUE(lampsAre({0x01, 0x00, 0x00})) << "the copy lamp off again";
    m_Console.pressButton(monitor, 0, 96);
    m_Console.releaseButton(monitor, 0, 96);
    EXPECT_TRUE(lampsAre({0x04, 0x00, 0x00})) << "the dynamics select lamp alone";

    ::kill(program.Pid(), SIGTERM);
    program.WaitForExit();
}

TEST_F(DeskEngineSectionsTest, TheEqPanelShowsTheScreensValuesAndTheNeutralEntryWhileBypassed) {
    DeskEngineProgram program;
    ASSERT_TRUE(m_Screen.waitForRecord<PanelListMessage>(60s));
    ASSERT_TRUE(m_Window.WaitFor(
        [this](const MessageBus::Message& m) { return m.message == m_ServiceControl && m.wParam == 2; }, 1, 60s))
        << "the main loop runs";
    const testkit::PanelAddress eqPanel{0, 2};
    const auto stripShows = [&](int strip, const Bytes& entry) {
        return eventually([&] {
            const auto entries = m_Console.view(eqPanel).eq;
            return entries.count(strip) != 0 && entries.at(strip) == entry;
        }, 30s);
    };

    EqChannelMessage values;
    values.channel = 5;
    values.record = {10, 0, 20, 0, 30, 0, 4, 0, 3, 0, 6, 0, 1, 0};
    ASSERT_TRUE(m_Screen.send(values));
    EXPECT_TRUE(stripShows(5, {10, 20, 30, 4, 3, 6, 1})) << "the stored values";
    // The bypass of the linked strip: the panel gets the neutral entry, the stored values stay.
    ASSERT_TRUE(m_Screen.send(EventMessage::withBytes(11, Bytes{0, 0})));
    EXPECT_TRUE(stripShows(5, {128, 128, 128, 0, 0, 0, 1})) << "the neutral entry while bypassed";
    ASSERT_TRUE(m_Screen.send(EventMessage::withBytes(11, Bytes{0, 0})));
    EXPECT_TRUE(stripShows(5, {10, 20, 30, 4, 3, 6, 1})) << "the values again once the bypass is off";

    ::kill(program.Pid(), SIGTERM);
    program.WaitForExit();
}

}  // namespace
}  // namespace korvane
