// The main dialog with its real dynamics, external monitor, processing-order, routing and
// 2-track pages, in the test, on the real DeskEngine program and the simulated console. A knob
// of the centre section turned in dynamics mode shows on the dynamics page; a knob dragged on
// the page reaches the console's dynamics panel; the view button brings the other view back. A
// source clicked on the external monitor page comes back lit. A processing-order switch, a
// routing cell and a 2-track switch reach the simulated panels through the engine.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/wire/EventMessage.h"
#include "deskscreen/core/DeskScreenDlg.h"
#include "deskscreen/core/tests/ScreenProgramTest.h"
#include "deskscreen/pages/modules/LS2TMixerWindow.h"
#include "deskscreen/pages/modules/LSKorDynModule.h"
#include "deskscreen/pages/modules/LSKorExtMonModule.h"
#include "deskscreen/pages/modules/LSORDWindow.h"
#include "deskscreen/pages/modules/LSSelRoutingWindow.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "deskscreen/widgets/BMButton.h"
#include "deskscreen/widgets/StaticKnob.h"
#include "deskscreen/widgets/WidgetMessages.h"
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
using testkit::ConsoleSimulator;
using testkit::DeskDescription;
using testkit::PanelAddress;
using testkit::ReceivedMessage;

// The monitor on link 2; channels 1-8 with their dynamics panel on link 4.
constexpr const char* kDesk = R"(
link 2
panel id=9 type=Monitor
link 4
panel id=0 type=Channel/BP
panel id=0 type=3
)";
constexpr PanelAddress kBoard{0, 1};
constexpr PanelAddress kDynPanel{0, 3};
constexpr PanelAddress kMonitor{9, 7};
constexpr int kTurnUp = 3;
constexpr int kSpeed = 4;  // nine steps
constexpr int kSteps = 9;
constexpr int kDynamicsKey = 96;

LPARAM At(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

class DeskScreenModulesProgramTest : public test::ScreenProgramTest {
protected:
    void Start() {
        CScreenPages pages;
        pages.pDynModule = &dyn;
        pages.pExtMon = &extMon;
        pages.pOrd = &ord;
        pages.pRouting = &routing;
        pages.pTwoTrack = &twoTrack;
        ASSERT_NO_FATAL_FAILURE(StartScreen(kDesk, pages));
        ASSERT_TRUE(ServeUntil([&] { return routing.GetNumberOfChannels() == 8; })) << "the engine's panel list";
    }
    // Dynamics mode chosen with the centre section's mode key: the engine shows the page with
    // the strip's record.
    void EnterDynamics() {
        console->pressButton(kMonitor, 0, kDynamicsKey);
        console->releaseButton(kMonitor, 0, kDynamicsKey);
        // The borrowed switches have a state only once a record was applied.
        ASSERT_TRUE(ServeUntil([&] {
            return dialog.GetCurrentPage() == 2 && dyn.IsPageVisible() && dyn.GetExpButton()->GetState() != -1;
        })) << "the dynamics page and record";
    }

    CLSKorDynModule dyn{*dialog.ConsoleSink()};
    CLSKorExtMonModule extMon{*dialog.ConsoleSink()};
    CLSORDWindow ord{*dialog.ConsoleSink()};
    CLSSelRoutingWindow routing{*dialog.ConsoleSink()};
    CLS2TMixerWindow twoTrack{*dialog.ConsoleSink()};
};

TEST_F(DeskScreenModulesProgramTest, ADynamicsKnobOnTheConsoleShowsADragReachesThePanelAndTheViewComesBack) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(EnterDynamics());
    ASSERT_EQ(dyn.GetCurrentView(), CKorDynModule::Compressor);
    const int strip = dyn.GetCurrentChannel();
    CStaticEQKnob* knob = dyn.GetKnobWindow(0).GetKnob();
    ASSERT_NE(knob, nullptr);
    const int before = dyn.GetWord(strip, CKorDynModule::CompRatio);
    ASSERT_LE(before, 255 - 4 * kSteps - 20);

    // The centre section's first knob turned up: the ratio of a type-17 record, on the knob.
    console->turnKnob(kMonitor, 0, kTurnUp, kSpeed);
    ASSERT_TRUE(ServeUntil([&] { return dyn.GetWord(strip, CKorDynModule::CompRatio) > before; })) << before;
    const int turned = dyn.GetWord(strip, CKorDynModule::CompRatio);
    EXPECT_LE(turned, before + kSteps * 4) << "the engine's count of a speed-4 turn";
    EXPECT_EQ(knob->GetValue(), turned);
    EXPECT_EQ(knob->CurrentFrame(), turned * 61 / 255);

    // Dragged ten pixels to the right on the screen (two steps a pixel): the dynamics panel's
    // entry for the strip takes the new ratio.
    const std::size_t from = console->link(4).receivedCount();
    knob->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(10, 30));
    knob->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(20, 30));
    knob->SendMessage(WM_LBUTTONUP, 0, At(20, 30));
    const int dragged = turned + 20;
    EXPECT_TRUE(ServeUntil([&] {
        return Logged(4, from, [&](const ReceivedMessage& m) { return m.message.type() == 0x1B && m.message.panel() == kDynPanel; }) &&
               console->view(kDynPanel).dynamics.count(strip) != 0 && console->view(kDynPanel).dynamics.at(strip)[0] == dragged;
    })) << "the dynamics panel's update";

    // The view button: event 31, and the engine's record brings the gate view.
    CStaticBitmapButton* view = dyn.GetButton(CLSKorDynModule::ViewButton);
    view->SetCheck(FALSE);  // the click's own toggle
    dyn.SendMessage(WM_BITMAPBUTTON, 0, reinterpret_cast<LPARAM>(view));
    ASSERT_TRUE(ServeUntil([&] { return dyn.GetCurrentView() == CKorDynModule::Gate; })) << "the other view";
    EXPECT_EQ(view->GetState(), CStaticBitmapButton::Off) << "the button offers the compressor";
    EXPECT_TRUE(dyn.GetExpButton()->IsWindowVisible());
}

TEST_F(DeskScreenModulesProgramTest, ASourceClickedOnTheExternalMonitorPageComesBackLit) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // The selector opened (what the console's key does): the engine shows the page.
    ASSERT_TRUE(dialog.Servers().Console()->Send(EventMessage::withValue(2, 19).encode().span()));
    ASSERT_TRUE(ServeUntil([&] { return extMon.IsPageVisible(); })) << "the page shown by a type-25 record";
    ASSERT_FALSE(extMon.GetSource(5).IsLit());

    // "EXT 7" clicked: event 2 with its index, the engine's record lights it.
    extMon.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(88 + 20, 91 + 20));
    ASSERT_TRUE(ServeUntil([&] { return extMon.GetSource(5).IsLit(); })) << "EXT 7 lit";
    EXPECT_TRUE(extMon.GetFrameA());
    test::Pump();
    const QImage picture = test::WidgetOf(extMon)->grab().toImage();
    const QColor lit = picture.pixelColor(88 + 4, 91 + 30);
    const QColor unlit = picture.pixelColor(132 + 4, 91 + 30);
    EXPECT_GT(lit.red() + lit.green(), unlit.red() + unlit.green() + 60) << "EXT 7 drawn lit, EXT 8 not";
    EXPECT_EQ(picture.pixelColor(84, 120), QColor(250, 252, 83)) << "the first block outlined";
}

TEST_F(DeskScreenModulesProgramTest, OrderSwitchesARoutingCellAndATwoTrackSwitchReachThePanels) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(EnterDynamics());
    const int strip = dyn.GetCurrentChannel();
    ASSERT_GE(strip, 0);
    ASSERT_LT(strip, 8);

    // A kind-3 module in path 1 of the channel (as the engine's event 18 places it), switched on
    // below its item: the selected bank's strip panel gets its order switch.
    const std::vector<std::uint8_t> state = {static_cast<std::uint8_t>(strip), 0x03, 3, 0, 0, 0, 0, 0, 0, 0};
    ord.SetChannelState(state);
    std::size_t from = console->link(4).receivedCount();
    ord.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(210, 85));
    EXPECT_TRUE(ServeUntil([&] {
        const auto& generic = console->view(kBoard).generic;
        return generic.count(37) != 0 &&
               generic.at(37) == std::vector<std::uint8_t>{static_cast<std::uint8_t>(1 << strip), 1};
    })) << "the first order switch on the strip panel";

    // A bus cell of the channel's path (the engine's event 8 makes the channel present).
    routing.SetChannelFlags(strip, 1, 0);
    from = console->link(4).receivedCount();
    routing.GetGrid().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At((strip % 16) * 20 + 5, 13 + 4 * 17 + 5));
    EXPECT_EQ(routing.EntryByte(strip, 0), 0x01);
    EXPECT_TRUE(ServeUntil([&] {
        return Logged(4, from, [&](const ReceivedMessage& m) { return m.message.type() == 0x0F && m.message.panel() == kBoard; }) &&
               console->view(kBoard).routing.count(strip) != 0 && console->view(kBoard).routing.at(strip)[0] == 0x01;
    })) << "the strip panel's routing entry";

    // A 2-track channel switch: the monitor panel gets the switch bytes.
    twoTrack.ShowExtended(true);
    const std::uint8_t expected = static_cast<std::uint8_t>(twoTrack.GetSwitchRecord().switches ^ 0x10);
    twoTrack.SendMessage(WM_COMMAND, MAKEWPARAM(C2TMixerWnd::Switch1, STN_CLICKED),
                         reinterpret_cast<LPARAM>(twoTrack.GetLabel(C2TMixerWnd::Switch1)->m_hWnd));
    EXPECT_TRUE(ServeUntil([&] {
        const auto& commands = console->view(kMonitor).monitorCommands;
        return commands.count(14) != 0 && !commands.at(14).empty() && commands.at(14)[0] == expected;
    })) << "the monitor panel's 2-track switches";
}

}  // namespace
}  // namespace korvane
