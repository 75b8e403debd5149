// The DAW page on its own: the DAW bridge's records as the dispatcher hands them over, its two
// faces (HUI strip, Logic/Nuendo page), the refresh timer's batching on the suite clock, and what
// its controls send to DeskEngine's end of the console link.

#include <gtest/gtest.h>

#include <QImage>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/wire/EventMessage.h"
#include "deskscreen/pages/modules/LSDAWWindow.h"
#include "deskscreen/widgets/GlobalKnobsNLeds.h"
#include "deskscreen/widgets/StaticKnob.h"
#include "deskscreen/pages/tests/PageTest.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "testkit/fixtures/ManualTime.h"

namespace {

using namespace korvane;
using namespace std::chrono_literals;


std::string TextOf(CWnd& window) {
    std::string text;
    window.GetWindowText(text);
    return text;
}

// Pixels of the page's record-arm red (0x1414FF) in a box.
int RedIn(const QImage& image, const CRect& box) {
    int n = 0;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) {
            const QColor c(image.pixel(x, y));
            // A COLORREF keeps red in its lowest byte, so 0x1414FF is red 255, green 20, blue 20.
            // The limits leave room for small colour differences while shutting out white and
            // grey, whose green and blue are as high as their red.
            if (c.red() > 200 && c.green() < 80 && c.blue() < 80) ++n;
        }
    return n;
}

// A control without a window handle counts as not visible, so the tests can ask about controls
// that a face of the page may not have created.
bool Visible(CWnd& window) { return window.GetSafeHwnd() != nullptr && window.IsWindowVisible(); }

// The main dialog's part for a DAW type: the shared widgets, the page on them, the engine link.
class DawPage {
public:
    explicit DawPage(int dawType, bool withLink = true) {
        // The DAW type goes into the registry before the page is built, because the page is not
        // given it in any other way. The rectangle has to match: type 0 gets the low strip, 161
        // pixels high, and the other types the 370-pixel page.
        CLocalMachineRegistryObject().WriteInt(SuiteRegistryKey, DawTypeValueName, dawType);
        test::PageTest::OpenMain(main);
        holder.CreateHolder(&main);
        sink.SetOpen(withLink);
        page = std::make_unique<CLSDAWWindow>(sink);
        const CRect rect = dawType == 0 ? CRect(0, 292, 640, 453) : CRect(0, 83, 640, 453);
        page->Create("", 0, rect, &main, CLSDAWWindow::kPageId);
        // The page gets its shared knob holder before it is first shown, so that showing it
        // already finds the holder in place.
        page->SetKnobHolder(&holder);
        page->Show(SW_SHOW);
    }
    std::optional<EventMessage> NextEvent() { return test::NextSent<EventMessage>(sink); }

    // The page is declared last and so destroyed first, while the sink, main window and knob
    // holder it was given still exist.
    test::CMemoryPageSink sink;
    CWnd main;
    CGlobalKnobsNLeds holder;
    std::unique_ptr<CLSDAWWindow> page;
};

class DawPageTest : public test::PageTest {};

TEST_F(DawPageTest, AViewModeRecordActsOnlyForTheShownPortAndSetsEveryPort) {
    DawPage d(0, false);
    CLSDAWWindow& page = *d.page;
    // The return value tells whether the display changed. Port 0 is shown at the start, so a
    // record for port 2 is refused and leaves 255, the mark for no mode yet.
    EXPECT_FALSE(page.SetPortViewMode(2, 1, true)) << "port 2 is not shown";
    EXPECT_EQ(page.GetState().viewModes[2], 255) << "the page's first mode is the shown port's only";
    EXPECT_FALSE(Visible(page.GetAuxWindow(0)));
    EXPECT_TRUE(page.SetPortViewMode(0, 1, true));
    for (int p = 0; p < 6; ++p) EXPECT_EQ(page.GetState().viewModes[static_cast<std::size_t>(p)], 1) << p;
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(Visible(page.GetAuxWindow(k))) << k;
        EXPECT_FALSE(Visible(page.GetPanWindow(k))) << k;
    }
    CRect r;
    // GetWindowRect answers in screen coordinates, so the box is converted to the page's before it
    // is compared. Label 5 stands in the second column of the lower row, under label 1.
    page.GetParameterLabel(5).GetWindowRect(&r);
    page.ScreenToClient(&r);
    EXPECT_EQ(r, CRect(88 + 135, 132, 88 + 135 + 60, 147)) << "view mode 1's lower row";
    page.SetPortViewMode(0, 3, true);
    EXPECT_TRUE(Visible(page.GetBypassLabel()));
    EXPECT_FALSE(Visible(page.GetAuxWindow(0)));
    EXPECT_FALSE(page.SetPortViewMode(6, 1, true)) << "no port 6";
    EXPECT_FALSE(page.SetPortViewMode(-1, 1, true));
}

TEST_F(DawPageTest, TheBridgesFirstViewModeLaysOutTheHuiPageAndSetsEveryPort) {
    DawPage d(0, false);
    CLSDAWWindow& page = *d.page;
    for (int p = 0; p < 6; ++p)
        EXPECT_EQ(page.GetState().viewModes[static_cast<std::size_t>(p)], 255) << "the page's own layout keeps no mode";
    // Mode 0 counts as a change here because the ports start at 255. If they started at 0, this
    // first record would be taken for a repeat, like the one at the end of the test, and the
    // layout would not be set.
    EXPECT_TRUE(page.SetPortViewMode(0, 0, true)) << "the bridge's first mode 0 still changes the display";
    for (int p = 0; p < 6; ++p) EXPECT_EQ(page.GetState().viewModes[static_cast<std::size_t>(p)], 0) << p;
    CRect r;
    page.GetParameterLabel(1).GetWindowRect(&r);
    page.ScreenToClient(&r);
    EXPECT_EQ(r, CRect(88 + 135, 35, 88 + 135 + 70, 55)) << "view mode 0's upper row";
    EXPECT_FALSE(page.SetPortViewMode(0, 0, true)) << "the same mode again changes nothing";
}

TEST_F(DawPageTest, OnALogicPageAViewModeForPortZeroOnlyStoresIt) {
    DawPage d(2, false);
    CLSDAWWindow& page = *d.page;
    page.Show(SW_SHOW);
    EXPECT_FALSE(page.SetPortViewMode(0, 2, true));
    EXPECT_EQ(page.GetState().viewModes[0], 2);
    EXPECT_EQ(page.GetState().viewModes[1], 255) << "only port 0's";
    for (int k = 0; k < 4; ++k) EXPECT_FALSE(Visible(page.GetPanWindow(k)));
    // The page is rendered before each reading of the mode text. Mode 5 brings no text of its own,
    // so the second render still leaves the one from mode 2.
    page.RenderPage();
    EXPECT_EQ(page.GetNuendoModeText(), "Pans Mixer View Mode");
    page.SetPortViewMode(0, 5, true);
    page.RenderPage();
    EXPECT_EQ(page.GetNuendoModeText(), "Pans Mixer View Mode") << "another mode keeps the last text";
}

TEST_F(DawPageTest, VPotRecordsMoveTheShownGroupsKnobAndKeepThePortsTable) {
    DawPage d(0, false);
    CLSDAWWindow& page = *d.page;
    // The pan mode comes first because the mode decides which knobs a V-Pot record moves and which
    // table keeps its value. Set through the shown port, it reaches all six ports, which is why
    // port 3's value lands in the pan table further down.
    page.SetPortViewMode(0, 2, true);  // pans
    CStaticPanKnob* pan = page.GetPanKnob(1);
    ASSERT_NE(pan, nullptr);
    const int before = pan->GetPosition();
    page.SetVPotValue(0, 1, 0);
    page.SetVPotValue(0, 1, 255);
    EXPECT_EQ(pan->GetPosition(), before) << "0 and 255 change nothing";
    // A record's value is one more than the frame: 1 is stored as 0, 5 as 4 and 40 as 39. The
    // table takes 39 although the knob has no such frame, so the two can differ.
    page.SetVPotValue(0, 1, 1);
    EXPECT_EQ(pan->GetPosition(), 0) << "value 1 is frame 0";
    EXPECT_EQ(page.GetState().vpots[DawState::PanTable][0][1], 0);
    page.SetVPotValue(0, 1, 40);
    EXPECT_EQ(pan->GetPosition(), 0) << "past the last frame the knob stays";
    EXPECT_EQ(page.GetState().vpots[DawState::PanTable][0][1], 39) << "but the value is kept";
    page.SetVPotValue(3, 2, 5);
    EXPECT_EQ(page.GetState().vpots[DawState::PanTable][3][2], 4) << "another port: stored by its own mode";
    // These two have no expectation of their own; they must simply return without writing past the
    // six ports and four knobs.
    page.SetVPotValue(6, 0, 5);
    page.SetVPotValue(0, 4, 5);  // neither port 6 nor knob 4 exists
}

TEST_F(DawPageTest, ParameterTextsAreTrimmedAndPanRightFollowsTheFirst) {
    DawPage d(0, false);
    CLSDAWWindow& page = *d.page;
    page.SetPortViewMode(0, 2, true);
    CStaticPanKnob* pan0 = page.GetPanKnob(0);
    CStaticPanKnob* pan1 = page.GetPanKnob(1);
    ASSERT_TRUE(pan0 && pan1);
    // The frame a knob gives for position 3 serves as a probe: it differs once the knob is in its
    // right mode, so the mode can be told without drawing anything.
    const UINT plain0 = pan0->FrameId(3);
    const UINT plain1 = pan1->FrameId(3);
    page.SetParameterText(0, 0, "PANR");
    EXPECT_EQ(pan0->FrameId(3), plain0) << "without the colon nothing changes";
    // Trimming comes before the comparison, so the padded text still matches, while the earlier
    // one without its colon does not.
    page.SetParameterText(0, 0, "  PANR:  ");
    EXPECT_NE(pan0->FrameId(3), plain0) << "knob 0 in its right mode";
    EXPECT_EQ(pan1->FrameId(3), plain1) << "knob 1 stays";
    EXPECT_EQ(TextOf(page.GetParameterLabel(0)), "PANR:");
    page.SetParameterText(0, 0, "PAN:");
    EXPECT_EQ(pan0->FrameId(3), plain0);
    page.SetParameterText(1, 3, "  Hi Freq ");
    EXPECT_EQ(TextOf(page.GetParameterLabel(3)), "") << "port 1 is not shown";
    // At 120 characters this is over the limit of 99 and is dropped whole rather than cut, so the
    // label is still empty after port 1 is selected.
    page.SetParameterText(1, 6, std::string(120, 'x'));
    page.SelectPort(1);
    EXPECT_EQ(TextOf(page.GetParameterLabel(3)), "Hi Freq") << "the kept, trimmed text";
    EXPECT_EQ(TextOf(page.GetParameterLabel(6)), "") << "a text of more than 99 characters is not kept";
    page.SelectPort(7);
    EXPECT_EQ(page.GetShownPort(), 1) << "no port 7";
}

TEST_F(DawPageTest, RecordsOutsideTheTablesChangeNothing) {
    DawPage d(1, false);
    CLSDAWWindow& page = *d.page;
    // A copy taken before the calls, so the later comparisons are with the old values and not with
    // the page's live state.
    const DawState before = page.GetState();
    page.SetPortLine(6, 0, "x");
    page.SetPortLine(0, 3, "x");
    page.SetPortByte(6, 1);
    page.SetPortIndicatorA(9, 1);
    page.SetChannelSelect(0, 73, true);
    page.SetChannelRecArm(7, 0, 1);
    // Lines run from 0 to 2, so this looks at the last valid one, right beside the refused index
    // 3.
    EXPECT_EQ(page.GetState().portLines[0][2], "");
    EXPECT_EQ(page.GetState().connection, before.connection);
    EXPECT_EQ(page.GetState().indicatorA, before.indicatorA);
    page.SetFlipState(1, true);
    EXPECT_FALSE(page.GetFlipState()) << "flip is taken from port 0 only";
    page.SetFlipState(0, true);
    EXPECT_TRUE(page.GetFlipState());
}

TEST_F(DawPageTest, TheShownChannelIsTheHighestSelected) {
    DawPage d(1, false);
    CLSDAWWindow& page = *d.page;
    // Channel 17 is neither the first nor the last to be selected, so the test tells the highest
    // channel from the latest one.
    page.SetChannelSelect(0, 3, true);
    page.SetChannelSelect(2, 17, true);
    page.SetChannelSelect(1, 9, true);
    EXPECT_EQ(page.GetShownChannel(), 17);
    EXPECT_EQ(RedIn(page.RenderPage(), CRect(600, 54, 636, 70)), 0) << "REC unlit while not armed";
    page.SetChannelRecArm(2, 17, 1);
    EXPECT_GT(RedIn(page.RenderPage(), CRect(600, 54, 636, 70)), 0) << "REC lit for the armed shown channel";
    // Channels are numbered across all ports, eight to a port, so c / 8 gives back the ports used
    // above: 0, 2 and 1. Channel 17 stays armed, yet REC goes dark because no channel is shown any
    // more.
    for (const int c : {3, 17, 9}) page.SetChannelSelect(c / 8, c, false);
    EXPECT_EQ(page.GetShownChannel(), CDAWWnd::kNoChannel);
    EXPECT_EQ(RedIn(page.RenderPage(), CRect(600, 54, 636, 70)), 0) << "no shown channel greys REC";
}

// These are static functions, so no page or fixture is needed. The first argument of PortRangeText
// is the port, named from 1 in the text, and the second its bank of eight: bank 7 gives 57-64,
// bank 8 the master and -1 no connection.
TEST(DawPageTexts, PortRangesAndLogicTitles) {
    EXPECT_EQ(CLSDAWWindow::PortRangeText(0, 0), "Ch 1-8");
    EXPECT_EQ(CLSDAWWindow::PortRangeText(1, 7), "Ch 57-64");
    EXPECT_EQ(CLSDAWWindow::PortRangeText(1, 8), "Master");
    EXPECT_EQ(CLSDAWWindow::PortRangeText(2, -1), "DAW Not Connected - Port: # 3");
    // An empty optional means that the code has no title or help at all, which is not the same as
    // an empty text.
    const struct {
        const char* t;
        const char* line0;
        std::optional<std::string> title;
        std::optional<std::string> help;
    } cases[] = {
        {"Pn", "", "Pan / Surround Mixer View   [Pn]", "Ch-      Ch+      < Param >"},
        {"Pn.", "", "Pan / Surround Channel View   [Pn.]", "Ch-     Ch+"},
        {"PL.", "", "Plug-Ins Channel View   [PL.]", "Ch-     Ch+"},
        {"xP3", "", "Plug-Ins / Inserts Mixer View   [xP3]", std::nullopt},
        {"P2x", "", "Plug-Ins / Inserts Channel View (Editor)  [P2x]", " P-       P+         < Page >"},
        {"SE.", "", "Send Channel View   [SE.]", "Ch-      Ch+      < Param >"},
        {"S3", "", "Send Mixer View   [S3]", " S-       S+       < Param >"},
        {"S3", "Track Parameter: Send Mute", "Send Mixer View - Send Parameter: Mute   [S3]", " S-       S+       < Param >"},
        {"S9", "", std::nullopt, std::nullopt},
        {"", "", std::nullopt, std::nullopt},
    };
    // One string serves all the rows, so a change that a call makes to it would reach the rows
    // after it. The plain S3 row therefore stands before the one with the Send Mute line.
    std::string sendTitle = "Send Mixer View";
    for (const auto& c : cases) {
        EXPECT_EQ(CLSDAWWindow::LogicViewTitle(c.t, c.line0, sendTitle), c.title) << c.t;
        EXPECT_EQ(CLSDAWWindow::LogicKeyHelp(c.t), c.help) << c.t;
    }
}

TEST_F(DawPageTest, TheControlsSendTheirEvents) {
    DawPage d(2);
    CLSDAWWindow& page = *d.page;
    // The click arrives as a button's own notice to its parent would, with the control's id in the
    // low word and BN_CLICKED in the high one. Each click is followed by reading its event, so the
    // events are matched in order.
    page.SendMessage(WM_COMMAND, MAKEWPARAM(CLSDAWWindow::NameValueButton, BN_CLICKED), 0);
    auto e = d.NextEvent();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->type, EventMessage::kDawPageType);
    EXPECT_EQ(e->code, 1) << "Name/Value";
    page.SendMessage(WM_COMMAND, MAKEWPARAM(CLSDAWWindow::BarsBeatsButton, BN_CLICKED), 0);
    e = d.NextEvent();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->type, EventMessage::kDawPageType);
    EXPECT_EQ(e->code, 0) << "Bars+Beats/TC";
    page.SendMessage(WM_COMMAND, MAKEWPARAM(CLSDAWWindow::MetersCheck, BN_CLICKED), 0);
    e = d.NextEvent();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 13);
    EXPECT_EQ(e->argument, 4);
    EXPECT_EQ(e->value(), 1) << "the check toggles first";
    page.SendMessage(WM_COMMAND, MAKEWPARAM(CLSDAWWindow::VPotSelectCheck, BN_CLICKED), 0);
    e = d.NextEvent();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 15);
    EXPECT_EQ(e->value(), 0) << "it starts checked";
    page.SetCheck(false);
    EXPECT_EQ(page.GetMetersCheck().GetCheck(), BST_UNCHECKED) << "event 13 from the engine";
}

class DawRefreshTest : public test::PageTest {
protected:
    DawRefreshTest() {
        // Message boxes are answered with OK at once and their captions kept, so a note neither
        // blocks the test nor goes unseen.
        CMessageBox::SetAnswerer([this](const MessageBoxRequest& r) -> std::optional<int> {
            notes.push_back(r.caption);
            return IDOK;
        });
    }
    // The spin position counts tenths of a second, so 3 means 300 ms; moving the spin alone is not
    // enough, the delay has to be applied as well.
    void SetDelay(CLSDAWWindow& page, int position) {
        page.GetRefreshSpin().SetPosition(position);
        page.ApplyRefreshDelay();
    }

    // The clock belongs to the fixture, so it is in place before a test builds its page, and the
    // timers move only when a test advances it.
    testkit::ManualTime time{1000};
    std::vector<std::string> notes;
};

TEST_F(DawRefreshTest, DisplayTextsRedrawAtMostOncePerPeriod) {
    DawPage d(1, false);
    CLSDAWWindow& page = *d.page;
    EXPECT_EQ(page.GetRefreshPeriodMs(), 500);
    const int requests = page.GetRedrawRequests();
    for (int i = 0; i < 200; ++i) page.SetPortLine(i % 6, i % 3, "text " + std::to_string(i));
    EXPECT_EQ(page.GetRedrawRequests(), requests) << "texts never redraw a Logic page themselves";
    // Stopping at 499 ms and then adding one pins the redraw to the full 500 ms period, and all
    // 200 texts end in a single redraw.
    test::AdvanceTimers(time, 499);
    EXPECT_EQ(page.GetTimerRedraws(), 0);
    test::AdvanceTimers(time, 1);
    EXPECT_EQ(page.GetTimerRedraws(), 1);
    test::AdvanceTimers(time, 500);
    EXPECT_EQ(page.GetTimerRedraws(), 1) << "nothing new: no redraw";
    page.SetPortLine(2, 1, "changed");
    page.Show(SW_HIDE);
    test::AdvanceTimers(time, 500);
    EXPECT_EQ(page.GetTimerRedraws(), 1) << "hidden: nothing";
    page.Show(SW_SHOW);
    test::AdvanceTimers(time, 500);
    EXPECT_EQ(page.GetTimerRedraws(), 2);
    EXPECT_TRUE(notes.empty());
    // It starts at 0 and the test sets no delay, so the 5 read back shows that the page itself
    // stored its default of 500 ms.
    std::uint8_t stored = 0;
    CCurrentUserRegistryObject().ReadByte(SuiteRegistryKey, CLSDAWWindow::kRefreshValue, stored, 0);
    EXPECT_EQ(stored, 5);
}

TEST_F(DawRefreshTest, AFastRefreshIsNotedOnceEachTimeItIsSetBelow400Ms) {
    DawPage d(2, false);
    CLSDAWWindow& page = *d.page;
    SetDelay(page, 3);
    EXPECT_EQ(page.GetRefreshPeriodMs(), 300);
    test::AdvanceTimers(time, 300);
    EXPECT_EQ(notes, (std::vector<std::string>{CLSDAWWindow::kRefreshNoteCaption}));
    SetDelay(page, 2);
    test::AdvanceTimers(time, 400);
    EXPECT_EQ(notes.size(), 1u) << "0.2 s after 0.3 s: no second note";
    // Going to 500 ms, above the limit, allows the next fast setting to be noted again. No timer
    // runs between the two calls, so it is the setting itself that counts and not a refresh at the
    // slower rate.
    SetDelay(page, 5);
    SetDelay(page, 3);
    test::AdvanceTimers(time, 300);
    EXPECT_EQ(notes.size(), 2u);
}

TEST_F(DawRefreshTest, AStoredFastRefreshIsNotNotedAtStart) {
    // The value is stored before the page is built, so the page starts at 200 ms by itself. The
    // 1000 ms that follow cover five periods, enough for a note to have shown up.
    CCurrentUserRegistryObject().WriteByte(SuiteRegistryKey, CLSDAWWindow::kRefreshValue, 2);
    DawPage d(1, false);
    EXPECT_EQ(d.page->GetRefreshPeriodMs(), 200);
    test::AdvanceTimers(time, 1000);
    EXPECT_TRUE(notes.empty());
}

}  // namespace
