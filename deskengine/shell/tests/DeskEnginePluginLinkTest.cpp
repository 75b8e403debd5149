// The real DeskEngine program on the simulated console with the fake DeskScreen and the plug-in
// host double: the link connects as the settings say and describes the desk byte for byte, the
// host's channel map reaches the Channel/BP panel (commands 58 and 59), a fader moved and an EQ
// knob turned on the simulated desk reach the host as the parameters' values, values and commands
// from the host move the console and reach DeskScreen as its records (types 10, 17, 30) and events
// (46, 47, 49, 50), and a changed address makes the link reconnect.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/names/FilingNames.h"
#include "common/names/FolderNames.h"
#include "common/names/RegistryNames.h"
#include "common/names/WindowMessageNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/wire/DeskRecords.h"
#include "common/wire/EventMessage.h"
#include "common/wire/PanelListMessage.h"
#include "kcinterface/Com.h"
#include "kcinterface/PluginFrame.h"
#include "platform/bus/MessageBus.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/console/ConsoleSimulator.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/pluginhost/PluginHostDouble.h"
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
using testkit::PluginHostDouble;
using testkit::ScopedSuite;
using Bytes = std::vector<std::uint8_t>;

// The first channel board with its EQ and dynamics panels and its faders on link 4.
constexpr const char* kDesk = R"(
link 2
panel id=9 type=Monitor
link 4
panel id=0 type=Channel/BP
panel id=0 type=2
panel id=0 type=3
panel id=0 type=Faders
)";
constexpr int kSelectKey = 3;  // a Channel/BP strip's select key

class DeskEnginePluginLinkTest : public ::testing::Test {
protected:
    explicit DeskEnginePluginLinkTest(const DeskDescription& desk = DeskDescription::parse(kDesk))
        : m_Console{desk, testkit::LinkPorts::fromRegistry()} {
        UseLocalHost(1);
        CCurrentUserRegistryObject registry;
        registry.WriteDword(SuiteRegistryKey, "ComPortTimeout", 200);
        registry.WriteDword(PluginRegistryKey, PluginEnabledValueName, 1);
    }

    bool MainLoopRuns() {
        return m_Screen.waitForRecord<PanelListMessage>(60s) &&
               m_Window.WaitFor([this](const MessageBus::Message& m) { return m.message == m_ServiceControl && m.wParam == 2; },
                                1, 60s);
    }

    // An event from DeskScreen's messages from index from on with the code and, when given, the first byte.
    bool ScreenHearsEvent(int code, std::size_t from, int firstByte = -1) {
        return m_Screen.waitFor([&](const auto& m) {
            const auto* e = m.template as<EventMessage>();
            return e != nullptr && e->code == code &&
                   (firstByte < 0 || (!e->used().empty() && e->used()[0] == firstByte));
        }, 30s, from).has_value();
    }
    // The operator presses and lets go of the strip's select key: the EQ section takes the strip.
    void SelectOnConsole(int strip) {
        m_Console.pressButton({0, 1}, strip, kSelectKey);
        m_Console.releaseButton({0, 1}, strip, kSelectKey);
    }

    ScopedSuite m_Suite{ScopedSuite::Ports::Leased};
    ConsoleSimulator m_Console;
    FakeDeskScreen m_Screen;
    PluginHostDouble m_Host{KCP::kHostPort};
    WatchWindow m_Window{false};
    const std::uint32_t m_ServiceControl = MessageBus::registerMessage(MessageName::msgServiceControl);
};

// The monitor panel shows the desk mode as the keyboard does, and 2 while the host has the master
// strip; the host giving the masters back brings the desk mode back.
TEST_F(DeskEnginePluginLinkTest, TheMonitorShowsThePluginsDeskModeWhileTheHostHasTheMasters) {
    DeskEngineProgram program;
    ASSERT_TRUE(MainLoopRuns());
    const testkit::PanelAddress monitor{9, 7};
    const auto deskModeIs = [&](std::uint8_t mode) {
        return testkit::eventually([&] {
            const auto generic = m_Console.view(monitor).generic;
            return generic.count(13) != 0 && generic.at(13) == Bytes{mode};
        }, 30s);
    };
    EXPECT_TRUE(deskModeIs(0)) << "the desk mode without automation";
    ASSERT_TRUE(m_Screen.waitFor([](const auto& m) {
        const auto* e = m.template as<EventMessage>();
        return e != nullptr && e->code == 49 && e->used().size() == 1 && e->used()[0] == 1;
    }, 30s)) << "connected";
    ASSERT_TRUE(m_Host.SendChannelMap(PluginHostDouble::ChannelMap::Single().Group(64, 1)));
    EXPECT_TRUE(deskModeIs(2)) << "the host has the masters";
    ASSERT_TRUE(m_Host.SendChannelMap(PluginHostDouble::ChannelMap::Single()));
    EXPECT_TRUE(deskModeIs(0)) << "and gave them back";
    ::kill(program.Pid(), SIGTERM);
    program.WaitForExit();
}

TEST_F(DeskEnginePluginLinkTest, TheHostTakesAChannelAndBothSidesFollowEachOther) {
    DeskEngineProgram program;
    ASSERT_TRUE(MainLoopRuns());
    const auto usage = m_Host.WaitFor([](const auto& m) { return m.code == KCP::PluginFrame::kDeskUsage; }, 30s);
    ASSERT_TRUE(usage) << "the engine connects";
    EXPECT_EQ(usage->data, (Bytes{0, 0, 0, 0, 8, 0, 0, 0,                        // 8 channels
                                  0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // strips 0-7
                                  0x01, 0x01, 0x00, 0, 0, 0, 0, 0,               // Dynamics, EQ, no EQ 4 Band
                                  0, 0, 0, 0, 0, 0, 0x0C, 0x40, 51, 0, 0, 0}));
    ASSERT_TRUE(m_Screen.waitFor([](const auto& m) {
        const auto* e = m.template as<EventMessage>();
        return e != nullptr && e->code == 49 && e->used().size() == 1 && e->used()[0] == 1;
    }, 30s)) << "DeskScreen hears of the link: event 49 with 1, connected";
    // Channel 0 chosen on the desk: the engine's EQ section takes it.
    std::size_t from = m_Screen.receivedCount();
    SelectOnConsole(0);
    ASSERT_TRUE(m_Screen.waitFor([](const auto& m) {
        const auto* r = m.template as<EqChannelMessage>();
        return r != nullptr && r->channel == 0;
    }, 30s, from)) << "EQ mode on channel 0";
    from = m_Screen.receivedCount();
    std::size_t hostFrom = m_Host.ReceivedCount();

    // The host takes channel 0: the Channel/BP panel is told (58 on, then 59), and DeskScreen
    // hears that the EQ section's channel is now a plug-in channel (event 46 with 1).
    const testkit::PanelAddress channelPanel{0, 1};
    ASSERT_TRUE(m_Host.SendChannelMap(PluginHostDouble::ChannelMap::Single().Group(0, 1)));
    EXPECT_TRUE(testkit::eventually([&] {
        const auto generic = m_Console.view(channelPanel).generic;
        return generic.count(58) != 0 && generic.at(58) == Bytes{0x01, 0x01} && generic.count(59) != 0 &&
               generic.at(59) == Bytes{0x01};
    }, 30s));
    EXPECT_TRUE(ScreenHearsEvent(46, from, 1)) << "the EQ section's channel went to the host";

    // A fader moved on the desk reaches the host as channel 0's fader value.
    hostFrom = m_Host.ReceivedCount();
    m_Console.moveFader({0, 0}, 0, 4095);
    const auto fader = m_Host.WaitFor(
        [](const auto& m) { return m.code == KCP::PluginFrame::kParameter && m.channel == 0 && m.parameter == 36; }, 30s,
        hostFrom);
    ASSERT_TRUE(fader) << "the fader's value";
    EXPECT_GT(fader->value, 0.9f);

    // The monitor panel's first centre knob turned up: the EQ section steps channel 0's low level
    // (EQ word 0), which reaches the host as parameter 14 inside a touch.
    hostFrom = m_Host.ReceivedCount();
    from = m_Screen.receivedCount();
    m_Console.turnKnob({9, 7}, 0, 3);
    const auto isKnobParameter = [](const auto& m) {
        return m.code == KCP::PluginFrame::kParameter && m.channel == 0 && m.parameter == 14;
    };
    const auto knob = m_Host.WaitFor(isKnobParameter, 30s, hostFrom);
    ASSERT_TRUE(knob) << "the knob's value";
    EXPECT_GT(knob->value, 0.0f);
    // Touch, value and release of parameter 14 from the knob's step on, in that order.
    std::vector<std::string> around;
    EXPECT_TRUE(testkit::eventually([&] {
        around.clear();
        const auto received = m_Host.ReceivedMessages();
        for (std::size_t i = hostFrom; i < received.size(); ++i) {
            const auto& m = received[i];
            if (m.channel != 0 || m.parameter != 14) continue;
            if (m.code == KCP::PluginFrame::kParameterTouch) around.push_back(m.intValue != 0 ? "touch" : "release");
            if (m.code == KCP::PluginFrame::kParameter) around.push_back("value");
        }
        return around == std::vector<std::string>{"touch", "value", "release"};
    }, 30s)) << ::testing::PrintToString(around);
    // DeskScreen was shown the step too (its own socket: it may hear of it after the host).
    ASSERT_TRUE(m_Screen.waitFor([](const auto& m) {
        const auto* r = m.template as<EqChannelMessage>();
        return r != nullptr && r->channel == 0;
    }, 30s, from)) << "the knob's EQ record at DeskScreen";

    // The host's values move the console and reach DeskScreen: the EQ record (type 10) of the
    // EQ-linked channel 0 and its dynamics record (type 17).
    from = m_Screen.receivedCount();
    ASSERT_TRUE(m_Host.SendValue(0, 14, 1.0f));
    const auto eq = m_Screen.waitForRecord<EqChannelMessage>(30s, from);
    ASSERT_TRUE(eq);
    EXPECT_EQ(eq->channel, 0);
    EXPECT_EQ(eq->record[0], 255) << "the low level, word 0";
    ASSERT_TRUE(m_Host.SendValue(0, 21, 1.0f));
    const auto dyn = m_Screen.waitForRecord<DynChannelMessage>(30s, from);
    ASSERT_TRUE(dyn);
    EXPECT_EQ(dyn->record[0], 255) << "the compressor ratio, word 0";

    // A refused map leaves the panels as they were.
    const int before = m_Console.view(channelPanel).genericCount;
    auto bad = PluginHostDouble::ChannelMap::Single().Group(0, 1).Encode();
    bad[96 + 2] = 200;
    ASSERT_TRUE(m_Host.SendChannelMapBytes(bad));
    ASSERT_TRUE(m_Host.SendValue(0, 16, 1.0f));
    ASSERT_TRUE(m_Screen.waitFor([](const auto& m) {
        const auto* r = m.template as<EqChannelMessage>();
        return r != nullptr && r->record[4] == 255;
    }, 30s, from)) << "the link goes on after it";
    EXPECT_EQ(m_Console.view(channelPanel).genericCount, before);

    // A new address: the link drops the host and connects again.
    const int connections = m_Host.ConnectionCount();
    CCurrentUserRegistryObject().WriteString(PluginRegistryKey, DawIpValueName, "LocalHost");
    EXPECT_TRUE(testkit::eventually([&] { return m_Host.ConnectionCount() > connections && m_Host.Connected(); }, 30s));

    ::kill(program.Pid(), SIGTERM);
    program.WaitForExit();
}

// The whole default desk, with its 4-band EQ panels, in the timecode mode that lets the host
// write the status text.
class DeskEnginePluginLinkFourBandTest : public DeskEnginePluginLinkTest {
protected:
    DeskEnginePluginLinkFourBandTest() : DeskEnginePluginLinkTest(DeskDescription::load(KORVANE_DEFAULT_DESK)) {
        CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, "TimecodeMode", 4);
    }
};

TEST_F(DeskEnginePluginLinkFourBandTest, TheHostsValuesAndCommandsReachDeskScreen) {
    const std::string store = "Session A.sto";
    const auto stores = platform::SuiteRoot::mapPath(std::string(ProgramFolder) + std::string(GeneralStoresFolderName));
    std::filesystem::create_directories(stores);
    std::ofstream(stores / store) << "store";

    DeskEngineProgram program;
    ASSERT_TRUE(MainLoopRuns());
    ASSERT_TRUE(m_Host.WaitFor([](const auto& m) { return m.code == KCP::PluginFrame::kDeskUsage; }, 30s));
    std::size_t from = m_Screen.receivedCount();
    SelectOnConsole(0);
    ASSERT_TRUE(m_Screen.waitFor([](const auto& m) {
        const auto* r = m.template as<Eq4BandMessage>();
        return r != nullptr && r->channel == 0;
    }, 30s, from)) << "EQ mode on channel 0";
    from = m_Screen.receivedCount();
    ASSERT_TRUE(m_Host.SendChannelMap(PluginHostDouble::ChannelMap::Single().Group(0, 1)));
    ASSERT_TRUE(testkit::eventually([&] { return m_Console.view({0, 1}).generic.count(59) != 0; }, 30s));
    EXPECT_TRUE(ScreenHearsEvent(46, from, 1));

    // The host's 4-band low gain (parameter 2) at its top: the EQ section's channel 0 shows it on
    // DeskScreen as a type-30 record, word 0 at 255.
    from = m_Screen.receivedCount();
    ASSERT_TRUE(m_Host.SendValue(0, 2, 1.0f));
    ASSERT_TRUE(m_Screen.waitFor([](const auto& m) {
        const auto* r = m.template as<Eq4BandMessage>();
        return r != nullptr && r->channel == 0 && r->values[0] == 255 && r->values[1] == 0;
    }, 30s, from)) << "the 4-band record with the low gain";

    // The host recalls a store (sub-command 1): DeskScreen is told its name (event 47); a name
    // outside the stores folder is refused and nothing reaches DeskScreen.
    from = m_Screen.receivedCount();
    const std::string outside = "../" + store;
    ASSERT_TRUE(m_Host.SendCommand(0, 1, static_cast<std::int32_t>(outside.size()),
                                   std::span(reinterpret_cast<const std::uint8_t*>(outside.data()), outside.size())));
    ASSERT_TRUE(m_Host.SendCommand(0, 1, static_cast<std::int32_t>(store.size()),
                                   std::span(reinterpret_cast<const std::uint8_t*>(store.data()), store.size())));
    ASSERT_TRUE(ScreenHearsEvent(47, from)) << "the store's event";
    std::vector<std::string> named;
    for (const auto& m : m_Screen.received())
        if (const auto* e = m.template as<EventMessage>(); e != nullptr && e->code == 47)
            named.emplace_back(e->used().begin(), e->used().end());
    EXPECT_EQ(named, std::vector<std::string>{store});

    // The host's status text (sub-command 16, the text length without its zero): event 50.
    from = m_Screen.receivedCount();
    const Bytes text{'P', 'l', 'a', 'y', 0};
    ASSERT_TRUE(m_Host.SendCommand(0, 16, 4, text));
    ASSERT_TRUE(m_Screen.waitFor([](const auto& m) {
        const auto* e = m.template as<EventMessage>();
        return e != nullptr && e->code == 50 && e->text() == "Play";
    }, 30s, from)) << "the status text";

    // The host gives channel 0 back: the EQ section's channel is no plug-in channel (46 with 0).
    from = m_Screen.receivedCount();
    ASSERT_TRUE(m_Host.SendChannelMap(PluginHostDouble::ChannelMap::Single()));
    EXPECT_TRUE(ScreenHearsEvent(46, from, 0));

    ::kill(program.Pid(), SIGTERM);
    program.WaitForExit();
}

}  // namespace
}  // namespace korvane
