// DeskScreen with the real DeskEngine on the simulated console, between processes: the keypad's
// keys pressed on the console light their lamps there and, in remote mode, reach the launcher on
// the message bus; MIDI timecode that DeskEngine follows reaches the main dialog's timecode
// window as "TimecodeMessage".

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/timecode/TCode.h"
#include "deskscreen/core/ConsoleKeypad.h"
#include "deskscreen/core/DeskScreenDlg.h"
#include "deskscreen/core/tests/ProgramSuite.h"
#include "deskscreen/core/TimeCodeWindow.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/windows/MessageBusSeam.h"
#include "framework/windows/Monitors.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "testkit/console/ConsoleSimulator.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/InstalledPrograms.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/RunningProgram.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/launcher/LauncherDouble.h"
#include "testkit/timecode/MtcSender.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using testkit::ConsoleSimulator;
using testkit::DeskDescription;
using testkit::eventually;
using testkit::InstalledPrograms;
using testkit::LauncherDouble;
using testkit::PanelAddress;
using testkit::RunningProgram;
using testkit::ScopedSuite;
namespace fs = std::filesystem;

constexpr const char* kDesk = R"(
link 2
panel id=Master type=Faders
panel id=9 type=Monitor
panel id=Keys type=Keyboard
link 4
panel id=0 type=Faders
)";
constexpr PanelAddress kKeys{10, 8};
constexpr int kMtcChannel = 4;

std::string LogOf(const fs::path& root, const char* program) {
    std::ifstream in(root / "log" / (std::string(program) + ".log"));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DeskScreenConsoleProgramTest : public ::testing::Test {
protected:
    DeskScreenConsoleProgramTest() { test::ConfigureProgramSuite(); }

    // The lamp of a keypad key on the simulated keyboard panel; -1 while none was set.
    int Lamp(int key) const {
        const auto lamps = m_Console.view(kKeys).lamps;
        const auto found = lamps.find(key);
        return found == lamps.end() ? -1 : found->second;
    }
    void Tap(int key) {
        m_Console.pressButton(kKeys, 0, key);
        m_Console.releaseButton(kKeys, 0, key);
    }

    ScopedSuite m_Suite{ScopedSuite::Ports::Leased};
    ConsoleSimulator m_Console{DeskDescription::parse(kDesk), testkit::LinkPorts::fromRegistry()};
};

TEST_F(DeskScreenConsoleProgramTest, TheKeypadsKeysLightTheirLampsAndRemoteDigitsReachTheLauncher) {
    LauncherDouble launcher;
    InstalledPrograms installed({"DeskEngine"});
    RunningProgram screen("DeskScreen");
    ASSERT_TRUE(launcher.waitForHeartbeats(1, 90s)) << "DeskEngine's main loop runs";
    ASSERT_TRUE(eventually([&] { return LogOf(m_Suite.root(), "DeskEngine").find("DeskScreen connected") != std::string::npos; },
                           60s));
    // The screen tells the engine the mode lamp when the link comes up: numeric, so off.
    EXPECT_TRUE(eventually([&] { return Lamp(CConsoleKeypad::kKeyMode) == 0; }, 30s));

    Tap(CConsoleKeypad::kKeyMode);
    EXPECT_TRUE(eventually([&] { return Lamp(CConsoleKeypad::kKeyMode) == 1; }, 30s)) << "text mode lights the lamp";

    // In text mode the Ctrl key turns remote mode on, with its lamp; a digit's letter then goes
    // to the launcher as a scan code and a tap: 1's first letter is 'p' (scan code 0x19).
    Tap(CConsoleKeypad::kKeyCtrlRemote);
    EXPECT_TRUE(eventually([&] { return Lamp(CConsoleKeypad::kKeyCtrlRemote) == 1; }, 30s));
    Tap(29);  // the digit 1
    ASSERT_TRUE(launcher.waitForRemoteKeys(2, 30s));
    EXPECT_EQ(launcher.remoteKeys(), (std::vector<LauncherDouble::RemoteKey>{{1, 0x19}, {3, 1}}));

    // Remote mode off again: the keys stay on this computer.
    Tap(CConsoleKeypad::kKeyCtrlRemote);
    EXPECT_TRUE(eventually([&] { return Lamp(CConsoleKeypad::kKeyCtrlRemote) == 0; }, 30s));
    Tap(29);
    Tap(CConsoleKeypad::kKeyMode);
    EXPECT_TRUE(eventually([&] { return Lamp(CConsoleKeypad::kKeyMode) == 0; }, 30s)) << "numeric mode again";
    EXPECT_EQ(launcher.remoteKeys().size(), 2u);
    EXPECT_EQ(screen.stop(60s), 0);
    installed.StopAll();
}

// The main dialog in the test runs its timers on the test's clock, made before the simulator,
// whose threads wait on it.
class DeskScreenTimecodeProgramTest : public ::testing::Test {
protected:
    DeskScreenTimecodeProgramTest() { test::ConfigureProgramSuite(); }

    testkit::ManualTime time{1'000'000};
    ScopedSuite m_Suite{ScopedSuite::Ports::Leased};
    ConsoleSimulator m_Console{DeskDescription::parse(kDesk), testkit::LinkPorts::fromRegistry()};
};

TEST_F(DeskScreenTimecodeProgramTest, MidiTimecodeFromDeskEngineReachesTheTimecodeWindow) {
    CLocalMachineRegistryObject().WriteInt(SuiteRegistryKey, HuiMidiChanMtcValueName, kMtcChannel);
    CCurrentUserRegistryObject().WriteInt(SuiteRegistryKey, "TimecodeLockedMode", 1);
    CMonitors::Install(MonitorLayout::Single(640, 480));
    res::RegisterDeskScreenResources();
    CMessageBox::SetAnswerer([](const MessageBoxRequest& request) -> std::optional<int> { return request.defaultId; });
    // On the bus, so that DeskEngine finds the main dialog by its class.
    ASSERT_TRUE(CMessageBusSeam::Connect());
    InstalledPrograms installed({"DeskEngine"});
    {
        CDeskScreenDlg dialog;
        ASSERT_TRUE(dialog.Create(CDeskScreenDlg::IDD));
        CTimeCodeWindow& window = dialog.TimecodeWindow();
        // The strip on MIDI timecode, as the operator chooses it under automation.
        const auto onMtc = [&] {
            if (window.GetSourceMode() == CTimeCodeWindow::kMtc) return;
            window.SetAutomationFlag(true);
            window.SetMode(CTimeCodeWindow::kMtc, false, false);
        };
        ASSERT_TRUE(eventually([&] {
            test::AdvanceTimers(time, CDeskScreenDlg::kServiceTimerMs);
            return dialog.GetAttachState() == CDeskScreenDlg::AttachState::Attached;
        }, 90s)) << "the engine's first message arrives";

        testkit::MtcSender sender(kMtcChannel, testkit::MtcSender::Rate::Fps25);
        std::u16string shown;
        const auto shows = [&](const char16_t* text) {
            test::Pump();
            test::AdvanceTimers(time, CDeskScreenDlg::kServiceTimerMs);
            onMtc();
            shown = window.GetDisplay().ShownText();
            return shown == text;
        };
        // The engine's first messages can move the strip off MIDI timecode while a position is on
        // its way, and a position told then is kept as the other source's. The engine tells an
        // unchanged position once, so now and then a frame further on brings a fresh one.
        int attempt = 0;
        EXPECT_TRUE(eventually([&] {
            onMtc();
            if (++attempt % 25 == 0) sender.SendFullPosition(1, 0, 0, 1);
            sender.SendFullPosition(1, 0, 0, 0);
            return shows(u"01:00:00 00");
        }, 60s)) << "a full position; shown: " << std::string(shown.begin(), shown.end());
        EXPECT_TRUE(eventually([&] {
            sender.SendQuarterFrames(1, 0, 10, 0);
            return shows(u"01:00:10 00");
        }, 60s)) << "quarter frames; shown: " << std::string(shown.begin(), shown.end());
        dialog.DestroyWindow();
    }
    installed.StopAll();
    CMessageBusSeam::Disconnect();
    CMessageBox::SetAnswerer(nullptr);
    CMonitors::Uninstall();
}

}  // namespace
}  // namespace korvane
