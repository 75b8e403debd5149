// The front panel over the running engine on the simulated console: each test tool's click or
// choice reaches the simulated panels as the bytes the panels are meant to get, through the
// engine's to-console link, the link manager's routing and the serial links; "All Aut" reaches
// MixEngine's double as record tags.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/ServerSettings.h"
#include "deskengine/engine/EngineRoot.h"
#include "deskengine/engine/MainAss.h"
#include "deskengine/engine/tests/EngineTestSupport.h"
#include "deskengine/shell/DeskEngineDlg.h"
#include "deskengine/base/ProcessControl.h"
#include "framework/controls/ComboBox.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "testkit/console/ConsoleSimulator.h"
#include "testkit/console/DeskDescription.h"
#include "testkit/console/LinkPorts.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/mixengine/MixEngineDouble.h"
#include "platform/system/SuiteRoot.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using testkit::PanelAddress;

// The master section, monitor and keyboard on link 2, the first channel board on link 4.
constexpr const char* kDesk = R"(
link 2
panel id=Master type=Faders
panel id=9 type=Monitor
panel id=Keys type=Keyboard
link 4
panel id=0 type=Channel/BP
panel id=0 type=Faders
)";

// Takes head by value and appends count copies of value: Repeated({0x1E, 0, 0, 5, 0xFF}, 8, 1)
// gives the five head bytes and eight 1s, 13 bytes in all.
Bytes Repeated(Bytes head, std::size_t count, std::uint8_t value) {
    head.insert(head.end(), count, value);
    return head;
}

// Adds the characters with no length byte and no terminator, so a three-byte head and the
// 32-letter test text make 35 bytes.
Bytes WithText(Bytes head, const std::string& text) {
    head.insert(head.end(), text.begin(), text.end());
    return head;
}

// The panel over the engine it makes, on the simulated desk; with MixEngine's double on the
// automation link when asked.
class FrontPanelOnConsoleTest : public ::testing::Test {
protected:
    FrontPanelOnConsoleTest() {
        // The suite and the simulated console exist by now, as members are made before this body
        // runs. The engine is made in StartPanel, so settings written here are in place when it
        // boots.
        enginetest::UseLocalHost(1);  // the panels hang on this computer's serial links
        // The silent links answer nothing: a short port time-out keeps their part of the boot scan short.
        CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, "ComPortTimeout", 200);
        CMessageBox::SetAnswerer([](const MessageBoxRequest&) -> std::optional<int> { return IDOK; });
        CDeskEngineDlg::RegisterTemplate(8);
    }
    ~FrontPanelOnConsoleTest() override {
        // The panel holds this source's token, so the stop is asked for before the panel is
        // destroyed. The answerer goes last, so that a box raised during the shutdown still gets
        // its OK.
        m_Stop.request_stop();
        m_pPanel.reset();
        CMessageBox::SetAnswerer(nullptr);
    }

    // Call it before StartPanel, which makes the engine: the legacy program's file, the automation
    // type, the server settings and the started double have to be there first.
    void WithMixEngine() {
        const auto legacy = platform::SuiteRoot::mapPath(GetLegacyAutomationProgram());
        std::filesystem::create_directories(legacy.parent_path());
        std::ofstream(legacy) << "installed";
        CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, "AutomationType", 1);
        // Read, changed in one field and written back, so the other server settings keep their
        // values. Shared memory is switched off to match the double's TCP transport.
        ServerSettings server;
        ReadServerSettings(server);
        server.SharedMemComms = false;
        WriteServerSettings(server);
        testkit::MixEngineDouble::Options options;
        options.transport = testkit::MixEngineDouble::Transport::Tcp;
        m_MixEngine.emplace(options);
        m_MixEngine->Start();
    }

    // A fatal assertion leaves only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to end the test as well.
    void StartPanel() {
        m_pPanel = std::make_unique<CDeskEngineDlg>(m_Stop.get_token());
        ASSERT_TRUE(m_pPanel->GetRoot().IsBooted()) << "the engine booted on the simulated console";
        ASSERT_TRUE(m_pPanel->Create(CDeskEngineDlg::IDD, nullptr));
        test::Pump();
        ASSERT_TRUE(testkit::eventually([&] { return m_pPanel->GetRoot().m_pEngine->IsInMainLoop(); }, 30s));
    }

    void Click(int id) {
        m_pPanel->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                              reinterpret_cast<LPARAM>(m_pPanel->GetDlgItem(id)->m_hWnd));
    }

    // The order matters: the suite is made first, so that LinkPorts::fromRegistry reads the
    // suite's registry, and it is destroyed last, after the console that uses it.
    testkit::ScopedSuite m_Suite{testkit::ScopedSuite::Ports::Leased};
    testkit::ConsoleSimulator m_Console{testkit::DeskDescription::parse(kDesk), testkit::LinkPorts::fromRegistry()};
    enginetest::CompanionRecorder m_Companions;
    std::optional<testkit::MixEngineDouble> m_MixEngine;
    std::stop_source m_Stop;
    std::unique_ptr<CDeskEngineDlg> m_pPanel;
};

TEST_F(FrontPanelOnConsoleTest, TheTestToolsReachTheSimulatedPanelsAsTheirBytes) {
    ASSERT_NO_FATAL_FAILURE(StartPanel());
    auto& panel = m_pPanel;
    auto& console = m_Console;
    // Builds a callable and sends nothing yet, so the whole table can be written before the first
    // tool is used. The id is copied because the parameter is gone when the callable runs.
    const auto click = [&](int id) {
        return [&panel, id] {
            panel->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                               reinterpret_cast<LPARAM>(panel->GetDlgItem(id)->m_hWnd));
        };
    };
    const auto choose = [&](int id, int item) {
        return [&panel, id, item] {
            // Selecting an item from code raises no CBN_SELCHANGE in Win32, so the notice that a
            // user's choice would cause is sent by hand.
            static_cast<CComboBox*>(panel->GetDlgItem(id))->SetCurSel(item);
            panel->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), CBN_SELCHANGE),
                               reinterpret_cast<LPARAM>(panel->GetDlgItem(id)->m_hWnd));
        };
    };
    struct Arrival {
        PanelAddress panel;
        Bytes bytes;  // from the message type on (a generic command: its number, the count, the data)
    };
    struct Case {
        const char* tool;
        std::function<void()> act;
        std::vector<Arrival> arrivals;
    };
    const std::string text = "VELKTESTVELKTESTVELKTESTVELKTEST";
    // In {0x0D, 8, 0, 43, 2, 5, 1} the message type is 0x0D, the panel 8 and 0, the command 43,
    // the count 2 and the data 5, 1. "Glide Leds twice" looks for eight 2s, the state after the
    // second click.
    const std::vector<Case> cases = {
        {"Sel Leds",
         click(1162),
         {{{0, 0}, Repeated({0x1E, 0, 0, 5, 0xFF}, 8, 1)},
          {{8, 0}, Repeated({0x1E, 8, 0, 5, 0xFF}, 8, 1)},
          {{8, 0}, {0x0D, 8, 0, 43, 2, 5, 1}}}},
        {"Glide Leds twice", [&] { click(1161)(); click(1161)(); }, {{{8, 0}, Repeated({0x1E, 8, 0, 6, 0xFF}, 8, 2)}}},
        {"Event Leds", click(1165), {{{0, 1}, Repeated({0x1E, 0, 1, 32, 0xFF}, 8, 1)}}},
        {"Text Test", click(1010), {{{10, 8}, WithText({0x0B, 10, 8}, text)}}},
        {"Get Ch Type", click(1503), {{{0, 1}, {0x0D, 0, 1, 28, 0}}}},
        {"MixMatch", click(1051), {{{0, 1}, {0x0D, 0, 1, 21, 1, 0xFF}}}},
        {"Timed Backup 5", choose(1081, 5), {{{9, 7}, {0x0D, 9, 7, 8, 1, 5}}}},
        {"Automation rate enMidiRate", choose(1196, 3), {{{10, 8}, {0x0D, 10, 8, 13, 1, 3}}, {{9, 7}, {0x0D, 9, 7, 13, 1, 3}}}},
        {"Internal TC", click(1002), {{{10, 8}, {0x03, 10, 8, 0, 1}}, {{10, 8}, {0x03, 10, 8, 4, 1}}}},
        {"Reset Mon", click(1080), {{{9, 7}, {0x18, 9, 7, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        std::vector<std::size_t> from;
        // The counts are taken before the tool acts, so a message left from an earlier case cannot
        // satisfy this one. Arrivals on one link share a starting count and are told apart by
        // their bytes.
        for (const Arrival& a : c.arrivals) from.push_back(console.linkOf(a.panel)->receivedCount());
        c.act();
        for (std::size_t i = 0; i < c.arrivals.size(); ++i) {
            const Arrival& a = c.arrivals[i];
            const auto seen = console.linkOf(a.panel)->waitFor(
                [&](const testkit::ReceivedMessage& m) {
                    const auto& b = m.message.bytes();
                    // The received message has one byte ahead of its type, hence the + 1 in both
                    // places. The size is tested first so that the comparison stays inside the
                    // message; longer messages match by their beginning.
                    return b.size() >= a.bytes.size() + 1 && std::equal(a.bytes.begin(), a.bytes.end(), b.begin() + 1);
                },
                30s, from[i]);
            EXPECT_TRUE(seen) << "at " << a.panel.toString();
        }
    }

    // "Fader Levels": the periodic refresh moves the bank's motor faders from +10 dB down by the pattern.
    const auto stepsDown = [&] {
        const auto faders = console.linkOf({0, 0})->view({0, 0}).faders;
        // Equal neighbours count as a failure. With fewer than two faders the loop would not run
        // and the answer would be true, which the ASSERT_FALSE before the click rules out.
        for (std::size_t f = 1; f < faders.size(); ++f)
            if (faders[f - 1] <= faders[f]) return false;
        return true;
    };
    ASSERT_FALSE(stepsDown()) << "the mix reset's faders";
    click(1200)();
    EXPECT_TRUE(testkit::eventually(stepsDown, 30s)) << "each fader below the one before";
}

TEST_F(FrontPanelOnConsoleTest, AllAutRecordsEveryChannelsAutomationSwitchWithMixEngine) {
    WithMixEngine();
    ASSERT_NO_FATAL_FAILURE(StartPanel());
    ASSERT_TRUE(m_MixEngine->WaitGreeted(60s));
    // Picks the channels out of the tags received since from. A tag counts when its first byte is
    // 13 and it has six fields, of which the second is the channel and the fifth the switch's
    // value.
    const auto recorded = [&](std::size_t from, std::int64_t value) {
        std::vector<std::int64_t> channels;
        const auto received = m_MixEngine->Received();
        for (std::size_t i = from; i < received.size(); ++i) {
            const auto& captured = received[i];
            if (captured.bytes.empty() || captured.bytes[0] != 13 || !captured.message) continue;
            std::vector<std::int64_t> fields;
            for (const TagMessage::Field& field : captured.message->fields()) fields.push_back(field.number);
            if (fields.size() == 6 && fields[2] == 2 && fields[3] == 8 && fields[4] == value && fields[5] == 1)
                channels.push_back(fields[1]);
        }
        return channels;
    };
    // Comparing with 0 to 63 in order demands each channel exactly once and ascending; a missing,
    // doubled or misplaced tag fails.
    std::vector<std::int64_t> all(64);
    for (std::size_t p = 0; p < all.size(); ++p) all[p] = static_cast<std::int64_t>(p);

    std::size_t from = m_MixEngine->Received().size();
    Click(1499);
    EXPECT_TRUE(testkit::eventually([&] { return recorded(from, 1) == all; }, 30s)) << "every channel switched on";
    from = m_MixEngine->Received().size();
    Click(1499);
    EXPECT_TRUE(testkit::eventually([&] { return recorded(from, 0) == all; }, 30s)) << "and off again";
}

}  // namespace
}  // namespace korvane
