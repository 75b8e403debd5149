// The main dialog with its real EQ pages, in the test, on the real DeskEngine program and the
// simulated console: the low knob dragged on the screen reaches the console's EQ panel through
// the engine.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "deskscreen/core/DeskScreenDlg.h"
#include "deskscreen/pages/modules/LSEQ4BandWindow.h"
#include "deskscreen/pages/modules/LSKorEqModule.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "deskscreen/widgets/StaticKnob.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/windows/Monitors.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "testkit/console/ConsoleSimulator.h"
#include "testkit/console/LinkPorts.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/InstalledPrograms.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using testkit::eventually;

// The monitor on link 2; channels 1-8 with their EQ panel on link 4.
constexpr const char* kDesk = R"(
link 2
panel id=9 type=Monitor
link 4
panel id=0 type=Channel/BP
panel id=0 type=2
)";

void ConfigureSuite() {
    CLocalMachineRegistryObject machine;
    machine.WriteString(SuiteRegistryKey, EmbeddedHostAddressValueName, "LocalHost");
    machine.WriteDword(SuiteRegistryKey, NewComputerValueName, 1);
    machine.WriteDword(SuiteRegistryKey, "HUI Vista Wait", 0);
    CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, "ComPortTimeout", 200);
}

TEST(DeskScreenEqProgramTest, AKnobDraggedOnTheScreenReachesTheConsolesEqPanel) {
    testkit::ManualTime time(1'000'000);
    testkit::ScopedSuite suite(testkit::ScopedSuite::Ports::Leased);
    ConfigureSuite();
    CMonitors::Install(MonitorLayout::Single(640, 480));
    res::RegisterDeskScreenResources();
    CMessageBox::SetAnswerer([](const MessageBoxRequest& request) -> std::optional<int> { return request.defaultId; });
    testkit::ConsoleSimulator console(testkit::DeskDescription::parse(kDesk), testkit::LinkPorts::fromRegistry());
    testkit::InstalledPrograms installed({"DeskEngine"});
    {
        CLSKorEqModule eqModule;
        CLSEQ4BandWindow fourBand;
        CScreenPages pages;
        pages.pEqModule = &eqModule;
        pages.pEq4Band = &fourBand;
        CDeskScreenDlg dialog;
        dialog.SetPages(pages);
        ASSERT_TRUE(dialog.Create(CDeskScreenDlg::IDD));
        const auto serveUntil = [&](const std::function<bool()>& done, std::chrono::milliseconds within) {
            return eventually([&] {
                test::AdvanceTimers(time, CDeskScreenDlg::kServiceTimerMs);
                return done();
            }, within);
        };
        ASSERT_TRUE(serveUntil([&] { return dialog.GetAttachState() == CDeskScreenDlg::AttachState::Attached; }, 60s))
            << "the engine's first message arrives";
        dialog.ShowPage(1, false);

        // The operator drags channel 3's low knob on the screen (the page shows the channel the
        // engine last named; a type-10 record of the page's own makes it channel 3 here).
        EqChannelMessage start;
        start.channel = 2;
        start.record = {100, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
        eqModule.SetChannelState(start);
        CStaticEQKnob* knob = eqModule.GetBand(CEqBandWnd::Low).GetKnob();
        ASSERT_NE(knob, nullptr);
        knob->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 30));
        knob->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(20, 30));
        knob->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(20, 30));
        const testkit::PanelAddress eqPanel{0, 2};
        EXPECT_TRUE(serveUntil([&] {
            const auto entries = console.view(eqPanel).eq;
            return entries.count(2) != 0 && entries.at(2).size() >= 4 && entries.at(2)[0] == 120 && entries.at(2)[3] == 1;
        }, 60s)) << "the EQ panel shows channel 3's new low gain";

        dialog.DestroyWindow();
    }
    installed.StopAll();
    CMessageBox::SetAnswerer(nullptr);
    CMonitors::Uninstall();
}

}  // namespace
}  // namespace korvane
