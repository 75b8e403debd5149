// The main dialog with its real console settings page, in the test, on the real DeskEngine
// program and the simulated console. An "8T To Mon:" cell clicked on the page reaches the
// monitor panel as its switch bytes; a calibration entry changed on the page reaches the
// monitor panel as an audio calibration; a speaker set clicked goes to the monitor-select
// client on port 5503.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/devices/SocketComms.h"
#include "deskscreen/core/DeskScreenDlg.h"
#include "deskscreen/core/tests/ScreenProgramTest.h"
#include "deskscreen/pages/settings/LSConsoleSettingsWindow.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/windows/Monitors.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "testkit/console/ConsoleSimulator.h"
#include "testkit/console/LinkPorts.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/InstalledPrograms.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/NextPacket.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using testkit::ConsoleSimulator;
using testkit::DeskDescription;
using testkit::PanelAddress;
using testkit::ReceivedMessage;

// The monitor on link 2, one strip of channels on link 4.
constexpr const char* kDesk = R"(
link 2
panel id=9 type=Monitor
link 4
panel id=0 type=Channel/BP
)";
constexpr PanelAddress kMonitor{9, 7};
constexpr int kMonitorLink = 2;
constexpr std::uint8_t kAudioCal = 0x21;
constexpr int kMonitorSelectPort = 5503;

LPARAM At(CPoint p) { return MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)); }

class DeskScreenSettingsProgramTest : public test::ScreenProgramTest {
protected:
    void Start() {
        CScreenPages pages;
        pages.pSettings = &settings;
        ASSERT_NO_FATAL_FAILURE(StartScreen(kDesk, pages));
    }
    void Click(const SettingsArea& area) {
        const CSettingsBkgndWindow::Place* place = CSettingsBkgndWindow::Find(area);
        ASSERT_NE(place, nullptr);
        settings.GetSurface().SendMessage(WM_LBUTTONUP, 0, At(place->hit.CenterPoint()));
    }

    CLSConsoleSettingsWindow settings{{*dialog.ConsoleSink(), dialog.MonitorSink()}};
};

TEST_F(DeskScreenSettingsProgramTest, ACellAndACalibrationEntryReachTheMonitorPanelAndASetGoesTo5503) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(dialog.ShowPage(5, false), 1);
    EXPECT_TRUE(settings.IsPageVisible());

    // 8T3 to C and to RS: the monitor panel's switch command carries row 2's byte.
    Click({SettingsArea::MonitorCell, 6 * 2 + 2});
    Click({SettingsArea::MonitorCell, 6 * 2 + 5});
    ASSERT_EQ(settings.GetRecord()->switches[2], 0x24);
    EXPECT_TRUE(ServeUntil([&] {
        const auto& commands = console->view(kMonitor).monitorCommands;
        return commands.count(2) != 0 && commands.at(2).size() == 8 && commands.at(2)[2] == 0x24;
    })) << "the monitor panel's 8T-to-monitor switches";

    // "MIX" R one step down (-0.05): the engine sends the monitor panel the entry's value 99.
    Click({SettingsArea::CalSection, 3});
    Click({SettingsArea::CalEntry, 1});
    const std::size_t from = console->link(kMonitorLink).receivedCount();
    CKorvaneSpinButtonCtrl& spin = settings.GetCalibrationSpin();
    NMUPDOWN nm;
    nm.hdr.hwndFrom = spin.m_hWnd;
    nm.hdr.idFrom = CLSConsoleSettingsWindow::CalibrationSpin;
    nm.hdr.code = UDN_DELTAPOS;
    nm.iPos = spin.Position();
    nm.iDelta = -1;
    settings.SendMessage(WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
    EXPECT_TRUE(ServeUntil([&] {
        return Logged(kMonitorLink, from, [&](const ReceivedMessage& m) {
            return m.message.type() == kAudioCal && m.message.panel() == kMonitor && m.message.at(4) == 3 &&
                   m.message.at(5) == 0x02 && m.message.at(6) == 99;
        });
    })) << "the monitor panel's calibration of MIX R";

    // A client of the monitor-select port hears the speaker set chosen.
    CSocketComms client;
    ASSERT_TRUE(client.Open(kMonitorSelectPort, "LocalHost", 0));
    ASSERT_TRUE(ServeUntil([&] { return dialog.Servers().Monitor()->IsOpen(); }));
    Click({SettingsArea::SpeakerSet, 3});
    const auto bytes = testkit::nextPacket(client, 20s);
    const auto selected = MonitorSelectMessage::decode(bytes);
    ASSERT_TRUE(selected.ok());
    EXPECT_EQ(selected->entry, 3);
}

}  // namespace
}  // namespace korvane
