// The dynamics module page and its meters window on their own: fed the engine's records as the
// dispatcher feeds them, driven through the knobs, switches and buttons, with DeskEngine's end
// of the console link listening.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/wire/EventMessage.h"
#include "deskscreen/pages/modules/LSKorDynModule.h"
#include "deskscreen/res/ModulePictureIds.h"
#include "deskscreen/widgets/BMButton.h"
#include "deskscreen/widgets/GlobalKnobsNLeds.h"
#include "deskscreen/widgets/ODStatic.h"
#include "deskscreen/widgets/StaticKnob.h"
#include "deskscreen/widgets/StaticLeds.h"
#include "deskscreen/widgets/WidgetMessages.h"
#include "deskscreen/pages/tests/PageTest.h"
#include "framework/drawing/Bitmap.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "testkit/fixtures/ManualTime.h"

namespace {

using namespace korvane;
using namespace std::chrono_literals;


// Builds an engine record for a zero-based channel, with view 0 for the compressor and 1 for the
// gate. Each pair names a word by its index, not by its byte offset, and the word must lie inside
// the record because nothing checks it here.
DynChannelMessage Record(int channel, int view, std::vector<std::pair<int, std::uint16_t>> words,
                         std::uint8_t compBypass = 0, std::uint8_t gateBypass = 0) {
    DynChannelMessage m;
    m.channel = channel;
    m.view = view;
    for (const auto& [word, value] : words) {
        // Words are stored low byte first: word 3 with value 0x0123 puts 0x23 in byte 6 and 0x01
        // in byte 7.
        m.record[word * 2] = static_cast<std::uint8_t>(value & 0xFF);
        m.record[word * 2 + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    m.firstTableByte = compBypass;
    m.secondTableByte = gateBypass;
    return m;
}

// Reads a word back in the byte order Record writes, so a sent message can be compared by value.
int WordOf(const DynChannelMessage& m, int word) { return m.record[word * 2] | (m.record[word * 2 + 1] << 8); }

// Puts the page on a real main window with a knob holder, so that a test can feed it records and
// read the messages it sends from the sink. Members are destroyed in reverse order: the page goes
// first, while the holder, the main window and the manual clock it was used with still exist.
class DynModulePageTest : public test::PageTest {
protected:
    DynModulePageTest() {
        // Message boxes are answered with Yes, which lets the button that clears all links get
        // past its question and send.
        answer = IDYES;
        OpenMain(main, CS_DBLCLKS);
        // The holder and the page are both children of the main window, so that window has to be
        // opened before either of them.
        holder.CreateHolder(&main);
        page.Create("", 0, CRect(0, 252, 640, 453), &main, CLSKorDynModule::kPageId);
        page.SetKnobHolder(&holder);
        page.Show(SW_SHOW);
    }

    void Press(UINT id, WPARAM on) {
        // Delivers only the notification and leaves the button's picture alone. A test that
        // depends on the toggle a real click makes has to call SetCheck itself first.
        page.SendMessage(WM_BITMAPBUTTON, on, reinterpret_cast<LPARAM>(page.GetButton(id)));
    }
    // A borrowed switch clicked: it took its new state (0 lit) and tells the page.
    void Click(CBMButton* button, int newState) {
        // The state is set before the message goes out, as with a real click, so the page finds
        // the switch already changed. State and message run opposite ways: state 0 is lit and is
        // reported as 1.
        button->SetState(newState);
        page.SendMessage(WM_BMBUTTON, static_cast<WPARAM>(button->NotifyId()), newState == 0 ? 1 : 0);
    }
    std::string LabelText(int knob, int n) {
        std::string text;
        page.GetKnobWindow(knob).GetLabel(n)->GetWindowText(text);
        return text;
    }

    testkit::ManualTime time{1000};
    CWnd main;
    CGlobalKnobsNLeds holder;
    CLSKorDynModule page{sink};
};

TEST_F(DynModulePageTest, AGateRecordSwitchesTheViewTheSwitchesAndTheLabels) {
    // Channels are counted from 0 in the record and from 1 on the display, so channel 5 shows as
    // 06. In the gate view knob 0 takes the range and knob 1 the threshold.
    page.SetChannelState(Record(5, 1, {{CKorDynModule::GateRange, 40}, {CKorDynModule::GateThreshold, 90}}));
    EXPECT_EQ(page.GetCurrentChannel(), 5);
    EXPECT_EQ(page.GetChannelDisplay().ShownText(), u"06");
    EXPECT_TRUE(page.GetExpButton()->IsWindowVisible());
    EXPECT_FALSE(page.GetSingleArrowButton()->IsWindowVisible());
    EXPECT_FALSE(page.GetDoubleArrowButton()->IsWindowVisible());
    EXPECT_EQ(page.GetKnobWindow(0).GetKnob()->GetValue(), 40);
    EXPECT_EQ(page.GetKnobWindow(1).GetKnob()->GetValue(), 90);
    const char* range[] = {"0", "5", "10", "20", "30", "35", "50"};
    const char* threshold[] = {"-30", "-25", "-20", "-12", "-4", "5", "10"};
    const char* release[] = {".1", ".15", ".2", ".4", "1", "2", "4"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(LabelText(0, i), range[i]);
        EXPECT_EQ(LabelText(1, i), threshold[i]);
        EXPECT_EQ(LabelText(2, i), release[i]);
    }
    CRect label;
    page.GetKnobWindow(1).GetLabel(0)->GetWindowRect(&label);
    // GetWindowRect answers in screen coordinates, so the rectangle is brought into the knob
    // window's own before it is compared with a fixed place.
    page.GetKnobWindow(1).ScreenToClient(&label);
    EXPECT_EQ(label.TopLeft(), CPoint(28, 78)) << "the gate column's place";
    EXPECT_EQ(page.GetButton(CLSKorDynModule::ViewButton)->GetState(), CStaticBitmapButton::Off)
        << "the view button offers the compressor";
    // Back to the compressor: the arrows return with the ratio marks.
    page.SetChannelState(Record(5, 0, {{CKorDynModule::CompRatio, 200}}));
    EXPECT_FALSE(page.GetExpButton()->IsWindowVisible());
    EXPECT_TRUE(page.GetSingleArrowButton()->IsWindowVisible());
    // These three bytes are the infinity sign in UTF-8, the top mark of the ratio knob.
    EXPECT_EQ(LabelText(0, 6), "\xE2\x88\x9E");
    EXPECT_EQ(page.GetKnobWindow(0).GetKnob()->GetValue(), 200);
    EXPECT_EQ(page.GetButton(CLSKorDynModule::ViewButton)->GetState(), CStaticBitmapButton::On);
}

TEST_F(DynModulePageTest, ARecordOfAnotherModeShowsNoMarksUntilAViewComesBack) {
    page.SetChannelState(Record(5, 1, {}));
    // Makes sure the marks are showing beforehand; otherwise the loop below would pass even if
    // they had never been visible.
    ASSERT_TRUE(page.GetKnobWindow(1).GetLabel(0)->IsWindowVisible());
    // View 2 is neither compressor nor gate, so there is no set of marks to show and all three
    // knobs lose theirs.
    page.SetChannelState(Record(5, 2, {}));
    for (int knob = 0; knob < 3; ++knob)
        for (int i = 0; i < CDynKnobWnd::kLabels; ++i)
            EXPECT_FALSE(page.GetKnobWindow(knob).GetLabel(i)->IsWindowVisible()) << "knob " << knob << " mark " << i;
    page.SetChannelState(Record(5, 0, {}));
    EXPECT_TRUE(page.GetKnobWindow(1).GetLabel(6)->IsWindowVisible());
    EXPECT_EQ(LabelText(1, 0), "10") << "the compressor's marks again";
}

TEST_F(DynModulePageTest, AKnobSendsItsRowsWordOfTheBoundRecordOnly) {
    // Both thresholds get different values, so a knob writing to the wrong view's word would show
    // up. The compressor bypass is set to prove that the table bytes travel along unchanged.
    page.SetChannelState(Record(12, 1, {{CKorDynModule::CompThreshold, 11}, {CKorDynModule::GateThreshold, 22}}, 1, 0));
    // The new knob value is carried in wParam. With view 1 in force, knob 1 stands for the gate
    // threshold.
    page.GetKnobWindow(1).SendMessage(WM_EQKNOB_CHANGED, 130, 0);
    const auto sent = Next<DynChannelMessage>();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->channel, 12);
    EXPECT_EQ(sent->view, 1);
    EXPECT_EQ(WordOf(*sent, CKorDynModule::GateThreshold), 130);
    EXPECT_EQ(WordOf(*sent, CKorDynModule::CompThreshold), 11);
    EXPECT_EQ(sent->firstTableByte, 1);
    // The page edits a private copy: 130 is sent while the shared block keeps 22 until a new
    // record arrives. The double click below sends 130 again, so the copy keeps the edit between
    // sends.
    EXPECT_EQ(page.GetWord(12, CKorDynModule::GateThreshold), 22) << "the block waits for the console's answer";
    // A double click sends the private record as it stands.
    page.GetKnobWindow(1).SendMessage(WM_EQKNOB_DBLCLK, 0, 0);
    const auto again = Next<DynChannelMessage>();
    ASSERT_TRUE(again);
    EXPECT_EQ(WordOf(*again, CKorDynModule::GateThreshold), 130);
}

TEST_F(DynModulePageTest, TheArrowSwitchesExcludeEachOther) {
    // A word of 1 in the record lights its switch, and lit is state 0, so the two numbers are
    // opposite.
    page.SetChannelState(Record(3, 0, {{CKorDynModule::DoubleArrow, 1}}));
    EXPECT_EQ(page.GetDoubleArrowButton()->GetState(), 0);
    // Lighting one arrow clears the other's word in the same message, so the engine is never told
    // of both by this click.
    Click(page.GetSingleArrowButton(), 0);
    const auto sent = Next<DynChannelMessage>();
    ASSERT_TRUE(sent);
    EXPECT_EQ(WordOf(*sent, CKorDynModule::SingleArrow), 1);
    EXPECT_EQ(WordOf(*sent, CKorDynModule::DoubleArrow), 0) << "the double arrow is still lit at the click";
    // The double arrow clicked off while the single one is lit leaves the single one.
    page.SetChannelState(Record(3, 0, {{CKorDynModule::SingleArrow, 1}, {CKorDynModule::DoubleArrow, 1}}));
    // Clearing the other arrow belongs to lighting a switch only. Here the double arrow goes off,
    // and clearing its partner as well would leave neither lit.
    Click(page.GetDoubleArrowButton(), 1);
    const auto second = Next<DynChannelMessage>();
    ASSERT_TRUE(second);
    EXPECT_EQ(WordOf(*second, CKorDynModule::DoubleArrow), 0);
    EXPECT_EQ(WordOf(*second, CKorDynModule::SingleArrow), 1);
}

// With no engine on the link the page still takes its clicks; only the sends go nowhere.
TEST_F(DynModulePageTest, WithTheLinkClosedAClickChangesTheRecordAndNothingIsSent) {
    // Closed before the record comes in, so the whole exchange runs without an engine.
    sink.SetOpen(false);
    page.SetChannelState(Record(3, 1, {}));
    Click(page.GetExpButton(), 0);
    // Unlike a knob, whose value waits for the console's answer, a switch writes its word into the
    // block at once, and it does so even when the send goes nowhere.
    EXPECT_EQ(page.GetWord(3, CKorDynModule::Exp), 1) << "the record takes the click";
    EXPECT_EQ(page.GetExpButton()->GetState(), 0) << "redrawn from the record";
    CStaticBitmapButton* view = page.GetButton(CLSKorDynModule::ViewButton);
    view->SetCheck(FALSE);  // the click's own toggle
    Press(CLSKorDynModule::ViewButton, 0);
    EXPECT_EQ(view->GetState(), CStaticBitmapButton::On) << "the view button still waits for the console";
    Press(CLSKorDynModule::BypassButton, 1);
    EXPECT_TRUE(NothingSent());
}

TEST_F(DynModulePageTest, TheViewButtonAsksForTheOtherViewAndWaitsForIt) {
    page.SetChannelState(Record(3, 0, {}));
    // The button was On for the compressor view, so the click alone would turn it Off. The page
    // sets it back to On, because its picture follows the view of the last record and not the
    // request.
    page.GetButton(CLSKorDynModule::ViewButton)->SetCheck(FALSE);  // the click's own toggle
    Press(CLSKorDynModule::ViewButton, 0);
    const auto event = Next<EventMessage>();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->code, 31);
    EXPECT_EQ(event->argument, 0);
    EXPECT_EQ(page.GetButton(CLSKorDynModule::ViewButton)->GetState(), CStaticBitmapButton::On);
}

TEST_F(DynModulePageTest, TheLinkButtonsSendTheirCommandsUnlessLocked) {
    const struct {
        UINT id;
        WPARAM on;
        int argument;
        std::vector<std::uint8_t> data;
    } cases[] = {
        {CLSKorDynModule::BypassButton, 2, 4, {0, 0, 0, 0}},
        {CLSKorDynModule::CopyButton, 1, 4, {1, 0, 0, 0}},
        {CLSKorDynModule::PasteButton, 1, 4, {2, 0, 0, 0}},
        {CLSKorDynModule::SetupLinksButton, 2, 4, {3, 0, 0, 0}},
        {CLSKorDynModule::ShowLinksButton, 0, 2, {4, 1}},
        {CLSKorDynModule::ClearLinksButton, 1, 4, {5, 0, 0, 0}},
        {CLSKorDynModule::TimesFiveButton, 2, 2, {7, 1}},
    };
    for (const auto& c : cases) {
        Press(c.id, c.on);
        const auto event = Next<EventMessage>();
        ASSERT_TRUE(event) << c.id;
        EXPECT_EQ(event->code, 12) << c.id;
        EXPECT_EQ(event->argument, c.argument) << c.id;
        // Only the leading bytes named by the case are compared, since the event's data may be
        // longer than the command.
        EXPECT_EQ(std::vector<std::uint8_t>(event->data.begin(), event->data.begin() + c.data.size()), c.data) << c.id;
    }
    // One box for seven presses: clearing the links is the only command here that asks first.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Clear All Links");
    // The lock stops the link commands before anything is sent, and the setup button ends up On
    // after its press.
    page.SetControlLock(true);
    page.GetButton(CLSKorDynModule::SetupLinksButton)->SetCheck(TRUE);
    Press(CLSKorDynModule::SetupLinksButton, 2);
    Press(CLSKorDynModule::ShowLinksButton, 0);
    Press(CLSKorDynModule::ClearLinksButton, 1);
    EXPECT_TRUE(NothingSent());
    EXPECT_EQ(page.GetButton(CLSKorDynModule::SetupLinksButton)->GetState(), CStaticBitmapButton::On);
}

TEST_F(DynModulePageTest, MeterDataLightsTheCurrentChannelAndDropsBanksAboveSeven) {
    page.SetChannelState(Record(16, 0, {}));
    EXPECT_TRUE(page.IsPlaceholderShown());
    EXPECT_FALSE(page.IsMeterShown());
    // The bytes are a bank, a mask and one level byte for each bit set. Bank 2 starts at channel 2
    // * 8 = 16 and mask 0x05 has bits 0 and 2, so the levels belong to channels 16 and 18. In 0x23
    // the low half, 3, is the compressor's level and the high half, 2, the expander's.
    const std::uint8_t data[] = {2, 0x05, 0x23, 0x01};
    page.SetMeterData(data);
    EXPECT_EQ(page.GetReadings().comp[16], 3);
    EXPECT_EQ(page.GetReadings().exp[16], 2);
    EXPECT_EQ(page.GetReadings().comp[18], 1);
    EXPECT_EQ(page.GetReadings().exp[18], 0);
    EXPECT_TRUE(page.IsMeterShown());
    EXPECT_FALSE(page.IsPlaceholderShown());
    // The first argument picks the column, 0 for the compressor and 1 for the expander. Level 3
    // lights rows 0 to 2 and level 2 lights rows 0 and 1, so the first dark rows are 3 and 2.
    const HBITMAP green = page.GetMeterLedPicture(0, 0);
    EXPECT_EQ(page.GetMeterLedPicture(0, 1), green);
    EXPECT_NE(page.GetMeterLedPicture(0, 2), green) << "row 2 lights yellow";
    const HBITMAP off = page.GetMeterLedPicture(0, 3);
    EXPECT_NE(off, page.GetMeterLedPicture(0, 2));
    EXPECT_NE(page.GetMeterLedPicture(1, 1), off);
    EXPECT_EQ(page.GetMeterLedPicture(1, 2), off);
    // Banks past the last, and level bytes the mask names but the data lacks, touch nothing.
    const auto before = page.GetReadings();
    for (const std::vector<std::uint8_t>& bad : {std::vector<std::uint8_t>{8, 0xFF, 0x66},
                                                 std::vector<std::uint8_t>{255, 0x01, 0x11},
                                                 std::vector<std::uint8_t>{3}}) {
        // The one-byte message names a valid bank but has no mask, so bank 3 must not be marked as
        // having readings either.
        page.SetMeterData(bad);
        EXPECT_EQ(page.GetReadings().banks, before.banks);
        EXPECT_EQ(page.GetReadings().comp, before.comp);
    }
    // The mask names channels 32 and 33 but only one level follows. The first takes its 6 and the
    // second stays at 0, so a short message is used as far as it goes.
    const std::uint8_t shortData[] = {4, 0x03, 0x06};
    page.SetMeterData(shortData);
    EXPECT_EQ(page.GetReadings().comp[32], 6);
    EXPECT_EQ(page.GetReadings().comp[33], 0);
}

TEST_F(DynModulePageTest, TheLinkedListHidesTheMeterAndBringsItBack) {
    page.SetChannelState(Record(1, 0, {}));
    // Mask 0x02 is bit 1, the current channel; without a reading for it the page would show the
    // placeholder instead of the meter.
    const std::uint8_t data[] = {0, 0x02, 0x11};
    page.SetMeterData(data);
    ASSERT_TRUE(page.IsMeterShown());
    page.GetButton(CLSKorDynModule::LinkedChannelsButton)->SetCheck(TRUE);
    Press(CLSKorDynModule::LinkedChannelsButton, 2);
    EXPECT_TRUE(page.IsListShown());
    EXPECT_FALSE(page.IsMeterShown());
    // With the list open neither the meter nor the placeholder may be visible. Closing it brings
    // back the meter, because the reading is still held.
    EXPECT_FALSE(page.IsPlaceholderShown());
    page.GetButton(CLSKorDynModule::LinkedChannelsButton)->SetCheck(FALSE);
    Press(CLSKorDynModule::LinkedChannelsButton, 0);
    EXPECT_TRUE(page.IsMeterShown());
    // The console's list of linked channels.
    const std::uint8_t list[] = {6, 2, 4, 9};
    page.SetLinkState(list);
    ASSERT_EQ(page.GetLinkedList().GetCount(), 2);
    std::string text;
    page.GetLinkedList().GetText(1, text);
    EXPECT_EQ(text, "10");
}

TEST_F(DynModulePageTest, OnlyTheCurrentViewsBypassBlinks) {
    // Only the second table byte is set, which is the gate's bypass, while the view is the
    // compressor's.
    page.SetChannelState(Record(8, 0, {}, 0, 1));
    CStaticLeds* led = page.GetLed(CLSKorDynModule::BypassLed);
    ASSERT_NE(led, nullptr);
    // Runs the timers for two seconds of manual time, and the led must still be dim afterwards
    // because the bypass belongs to the other view.
    test::AdvanceTimers(time, 2000);
    EXPECT_EQ(led->GetState(), CStaticLeds::DimYellow) << "the gate's bypass in the compressor view";
    EXPECT_EQ(page.GetButton(CLSKorDynModule::BypassButton)->GetState(), CStaticBitmapButton::Off);
    page.SetChannelState(Record(8, 1, {}, 0, 1));
    test::AdvanceTimers(time, 10);
    EXPECT_EQ(led->GetState(), CStaticLeds::Yellow);
    EXPECT_EQ(page.GetButton(CLSKorDynModule::BypassButton)->GetState(), CStaticBitmapButton::On);
}

TEST_F(DynModulePageTest, TheLedsShowSideChainAndFastAttackOfTheView) {
    // The side chain word chooses between two leds: 2 lights the key led and 1 the EQ led.
    page.SetChannelState(Record(2, 1, {{CKorDynModule::SideChain, 2}, {CKorDynModule::GateFastAttack, 1}}));
    EXPECT_EQ(page.GetLed(CLSKorDynModule::KeyLed)->GetState(), CStaticLeds::Yellow);
    EXPECT_EQ(page.GetLed(CLSKorDynModule::EqLed)->GetState(), CStaticLeds::DimYellow);
    EXPECT_EQ(page.GetLed(CLSKorDynModule::FastAttackLed)->GetState(), CStaticLeds::Yellow);
    // The gate's fast attack stays set in this record, but the compressor view does not look at
    // that word, so the led goes dim.
    page.SetChannelState(Record(2, 0, {{CKorDynModule::SideChain, 1}, {CKorDynModule::GateFastAttack, 1}}));
    EXPECT_EQ(page.GetLed(CLSKorDynModule::EqLed)->GetState(), CStaticLeds::Yellow);
    EXPECT_EQ(page.GetLed(CLSKorDynModule::FastAttackLed)->GetState(), CStaticLeds::DimYellow);
}

TEST_F(DynModulePageTest, TheMetersWindowListsTheBanksWithReadingsAndScrolls) {
    CLSKorDynMeters& meters = page.GetMetersDialog();
    // The window is created along with the page and stays hidden until its button is pressed.
    ASSERT_NE(meters.GetSafeHwnd(), nullptr);
    EXPECT_FALSE(meters.IsWindowVisible());
    for (const std::uint8_t bank : {0, 3}) {
        // Mask 0x01 gives a level to the first channel of the bank only, yet the window lists all
        // eight channels of a bank that has readings.
        const std::uint8_t data[] = {bank, 0x01, 0x04};
        page.SetMeterData(data);
    }
    // Set before the window is opened, because the current channel decides where the list starts.
    // Channel 27 lies in the bank from 24 to 31, which begins at position 8 of the list since
    // banks 1 and 2 are left out.
    page.SetChannelState(Record(27, 0, {}));
    Press(CLSKorDynModule::MetersButton, 1);
    EXPECT_TRUE(meters.IsWindowVisible());
    std::vector<int> expected = {0, 1, 2, 3, 4, 5, 6, 7, 24, 25, 26, 27, 28, 29, 30, 31};
    EXPECT_EQ(meters.GetChannelList(), expected);
    EXPECT_EQ(meters.GetScrollPosition(), 8) << "the start of channel 27's bank";
    EXPECT_EQ(meters.GetStripNumber(0), 25);
    meters.Scroll(SB_TOP, 0);
    meters.Scroll(SB_LINERIGHT, 0);
    EXPECT_EQ(meters.GetScrollPosition(), 1);
    EXPECT_EQ(meters.GetStripNumber(0), 2);
    // At position 1 the eight strips show list places 1 to 8. Place 8 is channel 24, shown as 25,
    // so the numbers jump where banks are missing.
    EXPECT_EQ(meters.GetStripNumber(7), 25);
    meters.Scroll(SB_PAGERIGHT, 0);
    // Sixteen channels in eight strips leave 16 - 8 = 8 as the last position.
    EXPECT_EQ(meters.GetScrollPosition(), 8) << "held to the list's end";
    // Channel 24's reading lit its compressor rows 0-3 in strip 0.
    EXPECT_NE(meters.GetLedPicture(0, 0, 3), meters.GetLedPicture(0, 0, 4));
    // A channel of a bank without readings leaves the place.
    CKorDynModule::MeterReadings readings = page.GetReadings();
    // Channel 50 is in bank 6, which has no readings, so there is no place in the list to scroll
    // to.
    meters.Update(readings, 50);
    EXPECT_EQ(meters.GetScrollPosition(), 8);
    // Escape and Enter leave it open; its X hides it.
    meters.SendMessage(WM_COMMAND, IDCANCEL, 0);
    meters.SendMessage(WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(meters.IsWindowVisible());
    meters.SendMessage(WM_COMMAND, MAKEWPARAM(CLSKorDynMeters::kCloseId, BN_CLICKED), 0);
    EXPECT_FALSE(meters.IsWindowVisible());
}

}  // namespace
