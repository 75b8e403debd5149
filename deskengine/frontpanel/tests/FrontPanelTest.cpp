/*
 * Drives the desk engine's front panel window over a still engine. Clicks, choices, drags and
 * typed text go in as window messages, and the engine records the calls the panel makes as byte
 * lists, which the tests fetch by name and compare. In the other direction the tests set the
 * engine's values, hand the panel an update code and read back captions, colours and slider
 * positions. The clock is moved by hand, so throttles, timers and blinking can be checked at exact
 * times. Further tests cover the formulas behind fonts, levels and lamps, the saved picture and
 * the About box.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QTimer>
#include <QTest>

#include <filesystem>
#include <optional>
#include <functional>
#include <string>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/names/WindowMessageNames.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/registry/RegCU.h"
#include "deskengine/base/DebugTrace.h"
#include "deskengine/base/EngineSettings.h"
#include "deskengine/base/ExtMonSources.h"
#include "deskengine/shell/DeskEngineDlg.h"
#include "deskengine/shell/FaderPositionToLevel.h"
#include "deskengine/shell/FrontPanelDialogs.h"
#include "deskengine/shell/LedStateColour.h"
#include "deskengine/shell/gallery/FrontPanelGallery.h"
#include "deskengine/shell/gallery/StillFrontPanelEngine.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/windows/Menu.h"
#include "framework/windows/MonitorFit.h"
#include "framework/windows/Monitors.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "framework/windows/tests/WindowPicture.h"
#include "framework/windows/tests/PopupClicker.h"
#include "deskengine/panellink/tests/PanelLinkTestSupport.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The default of -99 is a value no check here expects, so a setting that was never written cannot
// pass for one written as 0.
int RegInt(std::string_view value, int def = -99) {
    int number = 0;
    CRegCU().ReadInt(SuiteRegistryKey, value, number, def);
    return number;
}

std::string Text(CWnd& wnd, int id) {
    std::string text;
    wnd.GetDlgItemText(id, text);
    return text;
}

std::string Title(CWnd& wnd) {
    std::string text;
    wnd.GetWindowText(text);
    return text;
}

// Lays out the six bytes of a button message: Button(10, 8, 3, 1) is 0, 0x67, panel 10, type 8,
// button 3, pressed. Each argument is cut to one byte, so it has to lie within 0 to 255.
Bytes Button(int id, int type, int button, int state) {
    return {0, 0x67, static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(button),
            static_cast<std::uint8_t>(state)};
}

// A front panel over a still engine in a suite of its own, its timers on the test's clock, every
// message box answered with OK.
class FrontPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The answerer keeps each box's text for the tests and captures this, so TearDown has to
        // remove it before the fixture goes away.
        CMessageBox::SetAnswerer([this](const MessageBoxRequest& request) -> std::optional<int> {
            boxes.push_back(std::string(request.text));
            return IDOK;
        });
        CDeskEngineDlg::RegisterTemplate(8);
        panel = std::make_unique<CDeskEngineDlg>(engine);
        ASSERT_TRUE(panel->Create(CDeskEngineDlg::IDD, nullptr));
        // Delivers what the panel posted to itself while it was created, including the message
        // that hides it, so each test starts with a hidden panel.
        test::Pump();
        EXPECT_TRUE(boxes.empty()) << "no box while the panel starts: " << (boxes.empty() ? "" : boxes.front());
        // Creating the panel may already have called the engine; dropping those records leaves a
        // test with its own calls only.
        engine.calls.clear();
    }
    void TearDown() override {
        // The panel goes first, while the engine it refers to, the test's clock and the box
        // answerer are still there.
        panel.reset();
        CMessageBox::SetAnswerer(nullptr);
    }

    // Sends the notice a button gives its dialog, then pumps so that work the handler posted is
    // done before the test looks. It does not change a check box's own mark; tests that need one
    // set call CheckDlgButton first.
    void Click(int id) {
        panel->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                           reinterpret_cast<LPARAM>(panel->GetDlgItem(id)->m_hWnd));
        test::Pump();
    }
    // Unlike Click it does not pump, so a check right after it sees what the handler did during
    // the SendMessage itself.
    void Select(int combo, int index) {
        static_cast<CComboBox*>(panel->GetDlgItem(combo))->SetCurSel(index);
        panel->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(combo), CBN_SELCHANGE),
                           reinterpret_cast<LPARAM>(panel->GetDlgItem(combo)->m_hWnd));
    }
    void Update(int code, int value) { panel->OnDlgUpdate(static_cast<WPARAM>(code), value); }

    // Members are made in this order: suite, clock and engine come before the panel that runs on
    // them, and boxes exists before SetUp installs the answerer that fills it.
    testkit::ScopedSuite suite;
    testkit::ManualTime time{100000};
    CStillFrontPanelEngine engine;
    std::unique_ptr<CDeskEngineDlg> panel;
    std::vector<std::string> boxes;
};

TEST_F(FrontPanelTest, StartsHiddenAndIsShownAndHiddenByTheRegisteredMessage) {
    EXPECT_FALSE(panel->IsWindowVisible()) << "hidden by its own posted message";
    EXPECT_EQ(GetEngineSettings().nForceDlg.load(), 0) << "display updates stop while hidden";
    panel->OnShowHideAssign(5, 0);
    EXPECT_TRUE(panel->IsWindowVisible());
    // The first argument of the show message ends up in nForceDlg; a 0 there means hidden, with
    // display updates stopped.
    EXPECT_EQ(GetEngineSettings().nForceDlg.load(), 5);
    CRect rect;
    panel->GetWindowRect(&rect);
    EXPECT_GE(rect.top, 0) << "centred, no longer above the screen";

    // Escape and the close box only hide it.
    panel->SendMessage(WM_CLOSE);
    test::Pump();
    EXPECT_FALSE(panel->IsWindowVisible());
    EXPECT_EQ(GetEngineSettings().nForceDlg.load(), 0);
    EXPECT_EQ(engine.bank, 8) << "the master bank after initialisation";
}

TEST_F(FrontPanelTest, EachSimulatedControlPlaysItsConsoleMessageIntoTheEngine) {
    struct Case {
        const char* name;
        int bank;
        int solo;  // the "Solo Button Is" choice, -1: left alone
        std::vector<int> clicks;
        std::vector<Bytes> engineMessages;
    };
    // Strips are numbered bank * 8 + fader: fader 5 of bank 1 is 8 + 4 = 12, fader 4 of bank 8 is
    // 64 + 3 = 67, and the master is 72 whatever the bank. The panel lives through the whole
    // table, so a switch stays on after its case; that is why each control appears in one case
    // only, except 1121, whose cases expect no message.
    const std::vector<Case> cases = {
        {"Play", 8, -1, {1157}, {Button(10, 8, 3, 1), Button(10, 8, 3, 0)}},
        {"EQ", 8, -1, {1011}, {Button(9, 7, 94, 1), Button(9, 7, 94, 0)}},
        {"F3", 8, -1, {1096}, {Button(9, 7, 104, 1), Button(9, 7, 104, 0)}},
        {"Ext Mon 1", 8, -1, {1038}, {Button(9, 7, 47, 1), Button(9, 7, 47, 0)}},
        {"Mn", 8, -1, {1047}, {Button(9, 7, 121, 1), Button(9, 7, 121, 0)}},
        {"Snapshots Load", 8, -1, {1079}, {Button(9, 7, 41, 1), Button(9, 7, 41, 0)}},
        {"PLI twice", 8, -1, {1074, 1074}, {Button(9, 7, 103, 1), Button(9, 7, 103, 0)}},
        {"ExtMon", 8, -1, {1490}, {Button(9, 7, 45, 1), Button(9, 7, 46, 1), Button(9, 7, 45, 0), Button(9, 7, 46, 0)}},
        {"S12", 8, -1, {1053}, {Button(22, 1, 3, 1)}},
        {"Logicator >", 8, -1, {1071}, {{0, 0x69, 9, 7, 0, 19}}},
        {"L1 twice", 8, -1, {1072, 1072}, {{0, 0x69, 9, 7, 0, 0}, {0, 0x69, 9, 7, 0, 1}}},
        {"2T Set", 8, -1, {1026}, {{0, 0x73, 9, 7, 9, 0x01, 0x03}}},
        {"Rec", 8, -1, {1115}, {Button(10, 8, 6, 1)}},
        {"Trim twice", 8, -1, {1166, 1166}, {Button(10, 8, 8, 1), Button(10, 8, 8, 0)}},
        {"Run", 8, -1, {1114}, {Button(10, 8, 5, 1), Button(10, 8, 5, 0)}},
        {"M of fader 4, master bank", 8, -1, {1134}, {Button(67, 6, 1, 1)}},
        {"M of fader 5, bank 9-16", 1, -1, {1138}, {Button(12, 1, 1, 1)}},
        {"M of the master", 0, -1, {1154}, {Button(72, 6, 1, 1)}},
        {"S of the master", 0, -1, {1155}, {Button(72, 0, 5, 1)}},
        {"G of fader 1, bank 1-8", 0, -1, {1124}, {Button(0, 0, 6, 1)}},
        {"O solo, bank 1-8", 0, 0, {1125}, {Button(1, 1, 0, 1)}},
        {"O solo, master bank", 8, 0, {1129}, {Button(66, 6, 0, 1)}},
        {"O glide on the master", 0, 6, {1153}, {Button(72, 0, 6, 1)}},
        {"O monitor cut, master bank", 8, 7, {1121}, {}},
        {"O rev aux master, bank 1-8", 0, 21, {1121}, {}},
        {"O REV4 mix insert, fader 6 of the master bank", 8, 25, {1141, 1145}, {Button(70, 6, 25, 1)}},
        {"O ORD", 0, 27, {1121}, {}},
        {"O MFaderTouch", 0, 33, {1121}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.calls.clear();
        // The bank and the solo choice are set before the clicks because they decide the strip and
        // button a click stands for. A solo of -1 keeps the choice that is already there.
        Select(1163, c.bank);
        if (c.solo >= 0) Select(1168, c.solo);
        for (const int id : c.clicks) Click(id);
        // Only the calls recorded as "engine" are compared, so other calls made by the same click
        // do not disturb the case.
        EXPECT_EQ(engine.Of("engine"), c.engineMessages);
    }
}

TEST_F(FrontPanelTest, SwitchesShowTheirStateAndRefuseWhatTheBankDoesNotHave) {
    Select(1163, 8);
    Select(1168, 7);
    // Choice 7 has no meaning for the master bank, so the click is refused: the title says so and
    // the switch keeps its state. With choice 33 the same button toggles.
    Click(1121);
    EXPECT_EQ(Title(*panel), "Invalid Control");
    EXPECT_EQ(panel->GroupO().State(0), 0) << "not toggled";
    Select(1168, 33);
    Click(1121);
    EXPECT_EQ(panel->GroupO().State(0), 1) << "the touch choice only toggles";

    Click(1116);  // "Play" master on: white on black
    EXPECT_EQ(panel->GroupAutomation().Button(2).FaceColour(), RGB(0, 0, 0));
    EXPECT_EQ(panel->GroupAutomation().Button(2).TextColour(), RGB(255, 255, 255));
    Click(1114);  // "Run" sends twice and ends as it was
    EXPECT_EQ(panel->GroupAutomation().State(0), 0);
    EXPECT_EQ(Title(*panel), "Run : Auto:0 Running:0\n");

    // The caption alternates because the button toggles: the first click is the press and the
    // second the release.
    Click(1078);
    EXPECT_EQ(Title(*panel), "8tPress2");
    Click(1078);
    EXPECT_EQ(Title(*panel), "8tRelease2");

    // "2T Set" also sends the monitor command.
    Click(1026);
    EXPECT_EQ(engine.Of("monitor"), (std::vector<Bytes>{{9, 3}}));
}

TEST_F(FrontPanelTest, MasterFunctionSwitchesMarkTheirGroupAndHandTheBitsOn) {
    struct Case {
        int box;
        std::uint16_t bits;  // after the click, from none
    };
    // Box 1057 + n stands for bit n, and one of the top four bits marks the box's group. Box 1060
    // is bit 3, so 0x0008 with the group mark 0x2000 gives 0x2008.
    const Case cases[] = {{1057, 0x1001}, {1060, 0x2008}, {1063, 0x4040}, {1068, 0x8800}};
    for (const Case& c : cases) {
        engine.masterBits = 0;
        engine.calls.clear();
        // Click only sends the notice, so the mark has to be set beforehand for the handler to
        // find the box checked.
        panel->CheckDlgButton(c.box, BST_CHECKED);
        Click(c.box);
        // The record holds the low byte first: 0x2008 is kept as 0x08, 0x20.
        EXPECT_EQ(engine.Of("applyBits"), (std::vector<Bytes>{{static_cast<std::uint8_t>(c.bits & 0xFF),
                                                                static_cast<std::uint8_t>(c.bits >> 8)}}))
            << c.box;
    }
    // "Master F" takes the two bytes from the edits and marks every strip in change set 9.
    GetEngineSettings().nForceDlg = 1;
    // Edit 1054 gives the low byte and 1055 the high one, so "5" and "3" make 0x0305. Its bits 0,
    // 2, 8 and 9 are set, which checks boxes 1057 and 1065 and leaves 1058, bit 1, unchecked.
    panel->SetDlgItemText(1054, "5");
    panel->SetDlgItemText(1055, "3");
    engine.calls.clear();
    Click(1056);
    EXPECT_EQ(engine.masterBits, 0x0305);
    EXPECT_EQ(engine.Of("markAll"), (std::vector<Bytes>{{9}}));
    test::Pump();
    EXPECT_EQ(panel->IsDlgButtonChecked(1057), static_cast<UINT>(BST_CHECKED)) << "shown through update 1005";
    EXPECT_EQ(panel->IsDlgButtonChecked(1058), static_cast<UINT>(BST_UNCHECKED));
    EXPECT_EQ(panel->IsDlgButtonChecked(1065), static_cast<UINT>(BST_CHECKED));
}

TEST_F(FrontPanelTest, FadersMoveTheirPathsAtMostOncePer40MsAndTouchIsSent) {
    Select(1163, 2);
    Click(1009);  // linked off after initialisation: now on
    ASSERT_TRUE(panel->FadersLinked());
    Click(1009);
    ASSERT_FALSE(panel->FadersLinked());
    CFaderCtrl& third = panel->Fader(2);
    // Moves the slider first and then sends the thumb-track notice a mouse drag would cause. The
    // position travels in the message's upper 16 bits, enough for the sliders' 0 to 4095.
    const auto drag = [&](CSliderCtrl& slider, int pos) {
        slider.SetPos(pos);
        panel->SendMessage(WM_VSCROLL, MAKEWPARAM(TB_THUMBTRACK, static_cast<WORD>(pos)),
                           reinterpret_cast<LPARAM>(slider.m_hWnd));
    };
    engine.calls.clear();
    drag(third, 1000);  // the first event only starts the throttle
    time.clock().advance(std::chrono::milliseconds(41));
    // The slider runs upside down: position 849 is the fader value 4095 - 849 = 3246, or 0x0CAE,
    // recorded as 0xAE, 0x0C. The 0x04 before it is the mask 1 << 2 for the third fader, and the
    // marked strip is 2 * 8 + 2 = 18.
    drag(third, 849);
    time.clock().advance(std::chrono::milliseconds(20));
    drag(third, 0);  // within 40 ms: dropped
    EXPECT_EQ(engine.Of("fader"), (std::vector<Bytes>{{2, 0, 0x04, 0xAE, 0x0C}})) << "bank 2, fader 2, 3246";
    EXPECT_EQ(engine.Of("mark"), (std::vector<Bytes>{{3, 18}}));

    engine.calls.clear();
    time.clock().advance(std::chrono::milliseconds(41));
    // The bottom of the slider, 4095, is fader value 0. The master has a bank number of its own
    // here, 9, with mask 1.
    drag(panel->MasterFader(), 4095);
    EXPECT_EQ(engine.Of("fader"), (std::vector<Bytes>{{9, 0, 0x01, 0, 0}}));

    // The mouse on the master fader is its touch.
    engine.calls.clear();
    QWidget* widget = test::WidgetOf(panel->MasterFader());
    panel->OnShowHideAssign(1, 0);
    QTest::mousePress(widget, Qt::LeftButton, {}, QPoint(widget->width() / 2, widget->height() / 2));
    QTest::mouseRelease(widget, Qt::LeftButton, {}, QPoint(widget->width() / 2, widget->height() / 2));
    test::Pump();
    // One press and release is reported twice over: as a touch of strip 72, on and off, and as
    // button 2 of its fader panel in the engine's messages.
    EXPECT_EQ(engine.Of("touch"), (std::vector<Bytes>{{72, 1}, {72, 0}}));
    EXPECT_EQ(engine.Of("engine"), (std::vector<Bytes>{Button(72, 0, 2, 1), Button(72, 0, 2, 0)}));
}

TEST_F(FrontPanelTest, ConsoleTestToolsSendTheirMessages) {
    // With 32 channels at eight to a panel there are fader panels 0 to 3; panel 8 comes on top,
    // which makes the five messages expected below.
    engine.channels = 32;
    Click(1162);  // "Sel Leds"
    auto console = engine.Of("console");
    ASSERT_EQ(console.size(), 5u);
    const std::uint8_t ids[] = {0, 1, 2, 3, 8};
    for (std::size_t i = 0; i < console.size(); ++i) {
        EXPECT_EQ(console[i], (Bytes{0, 0x1E, ids[i], 0, 5, 0xFF, 1, 1, 1, 1, 1, 1, 1, 1})) << i;
    }
    EXPECT_EQ(engine.Of("generic"), (std::vector<Bytes>{{8, 0, 43, 5, 1}}));
    // The LED state steps by one with each click and has 13 values: the first click gave 1, the
    // twelfth gives 12 and the thirteenth starts again at 0.
    for (int i = 0; i < 12; ++i) Click(1162);
    EXPECT_EQ(engine.Of("generic").back(), (Bytes{8, 0, 43, 5, 0})) << "13 clicks: back to 0";

    engine.calls.clear();
    Click(1010);  // "Text Test"
    console = engine.Of("console");
    ASSERT_EQ(console.size(), 5u);
    for (std::size_t i = 0; i < console.size(); ++i) {
        // Four bytes of header and 32 letters. The first four messages go to panels 0 to 3 and the
        // fifth to panel 10, the keyboard.
        ASSERT_EQ(console[i].size(), 36u);
        EXPECT_EQ(console[i][2], i < 4 ? i : 10u);
        EXPECT_EQ(console[i][3], 8);
        EXPECT_EQ(std::string(console[i].begin() + 4, console[i].end()), "VELKTESTVELKTESTVELKTESTVELKTEST");
    }

    engine.calls.clear();
    Click(1080);  // "Reset Mon"
    EXPECT_EQ(Title(*panel), "Reset Monitor");
    // A reset is refused until more than 3000 ms have passed since the last one sent: at exactly
    // 3000 it is turned down, one millisecond later it goes out. The refused click does not
    // restart the wait, or the third click would fail too. Two of the three clicks therefore send.
    time.clock().advance(std::chrono::milliseconds(3000));
    Click(1080);
    EXPECT_EQ(Title(*panel), "NOT Reset Monitor");
    time.clock().advance(std::chrono::milliseconds(1));
    Click(1080);
    EXPECT_EQ(engine.Of("console"), (std::vector<Bytes>(2, Bytes{0, 0x18, 9, 7, 0})));

    engine.calls.clear();
    Click(1199);  // "Fail Counts"
    console = engine.Of("console");
    ASSERT_EQ(console.size(), 15u);
    // The last of the fifteen messages carries 14, its index counted from 0, and is filled up to
    // 64 bytes.
    EXPECT_EQ(console[14].size(), 64u);
    EXPECT_EQ(Bytes(console[14].begin(), console[14].begin() + 9), (Bytes{0, 0x16, 0xFF, 0xFF, 7, 14, 0, 0, 0}));

    engine.calls.clear();
    Click(1503);  // "Get Ch Type"
    // A generic record holds the panel, its type and the command number, then the data if there is
    // any; the count byte of the console's form is not recorded.
    EXPECT_EQ(engine.Of("generic"), (std::vector<Bytes>{{0, 1, 28}, {1, 1, 28}, {2, 1, 28}, {3, 1, 28}}));

    engine.calls.clear();
    Click(1051);  // "MixMatch"
    EXPECT_EQ(engine.Of("generic").front(), (Bytes{0, 1, 21, 0xFF}));
    EXPECT_TRUE(engine.automationLock);
    engine.channels = 0;
    Click(1051);
    EXPECT_TRUE(engine.automationLock) << "no channel panels: the lock stays";

    engine.calls.clear();
    Click(1200);  // "Fader Levels"
    // Levels run at 80 to the dB: 800 is +10 dB, and -8192 is the bottom, shown as -102 dB. The
    // pattern takes nine strips, so strip 9 is back at 800.
    EXPECT_EQ(engine.faderLevels[0], 800);
    EXPECT_EQ(engine.faderLevels[8], -8192);
    EXPECT_EQ(engine.faderLevels[9], 800);
    EXPECT_EQ(engine.faderLevels[66], 0);
    Click(1069);  // "Keep"
    EXPECT_EQ(engine.Of("save").size(), 1u);
}

// While the console trace is on, every LED pattern message is traced in the two lines the
// console's button-state messages have, and the event log keeps none of them.
TEST_F(FrontPanelTest, LedPatternsAreTracedWhileTheConsoleTraceIsOn) {
    engine.channels = 8;
    testsupport::KeptLinesWindow window;
    CDebugTrace trace("ConsoleDebug", &window);
    SetDebugTrace(&trace);
    // SetDebugTrace leaves a global pointer to the local trace. This object is declared after the
    // trace and so destroyed before it, which clears the pointer in time even when an ASSERT ends
    // the test early.
    struct Restore {
        ~Restore() {
            SetDebugTrace(nullptr);
            SetDebugSwitch(false);
        }
    } restore;
    testkit::EventLogCapture events;
    const auto traced = [&](std::size_t from) {
        std::vector<std::string> out;
        const std::vector<std::string> lines = window.Lines();
        // Cuts the time stamp off by its length alone, since its digits differ from run to run;
        // the rest of the line can then be compared exactly.
        for (std::size_t i = from; i < lines.size(); ++i) out.push_back(lines[i].substr(CDebugTrace::TimeStamp().size()));
        return out;
    };

    Click(1162);  // "Sel Leds", off: nothing traced
    EXPECT_TRUE(window.Lines().empty());
    trace.TurnOn();
    // Counted after TurnOn, so that lines written by the switching itself stay out of the
    // comparison.
    const std::size_t from = window.Lines().size();
    Click(1162);  // LED state 2
    // The click made while the trace was off still moved the LED state to 1, so this one sends 2,
    // which reads enLedFlash. Eight channels give one channel panel and panel 8, two messages of
    // two lines each.
    EXPECT_EQ(traced(from),
              (std::vector<std::string>{
                  "CD button states ID:0 p:Faders bits:255 Button:5 data[0]:enLedFlash  Count:8\n",
                  "CD button states ID:0 p:Faders bits:255 Button:5  data[0..7]:enLedFlash enLedFlash enLedFlash "
                  "enLedFlash enLedFlash enLedFlash enLedFlash enLedFlash  Count:8\n",
                  "CD button states ID:8 p:Faders bits:255 Button:5 data[0]:enLedFlash  Count:8\n",
                  "CD button states ID:8 p:Faders bits:255 Button:5  data[0..7]:enLedFlash enLedFlash enLedFlash "
                  "enLedFlash enLedFlash enLedFlash enLedFlash enLedFlash  Count:8\n"}));

    const std::size_t beforeEvents = window.Lines().size();
    Click(1165);  // "Event Leds": buttons 10 to 32 on the channel panel 0 and the Rev/Aux panel 8
    const std::vector<std::string> eventLines = traced(beforeEvents);
    ASSERT_EQ(eventLines.size(), 23u * 2 * 2);
    EXPECT_EQ(eventLines[0], "CD button states ID:0 p:Channel/BP bits:255 Button:10 data[0]:enLedOn  Count:8\n");
    EXPECT_EQ(eventLines[2], "CD button states ID:8 p:Rev/Aux bits:255 Button:10 data[0]:enLedOn  Count:8\n");
    // A search with rfind from position 0 can match only at the start, so the line is compared by
    // its beginning.
    EXPECT_EQ(eventLines.back().rfind("CD button states ID:8 p:Rev/Aux bits:255 Button:32  data[0..7]:enLedOn ", 0), 0u);
    for (const testkit::LoggedEntry& entry : events.entries())
        EXPECT_EQ(entry.text.find("CD button states"), std::string::npos) << entry.text;
}

TEST_F(FrontPanelTest, TheAutomationToolsSwitchTheEngineAndTellThePanels) {
    Click(1002);  // "Internal TC"
    EXPECT_TRUE(engine.automationMode);
    EXPECT_EQ(Text(*panel, 1002), "Int TC On");
    Click(1002);
    EXPECT_FALSE(engine.automationMode);
    EXPECT_EQ(Text(*panel, 1002), "Int TC Off");

    // "All Aut" switches every channel that differs, and only those.
    engine.channelAutomation[5] = 1;
    engine.calls.clear();
    Click(1499);
    // Channel 5 was set beforehand, so 64 - 1 = 63 calls are made. The second click switches off
    // all 64, channel 5 included.
    EXPECT_EQ(engine.Of("channelAutomation").size(), 63u) << "channel 5 was on already";
    EXPECT_EQ(engine.Of("channelAutomation").front(), (Bytes{0, 1}));
    engine.calls.clear();
    Click(1499);
    EXPECT_EQ(engine.Of("channelAutomation").size(), 64u);
    EXPECT_EQ(engine.Of("channelAutomation").back(), (Bytes{63, 0}));

    // The automation rate goes to the keyboard and the monitor panel and holds the desk mode 20 s;
    // the combo lists the rates by their names, in the order of their values.
    struct Case {
        int rate;
        const char* name;
    } cases[] = {{0, "enNoAutomationRate"},
                 {1, "enAutomationRate"},
                 {2, "enMixAutomationRate"},
                 {3, "enAutomationRecallRate"},
                 {4, "enRecallRate"}};
    EXPECT_EQ(static_cast<CComboBox*>(panel->GetDlgItem(1196))->GetCount(), 5);
    for (const Case& c : cases) {
        engine.calls.clear();
        Select(1196, c.rate);
        EXPECT_EQ(Text(*panel, 1196), c.name);
        const auto r = static_cast<std::uint8_t>(c.rate);
        EXPECT_EQ(engine.Of("generic"), (std::vector<Bytes>{{10, 8, 13, r}, {9, 7, 13, r}})) << c.rate;
        // The hold time is recorded as four bytes, low byte first: 20000 is 0x4E20, hence 0x20,
        // 0x4E, 0, 0.
        EXPECT_EQ(engine.Of("deskModeHold"), (std::vector<Bytes>{{0x20, 0x4E, 0, 0}})) << "20000 ms";
    }
}

TEST_F(FrontPanelTest, TheLocateTimeStepsByHoursWithinTheDay) {
    // The time counts hundredths of a second: 60 * 60 * 100 = 360000 to the hour. An hour more
    // than 23:30 passes the day's 24 hours and gives 0, not 0:30; an hour less than 0:30 stops at
    // 0.
    constexpr std::int32_t kHour = 360000;
    struct Case {
        const char* name;
        std::int32_t before;
        int button;
        std::int32_t after;
    } cases[] = {
        {"1Hr< from 0", 0, 1494, kHour},
        {"1Hr< from 22:00", 22 * kHour, 1494, 23 * kHour},
        {"1Hr< from 23:30: past the day", 23 * kHour + kHour / 2, 1494, 0},
        {">1Hr from 2:15", 2 * kHour + kHour / 4, 1495, kHour + kHour / 4},
        {">1Hr from 0:30: not below 0", kHour / 2, 1495, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The step starts from the engine's own time, so it is set there and not in the edit. The
        // result is then checked in the engine, the panel and the edit.
        engine.locateTime = c.before;
        Click(c.button);
        EXPECT_EQ(engine.locateTime, c.after);
        EXPECT_EQ(panel->LocateTime(), static_cast<UINT>(c.after));
        EXPECT_EQ(Text(*panel, 1094), std::to_string(c.after)) << "shown in the edit";
    }
    // A time typed in is the engine's.
    panel->SetDlgItemText(1094, "4321");
    // Setting the edit's text is enough: its change notice carries the number to the engine
    // without a button click.
    EXPECT_EQ(engine.locateTime, 4321);
    EXPECT_EQ(panel->LocateTime(), 4321u);
}

TEST_F(FrontPanelTest, TheFaderButtonStepsThroughThreeLevels) {
    Select(1163, 0);
    // With the faders linked, one press of the button moves the whole bank, which is why eight
    // calls follow.
    Click(1009);  // linked
    const int levels[] = {2133, 3246, 4095};
    const char* captions[] = {"Fdr -10dB", "Fdr 0dB", "Fdr 10dB"};
    for (int i = 0; i < 3; ++i) {
        engine.calls.clear();
        Click(1004);
        const auto faders = engine.Of("fader");
        ASSERT_EQ(faders.size(), 8u);
        // The eighth call has the mask 1 << 7 = 0x80. For the first level 2133 is 0x0855, recorded
        // as 0x55, 0x08.
        EXPECT_EQ(faders[7], (Bytes{0, 0, 0x80, static_cast<std::uint8_t>(levels[i] & 0xFF),
                                    static_cast<std::uint8_t>(levels[i] >> 8)}));
        EXPECT_EQ(Text(*panel, 1004), captions[i]);
    }
}

TEST_F(FrontPanelTest, TheGlideRunsOnlyForANegativeTrimSum) {
    Select(1163, 0);
    engine.trimSums[64] = 0;
    Click(1082);
    // Time enough for many firings of the glide's timer, so the empty list shows that a trim sum
    // of 0 never starts it.
    test::AdvanceTimers(time, 200);
    EXPECT_TRUE(engine.Of("fader").empty());

    engine.trimSums[64] = -1000;
    engine.trimSums[0] = -1000;
    panel->SetDlgItemText(1083, "10");
    Click(1082);
    // The first firing starts the 40 ms pace; 39 ms later nothing moves yet.
    test::AdvanceTimers(time, 10);
    test::AdvanceTimers(time, 39);
    EXPECT_TRUE(engine.Of("fader").empty());
    // Now more than 40 ms have gone by since the first firing, so one step is made, and only one:
    // a single fader call is in the list.
    test::AdvanceTimers(time, 10);
    const auto faders = engine.Of("fader");
    ASSERT_EQ(faders.size(), 1u);
    // Step (1000 / 2) / 10 = 50 from -1000: -950.
    const auto level = static_cast<std::int16_t>(faders.back()[3] | faders.back()[4] << 8);
    // The level is signed and split into two bytes: 0x4A and 0xFC join to 0xFC4A, which is 64586,
    // and the cast to 16 bits turns that into 64586 - 65536 = -950.
    EXPECT_EQ(level, -950);
    EXPECT_EQ(RegInt("GlideFrame"), 10);
}

TEST_F(FrontPanelTest, TheRecallValueTestStaysWithinItsRangeAndTellsTheScreen) {
    Select(1170, 17);  // "Rev 2"
    // In this part of the list the strip is the item's index plus 48: 17 gives 65 and 20 gives 68.
    EXPECT_EQ(panel->RecallStrip(), 65);
    Select(1170, 20);
    EXPECT_EQ(panel->RecallStrip(), 68);
    // The pot lists of the three kinds: channel, reverb/aux return, cue mix.
    auto* pots = static_cast<CComboBox*>(panel->GetDlgItem(1088));
    const struct {
        int kind;
        int count;
        const char* last;
    } kinds[] = {{0, 12, "enChan_ChFader"}, {2, 13, "enMon_TB_TRIM_POT"}, {1, 15, "enRev_8TEvenFader"}};
    // Each kind refills the pot list and selects its first item. Count and last name together show
    // that nothing was left over from the list before.
    for (const auto& k : kinds) {
        Select(1089, k.kind);
        ASSERT_EQ(pots->GetCount(), k.count) << k.kind;
        std::string last;
        pots->GetLBText(k.count - 1, last);
        EXPECT_EQ(last, k.last) << k.kind;
        EXPECT_EQ(pots->GetCurSel(), 0) << k.kind;
    }
    // More clicks than the range has steps, so the value runs into its upper end at 21 and stays
    // there.
    for (int i = 0; i < 120; ++i) Click(1086);
    EXPECT_EQ(panel->RecallValue(), 21);
    engine.calls.clear();
    Click(1086);
    // The message ends with the strip and the value, two bytes each with the low one first: 68, 0
    // and 21, 0. At the limit a click changes nothing but still sends.
    EXPECT_EQ(engine.Of("screen"), (std::vector<Bytes>{{22, 0, 0, 0, 5, 0, 0, 0, 68, 0, 21, 0}})) << "sent again at 21";
    EXPECT_EQ(Text(*panel, 1169), "21");
}

TEST_F(FrontPanelTest, LinkTimingIsSentAndStoredAfterTheDrag) {
    engine.timing = {300, 200, 2, 64};
    auto* timeout = static_cast<CSliderCtrl*>(panel->GetDlgItem(1028));
    timeout->SetPos(500);
    // A drag only starts a timer, so that a slider in motion does not send at each position; the
    // message goes out when the 50 ms are over.
    panel->SendMessage(WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 500), reinterpret_cast<LPARAM>(timeout->m_hWnd));
    EXPECT_TRUE(engine.Of("console").empty()) << "not before the timer";
    test::AdvanceTimers(time, 50);
    const auto console = engine.Of("console");
    ASSERT_FALSE(console.empty());
    // After the four header bytes come the four timings, each in four bytes with the low one
    // first: 0x2C, 1 is 300 and 0xF4, 1 is 500, the dragged time-out. The three untouched values
    // are sent and stored with it.
    EXPECT_EQ(console.front(), (Bytes{0, 0x15, 0xFF, 0xFF, 0x2C, 1, 0, 0, 0xF4, 1, 0, 0, 2, 0, 0, 0, 64, 0, 0, 0}));
    EXPECT_EQ(Text(*panel, 1022), "500");
    EXPECT_EQ(RegInt("ComPortTimeout"), 500);
    EXPECT_EQ(RegInt("RTSDelay"), 300);
    EXPECT_EQ(RegInt("SerialDelay"), 2);
    EXPECT_EQ(RegInt("BlockSize"), 64);

    // An edit typed into sends at once.
    engine.calls.clear();
    panel->SetDlgItemText(1091, "128");
    EXPECT_EQ(engine.timing.blockSize, 128);
    EXPECT_EQ(RegInt("BlockSize"), 128);
    EXPECT_FALSE(engine.Of("console").empty());
}

TEST_F(FrontPanelTest, SettingsAreWrittenAsTheyChange) {
    panel->SetDlgItemText(1024, "1");
    EXPECT_EQ(RegInt("ComPort"), 1);
    // Each change of the text is written at once, as typing digit by digit would do it, so the
    // last one stands.
    panel->SetDlgItemText(1024, "12");
    panel->SetDlgItemText(1024, "123");
    EXPECT_EQ(RegInt("ComPort"), 123);
    panel->SetDlgItemText(1050, "x");
    // Text that is no number is stored as 0; the helper's default of -99 would have shown that
    // nothing was written.
    EXPECT_EQ(RegInt("TestComMon"), 0) << "not a number";

    Select(1081, 0);
    EXPECT_EQ(engine.Of("generic"), (std::vector<Bytes>{{9, 7, 8, 0}}));
    EXPECT_EQ(RegInt("TimedBKSel"), 0);
    Select(1081, 14);
    EXPECT_EQ(engine.Of("generic").back(), (Bytes{9, 7, 8, 14}));

    panel->CheckDlgButton(1500, BST_CHECKED);
    Click(1500);
    EXPECT_TRUE(engine.calibrationDebug);
    EXPECT_EQ(RegInt("Cal Debug"), 1);
    panel->CheckDlgButton(1501, BST_UNCHECKED);
    Click(1501);
    EXPECT_EQ(RegInt("showPluginChannel"), 0);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), "A restart of the software is required");

    // The restart's pause runs on the test's clock, so the clock's own advance shows that it was
    // waited for while the test loses no real second.
    const std::uint64_t before = time.clock().uptimeMs();
    Click(1504);  // production testing on: asked, written, the suite restarted
    EXPECT_GE(time.clock().uptimeMs() - before, 1000u) << "a second for the restart";
    int testing = -1;
    CLocalMachineRegistryObject().ReadInt(SuiteRegistryKey, "FWProductionTesting", testing, -1);
    EXPECT_EQ(testing, 1);
    EXPECT_FALSE(panel->GetDlgItem(1108)->IsWindowEnabled());
}

TEST_F(FrontPanelTest, DisplayUpdatesSetCaptionsColoursAndLevels) {
    Select(1163, 0);
    // Code 68 plus the fader's index carries a fader value: 70 is the third fader. Its slider goes
    // to 4095 - 3246 = 849, the reverse of what a drag does.
    Update(70, 3246);
    EXPECT_EQ(panel->Fader(2).GetPos(), 849);
    EXPECT_EQ(Text(*panel, 1032), "0dB");
    Update(70, 0);
    EXPECT_EQ(Text(*panel, 1032), "-102dB");
    Update(1047, 4095);
    EXPECT_EQ(Text(*panel, 1160), "10dB");

    // The value is a set of bits, one for each caption from 1011 on: 4 is bit 2, so 1013 gets its
    // asterisks and 1011 stays plain.
    Update(1000, 4);
    EXPECT_EQ(Text(*panel, 1013), "*2T*");
    EXPECT_EQ(Text(*panel, 1011), "EQ");
    // 0x801 has bits 0 and 11 set, which mark 1038 and 1038 + 11 = 1049; 1040 is bit 2 and stays
    // unmarked.
    Update(1004, 0x801);
    EXPECT_EQ(Text(*panel, 1038), "*1");
    EXPECT_EQ(Text(*panel, 1049), "*R");
    EXPECT_EQ(Text(*panel, 1040), "3");
    Update(184, 1);
    EXPECT_EQ(Text(*panel, 1014), "*DAW*");
    Update(kFrameRateTitleUpdate, 2);
    EXPECT_EQ(Title(*panel), "New Frame Rate:2") << "the timecode receiver's new rate";

    Update(1031, 1);
    EXPECT_EQ(panel->GroupAutomation().Colour(4), RGB(0, 255, 0)) << "Glide lit green";
    Update(1031, 0);
    EXPECT_EQ(panel->GroupAutomation().Colour(4), RGB(255, 255, 255));

    engine.paths[3].selState[1] = 6;  // red, fast
    // Code 1009 plus the fader's index refreshes an S button: 1012 is index 3. The state comes
    // from the engine's path, not from the update's value.
    Update(1012, 0);
    EXPECT_EQ(panel->GroupS().Colour(3), RGB(255, 0, 0));
    EXPECT_TRUE(panel->GroupS().Button(3).m_bBlink);
    EXPECT_TRUE(panel->GroupS().Button(3).m_bFastBlink);
    engine.paths[1].valueZero[0] = true;
    Update(21, 0);
    EXPECT_EQ(panel->GroupM().Colour(1), RGB(255, 0, 0));

    engine.paths[0].name = "Kick";
    engine.paths[72].name = "Mst";
    Update(1001, 0);
    EXPECT_EQ(Text(*panel, 1101), "Kick");
    EXPECT_EQ(Text(*panel, 1502), "Mst");

    engine.masterLamps = 1U << 4;
    Update(1002, 0);
    EXPECT_EQ(panel->Key(4).FaceColour(), RGB(255, 255, 0));
    EXPECT_EQ(panel->Key(0).FaceColour(), RGB(255, 255, 255));

    engine.extMonFlags = {1, 1};
    Update(1046, 0);
    EXPECT_EQ(Text(*panel, 1000), "<");
    EXPECT_EQ(Text(*panel, 1021), ">**");

    engine.timing = {10, 20, 30, 40};
    Update(1045, 0);
    EXPECT_EQ(Text(*panel, 1025), "10");
    EXPECT_EQ(Text(*panel, 1091), "40");

    int indicatorCalls = 0;
    FrontPanelDialogs::Instance().setKeyPadIndicator = [&](int, int) { ++indicatorCalls; };
    // The lamp's number lies in bits 8 to 15. Number 14 does not reach the keypad's hook, 23 does.
    Update(1007, 14 << 8);
    EXPECT_EQ(indicatorCalls, 0) << "not a keypad lamp";
    Update(1007, (2 << 16) | (23 << 8));
    EXPECT_EQ(indicatorCalls, 1);
    // The hook holds a reference to the local counter and lives in a shared instance, so it is
    // removed before the test returns.
    FrontPanelDialogs::Instance().setKeyPadIndicator = nullptr;
}

TEST_F(FrontPanelTest, TheOtherButtonsShowTheChosenSwitch) {
    Select(1163, 0);
    // Each path gets a value for a different switch, so that changing the choice in 1168 shows
    // whether the buttons follow the chosen switch alone.
    engine.paths[2].mixValues[2][0] = 1;  // CEQ on
    engine.paths[3].mixValues[3][0] = 2;  // IP trim 2
    engine.paths[4].faderSwap = true;
    Select(1168, 10);
    EXPECT_EQ(panel->GroupO().Colour(2), RGB(0, 255, 0));
    EXPECT_EQ(panel->GroupO().Colour(3), RGB(255, 255, 255));
    Select(1168, 9);
    EXPECT_EQ(panel->GroupO().Colour(3), RGB(0, 255, 128));
    Select(1168, 19);
    EXPECT_EQ(panel->GroupO().Colour(4), RGB(255, 0, 0));
    // A choice without a lamp leaves the buttons as they are.
    Select(1168, 27);
    // Even an explicit refresh leaves the red from choice 19 in place, as choice 27 has no lamp to
    // show.
    Update(1040, 0);
    EXPECT_EQ(panel->GroupO().Colour(4), RGB(255, 0, 0));
}

TEST_F(FrontPanelTest, BlinkingButtonsBlinkInPhase) {
    Select(1163, 0);
    engine.paths[1].selState[1] = 2;  // green, slow
    engine.paths[5].selState[1] = 5;  // red, slow
    Update(1010, 0);
    Update(1014, 0);
    panel->OnShowHideAssign(1, 0);
    // Draws each button once before the clock moves, so that both have been painted by the time
    // the blinking is compared.
    test::WidgetOf(panel->GroupS().Button(1))->grab();
    test::WidgetOf(panel->GroupS().Button(5))->grab();
    int lit = 0;
    for (int i = 0; i < 30; ++i) {
        test::AdvanceTimers(time, 100);
        EXPECT_EQ(panel->GroupS().Button(1).IsBlinkLit(), panel->GroupS().Button(5).IsBlinkLit()) << i;
        lit += panel->GroupS().Button(1).IsBlinkLit() ? 1 : 0;
    }
    // The 30 looks are 100 ms apart; between 11 and 19 of them have to find the button lit, about
    // half. This rules out a button that is merely on or off, which the comparison of the two
    // alone would let through.
    EXPECT_GT(lit, 10);
    EXPECT_LT(lit, 20);
}

TEST_F(FrontPanelTest, TheDialogsBesideThePanelAreOpenedThroughTheirSeam) {
    std::vector<std::string> opened;
    // The hooks sit in one shared instance and refer to the local list, so the whole set is put
    // back to empty before the test ends.
    FrontPanelDialogs& dialogs = FrontPanelDialogs::Instance();
    dialogs.showDiagnostics = [&](CWnd&, bool engineer) { opened.push_back(engineer ? "engineer" : "diagnostics"); };
    dialogs.showKeyMap = [&](CWnd&, bool shown) { opened.push_back(shown ? "keymap" : "keymap hidden"); };
    dialogs.runRecallTest = [&](CWnd&, bool console) { opened.push_back(console ? "console recall" : "recall"); };
    dialogs.runFirmwareUpdate = [&](CWnd&) { opened.push_back("firmware"); };
    Click(1508);
    Click(1003);
    // The second click on the same button hides the key map again, so it is a toggle with two
    // entries in the list.
    Click(1003);
    Click(1085);
    Click(1183);
    // Shown first, or the last check could not tell that the firmware button is what hid the
    // panel.
    panel->OnShowHideAssign(1, 0);
    Click(3);
    test::Pump();
    dialogs = FrontPanelDialogs{};
    EXPECT_EQ(opened, (std::vector<std::string>{"diagnostics", "keymap", "keymap hidden", "recall", "console recall",
                                                "firmware"}));
    EXPECT_FALSE(panel->IsWindowVisible()) << "the boot loader hides the panel";
}

// On the console's 640 x 480 monitor the panel, in the font that monitor gives it and still wider
// and taller than the monitor, keeps its title bar and close box and is cut to the monitor: every
// control is drawn and can be scrolled into view, and its version label shows the suite's
// version whole.
TEST(FrontPanelWindowTest, OnTheConsolesMonitorItKeepsItsCloseBoxAndEveryControlIsWithinReach) {
    testkit::ScopedSuite suite;
    testkit::ManualTime time{100000};
    // The monitor has to be in place before the font is chosen and the window is made, as both
    // follow its size. At a height of 480 the font is 6 points.
    CMonitors::Install(MonitorLayout::Single(640, 480));
    CMessageBox::SetAnswerer([](const MessageBoxRequest&) -> std::optional<int> { return IDOK; });
    CDeskEngineDlg::RegisterTemplate(CDeskEngineDlg::FontPointsFor(480));
    CStillFrontPanelEngine engine;
    auto panel = std::make_unique<CDeskEngineDlg>(engine);
    ASSERT_TRUE(panel->Create(CDeskEngineDlg::IDD, nullptr));
    test::Pump();
    panel->OnShowHideAssign(5, 0);
    test::Pump();
    QWidget* window = test::WidgetOf(*panel);
    EXPECT_FALSE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(panel->GetStyle() & WS_SYSMENU);
    EXPECT_TRUE(QRect(0, 0, 640, 480).contains(detail::MonitorFit::Framed(*window)));
    EXPECT_EQ(test::WindowPicture(*panel).Faults(), std::vector<std::string>{});
    std::string version;
    panel->GetDlgItemText(1075, version);
    EXPECT_EQ(version, "v3.5 Build 51");
    const QWidget* label = test::WidgetOf(panel->GetDlgItem(1075)->m_hWnd);
    // The text's width in the label's own font must not exceed the label, or the end of the
    // version would be cut off.
    EXPECT_LE(label->fontMetrics().horizontalAdvance(QString::fromStdString(version)), label->width());
    EXPECT_EQ(test::WindowPicture::OutOfReach(*panel), std::vector<std::string>{});
    // The panel goes first; then the 8-point template, the answerer and the monitors, which later
    // tests would otherwise inherit, are put back.
    panel.reset();
    CDeskEngineDlg::RegisterTemplate(8);
    CMessageBox::SetAnswerer(nullptr);
    CMonitors::Uninstall();
}

TEST(FrontPanelFormulaTest, TheFontFollowsThePrimaryMonitorsHeight) {
    // The size does not simply grow with the height: it reaches 10 points at 1000 and drops to 7
    // at 1024, where a second rule takes over. Below that it does not go under 6, as 480 and 600
    // show.
    const std::pair<int, int> cases[] = {{480, 6},  {500, 6},  {600, 6},   {720, 7},   {768, 7},  {800, 8},  {900, 9},
                                         {1000, 10}, {1024, 7}, {1050, 8}, {1080, 8}, {1200, 9}, {1440, 11}, {2160, 17}};
    for (const auto& [height, points] : cases) EXPECT_EQ(CDeskEngineDlg::FontPointsFor(height), points) << height;
}

TEST(FrontPanelFormulaTest, FaderPositionsReadAsLevelsByTheLaw) {
    // Positions outside 0 to 4095 take the level of the nearer end. At 595 the level is -8192 +
    // 4992 = -3200, which at 80 to the dB reads -40dB.
    const std::pair<int, const char*> cases[] = {{-5, "-102dB"}, {0, "-102dB"}, {595, "-40dB"}, {2133, "-10dB"},
                                                 {3246, "0dB"},  {3505, "2dB"},  {4095, "10dB"}, {5000, "10dB"}};
    for (const auto& [position, text] : cases) EXPECT_EQ(FaderLevelText(FaderPositionToLevel(position)), text) << position;
    // The division is in whole numbers: 4992 / 595 gives 8, so position 1 is level -8184.
    EXPECT_EQ(FaderPositionToLevel(1), -8192 + (4992 * 1) / 595);
}

TEST(FrontPanelFormulaTest, LampStatesHaveTheirColoursAndBlinks) {
    struct Case {
        int state;
        COLORREF colour;
        LedLook::Blink blink;
    };
    // States 13 and -1 lie outside the known lamps and give black without a blink, so a stray
    // number still yields a defined look.
    const Case cases[] = {{0, RGB(255, 255, 255), LedLook::None}, {3, RGB(0, 255, 0), LedLook::Fast},
                          {5, RGB(255, 0, 0), LedLook::Slow},     {8, RGB(200, 50, 50), LedLook::Slow},
                          {12, RGB(255, 255, 0), LedLook::Fast},  {13, RGB(0, 0, 0), LedLook::None},
                          {-1, RGB(0, 0, 0), LedLook::None}};
    for (const Case& c : cases) {
        EXPECT_EQ(LedStateColour(c.state).colour, c.colour) << c.state;
        EXPECT_EQ(LedStateColour(c.state).blink, c.blink) << c.state;
    }
}

TEST(FrontPanelFormulaTest, TheExternalMonitorSumOffLightsOnlyARememberedSource) {
    // Source n has its lamp in byte 1 + n, and byte 28 holds the remembered source. Only 5 is
    // taken up here; for 27 the lamp's byte would be 1 + 27 = 28, the remembered byte itself, and
    // the loop below checks that the bytes from 20 on stay as they were.
    for (const std::uint8_t remembered : {std::uint8_t{5}, std::uint8_t{27}, std::uint8_t{200}}) {
        CExtMonSources::Record record{};
        record[0] = 25;
        record[1] = 1;   // the sum on
        record[6] = 1;   // a stacked source
        record[28] = remembered;
        const CExtMonSources::Record before = record;
        CExtMonSources(record).SetSource(0, 0);
        EXPECT_EQ(record[1], 0);
        for (std::size_t i = 20; i < record.size(); ++i) EXPECT_EQ(record[i], before[i]) << "byte " << i;
        // Byte 6 is the lamp of source 5. It stays lit when 5 is remembered and goes out in the
        // two other cases.
        EXPECT_EQ(record[1 + 5], remembered == 5 ? 1 : 0);
    }
}

TEST(FrontPanelGalleryTest, SavesThePanelInAWorkingState) {
    testkit::ScopedSuite suite;
    const auto folder = suite.root() / "front-panel";
    std::filesystem::create_directories(folder);
    const auto written = SaveFrontPanelGallery(folder.string());
    ASSERT_EQ(written.size(), 1u);
    const QImage image(QString::fromStdString(written.front()));
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(image.width(), 500);
    EXPECT_GT(image.height(), 300);
    int yellow = 0;
    // Looks at every second pixel in both directions, a quarter of the picture, so 20 hits stand
    // for about 80 yellow pixels.
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) > 240 && qGreen(p) > 240 && qBlue(p) < 30) ++yellow;
        }
    EXPECT_GT(yellow, 20) << "the lit monitor keys";
}

}  // namespace

namespace {

// The texts of a window's children, in order.
std::vector<std::string> ChildTexts(const CWnd& window) {
    std::vector<std::string> texts;
    for (CWnd* child = window.GetWindow(GW_CHILD); child != nullptr; child = child->GetNextWindow())
        texts.push_back(Title(*child));
    return texts;
}

// The number of pixels of the picture within rect whose colour is near the given one.
int PixelsNear(const QImage& image, const QRect& rect, const QColor& colour) {
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom() && y < image.height(); ++y)
        for (int x = rect.left(); x <= rect.right() && x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The three channel differences are added up: 9 off in each makes 27 and counts, 10
            // off in each makes 30 and does not.
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) < 30)
                ++count;
        }
    return count;
}

TEST_F(FrontPanelTest, TheWindowMenuOpensFromARightClickOrAltSpaceAndItsAboutItemOpensTheAboutBox) {
    CMenu* menu = panel->GetSystemMenu(FALSE);
    ASSERT_NE(menu, nullptr);
    const int count = menu->GetMenuItemCount();
    // Has to be fatal, since the next lines address the last two items by count - 2 and count - 1.
    ASSERT_GE(count, 2);
    EXPECT_EQ(menu->GetMenuState(static_cast<UINT>(count - 2), MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
    EXPECT_EQ(menu->GetMenuItemID(count - 1), 16u);
    std::string item;
    menu->GetMenuString(16, item, MF_BYCOMMAND);
    EXPECT_EQ(item, "&About DeskEngine...");
    EXPECT_NE(panel->GetIcon(TRUE), nullptr);
    EXPECT_NE(panel->GetIcon(FALSE), nullptr);

    // A right click on the panel and Alt+Space open the window menu, whose About item opens the box;
    // every command 16 to 31 means that item. The box shows the icon, its two lines and a default OK.
    struct Way {
        const char* how;
        std::function<void()> open;
    };
    QWidget* window = test::WidgetOf(*panel);
    // Three ways to the same box. Command 31 works because the low four bits of a WM_SYSCOMMAND
    // number are disregarded: 31 without them is 16, the About item's number.
    const Way ways[] = {
        {"right click", [&] { QTest::mouseClick(window, Qt::RightButton, {}, QPoint(3, 3)); }},
        {"Alt+Space", [&] { QTest::keyClick(window, Qt::Key_Space, Qt::AltModifier); }},
        {"command 31", [&] { panel->PostMessage(WM_SYSCOMMAND, 31, 0); }},
    };
    for (const Way& way : ways) {
        std::vector<std::string> texts;
        DWORD okStyle = 0;
        int iconPixels = 0;
        bool closed = false;
        test::PopupClicker user("About DeskEngine");
        QTimer looker;
        looker.setInterval(2);
        // The box is inspected from a timer because opening it can keep the test's own code
        // waiting until it closes; the timer still fires then, reads the box and presses OK.
        QObject::connect(&looker, &QTimer::timeout, [&] {
            CWnd* about = CWnd::FindWindow(nullptr, "About DeskEngine");
            if (about == nullptr || closed) return;
            texts = ChildTexts(*about);
            if (CWnd* ok = about->GetDlgItem(IDOK)) okStyle = ok->GetStyle();
            const QImage picture = test::WidgetOf(*about)->grab().toImage();
            iconPixels = PixelsNear(picture, QRect(0, 0, picture.width() / 6, picture.height()), QColor(66, 120, 162));
            // Set before the OK is sent, so that a tick arriving while the box closes returns
            // early and does not read it a second time.
            closed = true;
            about->SendMessage(WM_COMMAND, IDOK);
        });
        looker.start();
        way.open();
        EXPECT_TRUE(test::PumpUntil([&] { return closed; })) << way.how;
        test::Pump();
        EXPECT_EQ(texts, (std::vector<std::string>{"#128", "DeskEngine Version 3.5 Build 51", "The Korvane console's engine", "OK"}))
            << way.how;
        // The low four bits of a button's style hold its kind; the others are flags and are masked
        // away.
        EXPECT_EQ(okStyle & 0x0F, static_cast<DWORD>(BS_DEFPUSHBUTTON)) << way.how;
        EXPECT_GT(iconPixels, 100) << "the application icon beside the text";
        // The direct command opens no menu, so there are no item texts to compare in that case.
        if (std::string(way.how) != "command 31") {
            EXPECT_EQ(user.texts, (std::vector<std::string>{"Mi&nimize", "&Close", "-", "&About DeskEngine..."})) << way.how;
        }
    }
    bool opened = false;
    // Runs from the event loop, so it would find the box even if the command below were still busy
    // showing it. Number 32 without its low four bits stays 32 and so misses the About item.
    QTimer::singleShot(0, [&] { opened = CWnd::FindWindow(nullptr, "About DeskEngine") != nullptr; });
    panel->SendMessage(WM_SYSCOMMAND, 32, 0);
    test::Pump();
    EXPECT_FALSE(opened) << "command 32 is not the About item";
}

}  // namespace
