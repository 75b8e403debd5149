// The real DeskEngine program on the simulated console: what its desk and mix resets set up on
// the panels, a key and a fader move of the operator arriving in the engine's state and on the
// fake DeskScreen, and the mix setup saved, the program ended and started again, and the same
// setup saved back byte for byte.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "common/names/WindowMessageNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/wire/DeskRecords.h"
#include "common/wire/PanelListMessage.h"
#include "deskengine/engine/MixSetupFile.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/shell/DeskEngineDlg.h"
#include "deskengine/base/ProcessObjects.h"
#include "platform/bus/MessageBus.h"
#include "platform/bus/WindowDirectory.h"
#include "platform/system/SuiteRoot.h"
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
using testkit::PanelAddress;
using testkit::ScopedSuite;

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
constexpr PanelAddress kMaster{8, 0};
constexpr PanelAddress kMonitor{9, 7};
constexpr PanelAddress kKeys{10, 8};

std::vector<char> FileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DeskEngineConsoleInputTest : public ::testing::Test {
protected:
    DeskEngineConsoleInputTest() {
        UseLocalHost(1);
        CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, "ComPortTimeout", 200);
    }

    bool WaitForMainLoop() {
        return m_Screen.waitForRecord<PanelListMessage>(60s).has_value() &&
               m_Window.WaitFor(ServiceControl(2), 1, 60s);
    }
    WatchWindow::Match ServiceControl(std::uintptr_t code) const {
        return [this, code](const MessageBus::Message& m) { return m.message == m_ServiceControl && m.wParam == code; };
    }
    // Asks the engine to save now; true once it said it saved.
    bool SaveNow() {
        std::optional<platform::WindowEntry> entry;
        if (!eventually([&] { return (entry = platform::WindowDirectory::find(CDeskEngineDlg::kWindowClass)).has_value(); },
                        30s))
            return false;
        const std::size_t saved = m_Window.Matching(ServiceControl(4)).size();
        MessageBus::send(entry->handle, m_ServiceControl, 3, 0, 30s);
        return m_Window.WaitFor(ServiceControl(4), saved + 1, 30s);
    }
    bool HasGeneric(PanelAddress panel, int command, std::vector<std::uint8_t> data) const {
        const auto view = m_Console.view(panel);
        const auto found = view.generic.find(command);
        return found != view.generic.end() && found->second == data;
    }

    ScopedSuite m_Suite{ScopedSuite::Ports::Leased};
    ConsoleSimulator m_Console{DeskDescription::parse(kDesk), testkit::LinkPorts::fromRegistry()};
    FakeDeskScreen m_Screen;
    WatchWindow m_Window{false};
    const std::uint32_t m_ServiceControl = MessageBus::registerMessage(MessageName::msgServiceControl);
};

TEST_F(DeskEngineConsoleInputTest, TheResetsSetUpThePanelsTheDeskHas) {
    DeskEngineProgram program;
    ASSERT_TRUE(WaitForMainLoop());
    struct Case {
        PanelAddress panel;
        int command;
        std::vector<std::uint8_t> data;
        const char* what;
    } cases[] = {
        {kMaster, 48, {0, 0, 0, 0}, "not the DAW-controller desk"},
        {kChannel0, 10, {0}, "bank options: no EQ, dynamics or card"},
        {kMonitor, 10, {0}, "monitor options"},
        {kChannel0, 28, {}, "start"},
        {kChannel0, 21, {0}, "automation lock off"},
        {kChannel0, 15, {0, 0, 0, 0}, "value broadcast"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(eventually([&] { return HasGeneric(c.panel, c.command, c.data); }, 30s))
            << c.panel.toString() << " command " << c.command << ": " << c.what;
    }
    // Every strip of the channel board was sent its insert order, the last one strip 7's.
    EXPECT_TRUE(eventually([&] {
        const auto view = m_Console.view(kChannel0);
        return view.generic.count(36) != 0 && view.generic.at(36).size() == 10 && view.generic.at(36)[0] == 0x80;
    }, 30s));
    EXPECT_EQ(m_Console.view(kFaders0).generic.count(10), 0u) << "options only to Channel/BP panels";
    ::kill(program.Pid(), SIGTERM);
    program.WaitForExit();
}

TEST_F(DeskEngineConsoleInputTest, AKeyAndAFaderMoveArriveAndTheSetupSurvivesARestartByteForByte) {
    const std::filesystem::path file = platform::SuiteRoot::mapPath(DefaultMixSetupPath);
    std::vector<char> first;
    {
        DeskEngineProgram program;
        ASSERT_TRUE(WaitForMainLoop());
        const std::size_t from = m_Screen.receivedCount();
        m_Console.pressButton(kKeys, 0, 20);
        m_Console.releaseButton(kKeys, 0, 20);
        const auto pressed = m_Screen.waitFor(
            [](const testkit::ReceivedDeskMessage& m) {
                const KeyMessage* key = m.as<KeyMessage>();
                return key != nullptr && key->key == 20 && key->state == 1;
            },
            30s, from);
        EXPECT_TRUE(pressed) << "the keyboard key reaches the screen";

        // Strip 4 of the first faders panel to 2645: -5 dB on the large faders' law.
        m_Console.moveFader(kFaders0, 3, 2645);
        EXPECT_TRUE(eventually([&] {
            if (!SaveNow()) return false;
            auto record = MixSetupRecord::CreateNew();
            return MixSetupFile::Read(DefaultMixSetupPath, *record).outcome == MixSetupFile::Outcome::Taken &&
                   record->mixValues[3][0][0] == -400;
        }, 60s)) << "the fader's level is in the engine's mix setup";
        ::kill(program.Pid(), SIGKILL);
        program.WaitForExit();
        // What the file holds once the program is gone is what the next one starts from: a
        // background save the program asked for after the one the test asked for may have landed.
        first = FileBytes(file);
        ASSERT_EQ(first.size(), MixSetupRecord::kSize);
        auto record = MixSetupRecord::CreateNew();
        ASSERT_EQ(MixSetupFile::Read(DefaultMixSetupPath, *record).outcome, MixSetupFile::Outcome::Taken);
        EXPECT_EQ(record->mixValues[3][0][0], -400) << "no older copy of the setup saved over the fader's level";
    }
    DeskEngineProgram again;
    ASSERT_TRUE(m_Window.WaitFor(ServiceControl(2), m_Window.Matching(ServiceControl(2)).size() + 1, 60s));
    ASSERT_TRUE(SaveNow());
    EXPECT_TRUE(FileBytes(file) == first) << "loaded at the start and saved again unchanged";
    ::kill(again.Pid(), SIGTERM);
    again.WaitForExit();
}

}  // namespace
}  // namespace korvane
