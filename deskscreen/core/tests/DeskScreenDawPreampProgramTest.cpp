// The main dialog with its real DAW and preamplifier pages, in the test, on the real DeskEngine
// program and the simulated console. DeskEngine starts HuiLink, which speaks HUI with the DAW
// simulator: the DAW's strip names and a V-pot turned there reach the DAW page's labels and pan
// knob through 5502 once the console's DAW and pan keys are pressed. DeskEngine starts PreampLink,
// which drives the simulated Q290 units: the unit's presence lights its rack, its settings set
// the page's gain display, and a gain dragged on the page reaches the unit as the mic-byte frame
// the engine's control packet asked for.

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "deskscreen/core/DeskScreenDlg.h"
#include "deskscreen/core/tests/ScreenProgramTest.h"
#include "deskscreen/pages/modules/LSDAWWindow.h"
#include "deskscreen/pages/modules/LSQ290Window.h"
#include "deskscreen/res/DawPreampPictureIds.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "deskscreen/widgets/StaticKnob.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/drawing/Bitmap.h"
#include "framework/drawing/GdiHandles.h"
#include "framework/windows/Monitors.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "testkit/console/ConsoleSimulator.h"
#include "testkit/console/LinkPorts.h"
#include "testkit/daw/DawSimulator.h"
#include "testkit/daw/HuiMessages.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/InstalledPrograms.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/preamp/PreampUnitLine.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using testkit::ConsoleSimulator;
using testkit::DeskDescription;
using testkit::HuiMessages;
using testkit::PanelAddress;
using testkit::PreampUnitSimulator;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kDesk = R"(
link 2
panel id=Master type=Faders
panel id=9 type=Monitor
panel id=Keys type=Keyboard
link 4
panel id=0 type=Channel/BP
panel id=0 type=Faders
)";
constexpr PanelAddress kMonitor{9, 7};
constexpr int kDawKey = 110;
constexpr int kPanKey = 97;
constexpr int kMidiChannel = 4;
constexpr int kPreampCom = 200;
constexpr int kUnit = 5;
constexpr int kAssignment = 3;

LPARAM At(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

std::string TextOf(CWnd& window) {
    std::string text;
    window.GetWindowText(text);
    return text;
}

class DeskScreenDawPreampProgramTest : public test::ScreenProgramTest {
protected:
    DeskScreenDawPreampProgramTest() {
        CLocalMachineRegistryObject machine;
        machine.WriteInt(SuiteRegistryKey, DawTypeValueName, 0);
        machine.WriteInt(SuiteRegistryKey, HuiMidiChanValueNameFor(1), kMidiChannel);
        machine.WriteInt(SuiteRegistryKey, HuiMidiBucketValueNameFor(1), 0);
        machine.WriteInt(SuiteRegistryKey, "MicQ290KorAssign_" + std::to_string(kUnit), kAssignment);
        CCurrentUserRegistryObject user;
        user.WriteInt(SuiteRegistryKey, MicQ290UsbComPortValueName, kPreampCom);
    }
    ~DeskScreenDawPreampProgramTest() override {
        // The units' line reads with time-outs on the suite clock: it ends while the clock moves.
        const auto moving = time.moveInBackground();
        units.reset();
    }

    void Start() {
        daw = std::make_unique<CLSDAWWindow>(*dialog.ConsoleSink());
        CScreenPages pages;
        pages.pDaw = daw.get();
        pages.pPreamp = &preamp;
        ASSERT_NO_FATAL_FAILURE(
            StartScreen(kDesk, pages, {"DeskEngine", "HuiLink", "PreampLink", "PreampHuiLink"}));
        // The engine's panel list: the console is up and takes keys.
        ASSERT_TRUE(ServeUntil([&] { return preamp.GetBlockCount() == 2; })) << "eight channels, two blocks";
    }
    void Press(int key) {
        console->pressButton(kMonitor, 0, key);
        console->releaseButton(kMonitor, 0, key);
    }

    testkit::DawSimulator dawPeer{kMidiChannel};
    std::optional<testkit::PreampUnitLine> units{std::in_place, kPreampCom};
    std::unique_ptr<CLSDAWWindow> daw;
    CLSQ290Window preamp{*dialog.ConsoleSink(), {}};
};

TEST_F(DeskScreenDawPreampProgramTest, TheDawsTextsAndAVPotReachTheDawPage) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // HuiLink is up, its surface introduced itself to the DAW, and it reached DeskScreen's 5502.
    ASSERT_TRUE(dawPeer.waitForBytes(Bytes{0xB0, 0x0F, 0x1B}, 60s));
    ASSERT_TRUE(ServeUntil([&] { return dialog.Servers().Daw()->IsOpen(); })) << "HuiLink on 5502";
    dawPeer.sendTogether({HuiMessages::stripName(0, "Kick"), HuiMessages::stripName(1, "Snar")});

    // The console's DAW key, then its pan key: HuiLink's pan view with the strips' names.
    Press(kDawKey);
    ASSERT_TRUE(ServeUntil([&] { return console->view({0, 1}).dawMode > 0; })) << "DAW mode";
    // HuiLink takes the pan key once the engine has switched its DAW section on; until then the
    // key is dropped there, so it is pressed again until the view comes.
    bool panView = false;
    for (int attempt = 0; attempt < 6 && !panView; ++attempt) {
        Press(kPanKey);
        panView = ServeUntil([&] { return daw->GetState().viewModes[0] == 2; }, 10s);
    }
    ASSERT_TRUE(panView) << "the pan view";
    EXPECT_TRUE(daw->GetPanWindow(0).IsWindowVisible());
    // The DAW's assignment display names the right pan: HuiLink's pan texts, the strips' names.
    CStaticPanKnob* left = daw->GetPanKnob(0);
    ASSERT_NE(left, nullptr);
    const UINT plain = left->FrameId(3);
    dawPeer.sendTogether({HuiMessages::stripName(8, "PANR")});
    EXPECT_TRUE(ServeUntil([&] { return TextOf(daw->GetParameterLabel(4)) == "Kick"; }))
        << TextOf(daw->GetParameterLabel(4));
    EXPECT_EQ(TextOf(daw->GetParameterLabel(5)), "Snar");
    EXPECT_EQ(TextOf(daw->GetParameterLabel(0)), "PANR:");
    EXPECT_NE(left->FrameId(3), plain) << "pan knob 1 in its right mode";

    // The DAW turns strip 2's V-pot: its ring value 9 puts pan knob 2 at frame 8.
    CStaticPanKnob* knob = daw->GetPanKnob(1);
    ASSERT_NE(knob, nullptr);
    dawPeer.sendTogether({HuiMessages::vpotRing(1, 9)});
    EXPECT_TRUE(ServeUntil([&] { return knob->GetPosition() == 8; })) << knob->GetPosition();
    EXPECT_EQ(daw->GetState().vpots[DawState::PanTable][0][1], 8);
}

TEST_F(DeskScreenDawPreampProgramTest, AUnitsSettingsShowAndAGainDraggedReachesTheUnit) {
    // Mic input at step 2 (30 dB), -20 and phase on; Lo Z on.
    units->units().AddUnit(kUnit, PreampUnitSimulator::MakeBlock(0x35, 0x64, 0x2B));
    ASSERT_NO_FATAL_FAILURE(Start());
    // Presence lights the rack and its label names the channels it is assigned to.
    ASSERT_TRUE(ServeUntil([&] { return preamp.IsPresent(kUnit); })) << "PreampLink's presence record";
    EXPECT_EQ(preamp.GetRackButton(kUnit).GetState(), CStaticBitmapButton::On);
    EXPECT_EQ(TextOf(preamp.GetRackLabel(kUnit)), "9-12");
    // R6 clicked on the rack row: racks R5 and R6 show.
    const CPoint rack = CLSQ290Window::RackRect(kUnit).CenterPoint();
    preamp.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(rack.x, rack.y));
    preamp.SendMessage(WM_LBUTTONUP, 0, At(rack.x, rack.y));
    ASSERT_EQ(preamp.GetSelectedRack(), kUnit);
    const std::u16string shown = u"30";
    ASSERT_TRUE(ServeUntil([&] { return preamp.GetGainDisplay(4).ShownText() == shown; })) << "the settings record";

    // Channel 1's knob dragged up 12 pixels: step 3, the mic byte 0x36 for the unit.
    const std::size_t before = units->units().FramesOf(kUnit, 0x11).size();
    const int x = 11 + 80 * 4 + 20;
    preamp.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(x, 80));
    preamp.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(x, 68));
    preamp.SendMessage(WM_LBUTTONUP, 0, At(x, 68));
    EXPECT_EQ(preamp.GetGainDisplay(4).ShownText(), u"35");
    ASSERT_TRUE(ServeUntil([&] { return units->units().FramesOf(kUnit, 0x11).size() > before; }))
        << "the engine passed the command to PreampLink";
    const auto frame = units->units().FramesOf(kUnit, 0x11).back();
    EXPECT_TRUE(frame.checksumOk);
    EXPECT_EQ(units->units().Settings(kUnit)[0], 0x36) << "channel 1's mic byte";
}

// The operator clicks R1, R3 and R5 on the PRE page's rack row with the mouse: each click shows
// that rack's pair on the strips (their labels R1/R2, R3/R4, R5/R6), and the lamps light only
// for the rack PreampLink finds (R6), whichever rack was clicked.
TEST_F(DeskScreenDawPreampProgramTest, ClicksOnTheRackRowShowThePairsAndTheLampsOnlyThePresentRacks) {
    units->units().AddUnit(kUnit, PreampUnitSimulator::MakeBlock(0x35, 0x64, 0x2B));
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(ServeUntil([&] { return preamp.IsPresent(kUnit); })) << "PreampLink's presence record";
    dialog.ShowPage(13, true);
    ASSERT_TRUE(ServeUntil([&] { return preamp.IsPageVisible(); })) << "the PRE page";
    QWidget* top = test::WidgetOf(dialog);
    const auto imageOf = [](HBITMAP bitmap) {
        return static_cast<detail::BitmapData*>(static_cast<detail::GdiObjectData*>(bitmap))->image;
    };
    for (const int rack : {0, 2, 4}) {
        SCOPED_TRACE("R" + std::to_string(rack + 1));
        const CPoint centre = CLSQ290Window::RackRect(rack).CenterPoint();
        const QPoint at = test::WidgetOf(preamp)->mapTo(top, QPoint(centre.x, centre.y));
        QWidget* target = top->childAt(at);
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(top, at));
        test::Pump();
        EXPECT_EQ(preamp.GetSelectedRack(), rack);
        for (int k = 0; k < CLSQ290Window::kRacks; ++k)
            EXPECT_EQ(preamp.GetRackButton(k).GetState(),
                      k == kUnit ? CStaticBitmapButton::On : CStaticBitmapButton::Off)
                << "the lamp of R" << k + 1;
        // The strips' rack labels: the even rack on strips 1-4, the odd one on 5-8.
        for (int s = 0; s < 8; ++s) {
            const UINT label = res::IDB_Q290_RACK_LABEL_FIRST + static_cast<UINT>(s < 4 ? rack : rack + 1);
            const HBITMAP expected = LoadBitmap(label);
            EXPECT_TRUE(imageOf(preamp.GetRackNamePicture(s)) == imageOf(expected)) << "strip " << s + 1;
            DeleteObject(expected);
        }
        // The OFF covers lie over the strips of the absent racks only.
        for (int s = 0; s < 8; ++s)
            EXPECT_EQ(preamp.IsOffCoverShown(s), !preamp.IsPresent(s < 4 ? rack : rack + 1)) << "strip " << s + 1;
        if (const char* folder = std::getenv("KORVANE_TEST_PICTURES"); folder != nullptr && *folder != 0)
            top->grab().save(QString::fromStdString(std::string(folder) + "/pre-after-rack-R" + std::to_string(rack + 1) +
                                                    ".png"));
    }
}

}  // namespace
}  // namespace korvane
