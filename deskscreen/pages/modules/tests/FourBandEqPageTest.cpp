// The 4-band EQ page: records from the engine shown on its knobs and displays, the mouse's
// drags, switches and the EQ Default button sent back as whole records, and the link state.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/wire/EventMessage.h"
#include "deskscreen/pages/modules/LSEQ4BandWindow.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "deskscreen/res/EqKnobPictures.h"
#include "deskscreen/res/EqPictureIds.h"
#include "deskscreen/widgets/WidgetMessages.h"
#include "deskscreen/pages/tests/PageTest.h"
#include "framework/drawing/Resources.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "testkit/fixtures/ManualTime.h"

namespace {

using namespace korvane;
using namespace std::chrono_literals;
using W = CEQ4BandWnd;


// Checks the 4-band EQ page, which keeps one whole record for the channel shown. SetState puts a
// record on knobs, displays and switch pictures; a drag, switch click or EQ Default changes words
// in it and sends the complete record back, while the link buttons send short events instead.
// NextRecord and NextEvent style reads consume what was sent, so each test takes its own output
// before expecting silence. Knobs and switches are hit by page coordinates, not through child
// windows. At keeps the low 16 bits of each coordinate, so a negative y such as -100 survives the
// packing.
LPARAM At(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

// Starts from the neutral record, in which gains and frequencies are 127 and the HP, flag and peak
// words are 0, and overrides only the words listed. A test therefore names just the values it
// cares about.
Eq4BandMessage Record(int channel, std::vector<std::pair<int, int>> words, bool bypass = false) {
    Eq4BandMessage m = CEQ4BandWnd::NeutralState(channel);
    for (const auto& [word, value] : words) CEQ4BandWnd::SetWord(m, word, value);
    // The message's flags hold the bypass and are separate from the Flags word inside the record,
    // which holds the HP mode bit.
    m.flags = bypass ? 1 : 0;
    return m;
}

class FourBandEqPageTest : public test::PageTest {
protected:
    FourBandEqPageTest() {
        OpenMain(main, CS_DBLCLKS);
        page.Create("", 0, CRect(0, 103, 640, 452), &main, CLSEQ4BandWindow::kPageId);
        page.Show(SW_SHOW);
    }
    std::optional<Eq4BandMessage> NextRecord() { return Next<Eq4BandMessage>(); }

    // Declared first, so the clock is destroyed last, after the page that runs timers on it.
    testkit::ManualTime time{1000};
    CWnd main;
    CLSEQ4BandWindow page{sink};
};

// The 256 word values fall on 102 knob positions, 0 to 101, with 127 on 50 and 128 on 51. A value
// above 255, such as 300, stays on the last position.
TEST(FourBandEqLabels, PositionsAndTextsFollowTheTables) {
    const struct {
        int value;
        int position;
    } positions[] = {{0, 0}, {127, 50}, {128, 51}, {255, 101}, {300, 101}};
    for (const auto& p : positions) EXPECT_EQ(CLSEQ4BandWindow::Position(p.value), p.position) << p.value;
    EXPECT_EQ(CLSEQ4BandWindow::GainText(0), "-18.0");
    // The neutral gain is padded to the five characters of -18.0 and +18.0, while the high-pass
    // texts are three wide.
    EXPECT_EQ(CLSEQ4BandWindow::GainText(127), "    0");
    EXPECT_EQ(CLSEQ4BandWindow::GainText(255), "+18.0");
    EXPECT_EQ(CLSEQ4BandWindow::FrequencyText(1, 255), "1.47K");
    EXPECT_EQ(CLSEQ4BandWindow::HpText(1), " 32");
    EXPECT_EQ(CLSEQ4BandWindow::HpText(127), "125");
}

TEST(FourBandEqKnobPictures, NamesMatchWhateverTheirCase) {
    // This test runs without the page fixture, so it registers the pictures itself before looking
    // them up.
    res::RegisterDeskScreenResources();
    const UINT scale = res::FindNamedPicture("IDB_KNOB_SCALE_K77");
    ASSERT_NE(scale, 0u);
    EXPECT_EQ(res::FindNamedPicture("idb_knob_scale_k77"), scale);
    // For each knob colour the first, a middle and the last frame are looked up, once under the
    // name the page builds and once in a different case. Both must give the same id.
    for (const char* colour : {"black", "blue_1", "blue_2", "blue_3", "blue_4"}) {
        for (const int frame : {1, 51, 102}) {
            const UINT id = res::FindNamedPicture(res::KnobPictureName(colour, frame));
            ASSERT_NE(id, 0u) << colour << frame;
            EXPECT_EQ(res::FindNamedPicture("IDB_KNOB_" + std::string(colour) + "_K77_" + std::to_string(frame)), id);
            const auto image = CResources::Bitmap(id);
            ASSERT_TRUE(image);
            EXPECT_EQ(image->size(), QSize(59, 62));
        }
    }
    // Frames run from 1 to 102 and the id 0 means no such picture, so one frame too many or an
    // unknown colour must give 0.
    EXPECT_EQ(res::FindNamedPicture("IDB_knob_black_k77_103"), 0u);
    EXPECT_EQ(res::FindNamedPicture("IDB_knob_red_k77_1"), 0u);
    // Frame 1 points to the lowest value (left of the bottom), 102 to the highest (right).
    const QImage low = *CResources::Bitmap(res::FindNamedPicture(res::KnobPictureName("black", 1)));
    const QImage high = *CResources::Bitmap(res::FindNamedPicture(res::KnobPictureName("black", 102)));
    const QColor pointer(250, 250, 250);
    // The picture is 59 pixels wide, so columns 22 and 37 lie at mirrored places. The pointer's
    // colour must be on the left for the lowest frame, on the right for the highest, and not on
    // both sides in one picture.
    EXPECT_EQ(low.pixelColor(22, 44), pointer);
    EXPECT_EQ(high.pixelColor(37, 44), pointer);
    EXPECT_NE(low.pixelColor(37, 44), pointer);
}

TEST_F(FourBandEqPageTest, ARecordShowsOnTheKnobsAndDisplays) {
    page.SetState(Record(5, {{W::LoGain, 255}, {W::Mid1Freq, 255}, {W::HpFreq, 1}, {W::LoPeak, 1}}), 0);
    // Records count channels from 0 and the page shows them from 1.
    EXPECT_EQ(page.GetChannelShown(), 6);
    EXPECT_EQ(page.GetDisplayText(CLSEQ4BandWindow::LoGainDisplay), "+18.0");
    EXPECT_EQ(page.GetDisplayText(CLSEQ4BandWindow::Mid1FreqDisplay), "1.47K");
    EXPECT_EQ(page.GetDisplayText(CLSEQ4BandWindow::HpDisplay), " 32");
    EXPECT_EQ(page.GetLoPeakPicture(), res::IDB_EQ4_LO_PEAK);
    // The picture number is the position plus one: gain 255 is position 101 and so picture 102.
    // Knob 2 still has the neutral 127, position 50, and shows picture 51.
    EXPECT_EQ(page.GetKnob(1).GetPicture(), 102);
    EXPECT_EQ(page.GetKnob(1).PictureName(), "IDB_knob_black_k77_102");
    EXPECT_EQ(page.GetKnob(2).PictureName(), "IDB_knob_blue_3_k77_51");
    // HP on: the LED is lit once the blink timer looks (not bypassed).
    test::AdvanceTimers(time, 400);
    EXPECT_EQ(page.GetHpLedPicture(), res::IDB_EQ4_HP_LIT);

    // HP word 0 shows "OFF" and the LED goes dark.
    page.SetState(Record(5, {{W::LoGain, 255}, {W::Mid1Freq, 255}}), 0);
    EXPECT_EQ(page.GetDisplayText(CLSEQ4BandWindow::HpDisplay), "OFF");
    // No time passes between the record and this check: switching the filter off darkens the LED
    // at once, without waiting for the blink timer.
    EXPECT_EQ(page.GetHpLedPicture(), res::IDB_EQ4_HP_DARK);
}

// The two records differ only in their channel. The false picture 7 must still disappear, because
// a new channel makes the page work out knob 1 again from its neutral gain, 127, which is picture
// 51.
TEST_F(FourBandEqPageTest, AnotherChannelWithTheSameValuesRewritesNoText) {
    page.SetState(Record(1, {{W::Mid2Gain, 40}}), 0);
    page.GetKnob(1).SetPicture(7);  // marks what a redraw of knob 1 would replace
    page.SetState(Record(2, {{W::Mid2Gain, 40}}), 0);
    EXPECT_EQ(page.GetChannelShown(), 3);
    EXPECT_EQ(page.GetKnob(1).GetPicture(), 51) << "knob 1 is recomputed for the new channel";
    EXPECT_EQ(page.GetDisplayText(CLSEQ4BandWindow::Mid2GainDisplay), CLSEQ4BandWindow::GainText(40));
}

TEST_F(FourBandEqPageTest, DraggingAKnobSendsTheRecordOnce) {
    page.SetState(Record(4, {{W::Mid1Gain, 200}}), 0);
    page.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(220, 200));
    // Upwards raises the value. 300 pixels go far beyond the 55 that are left above 200, so the
    // gain stops at 255, and the single move gives a single record.
    page.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(220, -100));
    page.SendMessage(WM_LBUTTONUP, 0, At(220, -100));
    const auto sent = NextRecord();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->channel, 4);
    EXPECT_EQ(W::GetWord(*sent, W::Mid1Gain), 255);
    EXPECT_FALSE(NextRecord());

    // A right drag moves the frequency, one step per pixel upwards.
    page.SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, At(440, 200));
    // While the right button is down the knob works on its frequency, so that display is
    // highlighted and the gain display is not. Releasing the button reverses this.
    EXPECT_EQ(page.GetDisplayColour(CLSEQ4BandWindow::HiFreqDisplay), CLSEQ4BandWindow::kActive);
    EXPECT_EQ(page.GetDisplayColour(CLSEQ4BandWindow::HiGainDisplay), CLSEQ4BandWindow::kInactive);
    // Ten pixels up from the neutral 127 give 137.
    page.SendMessage(WM_MOUSEMOVE, MK_RBUTTON, At(440, 190));
    page.SendMessage(WM_RBUTTONUP, 0, At(440, 190));
    const auto frequency = NextRecord();
    ASSERT_TRUE(frequency);
    EXPECT_EQ(W::GetWord(*frequency, W::HiFreq), 137);
    EXPECT_EQ(page.GetDisplayColour(CLSEQ4BandWindow::HiGainDisplay), CLSEQ4BandWindow::kActive);
}

// In HP mode the low knob takes another colour and works on the HP word only. Its gain must stay
// out of reach, or a drag meant for the filter would alter the low band unseen.
TEST_F(FourBandEqPageTest, TheLowKnobServesTheHighPassFilterInHpMode) {
    page.SetState(Record(0, {{W::Flags, W::kHpModeBit}, {W::HpFreq, 10}}), 0);
    ASSERT_TRUE(page.IsHpMode());
    // Searching backwards from position 0 can match only at the start, so this tests the name's
    // beginning and leaves the frame number open.
    EXPECT_EQ(page.GetKnob(1).PictureName().rfind("IDB_knob_blue_4", 0), 0u);
    // A left drag does nothing.
    page.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(100, 200));
    page.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(100, 150));
    page.SendMessage(WM_LBUTTONUP, 0, At(100, 150));
    EXPECT_FALSE(NextRecord());
    // A right drag changes the HP word.
    page.SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, At(100, 200));
    // Five pixels up take the HP word from 10 to 15. The low gain in the same record must still be
    // the neutral 127.
    page.SendMessage(WM_MOUSEMOVE, MK_RBUTTON, At(100, 195));
    page.SendMessage(WM_RBUTTONUP, 0, At(100, 195));
    const auto sent = NextRecord();
    ASSERT_TRUE(sent);
    EXPECT_EQ(W::GetWord(*sent, W::HpFreq), 15);
    EXPECT_EQ(W::GetWord(*sent, W::LoGain), 127);
}

// The first point lies in two switch areas at once, and only the HP mode may change there. Testing
// the other two words as well shows that a click never toggles two switches.
TEST_F(FourBandEqPageTest, SwitchClicksToggleTheirWordsAndTheHpSwitchWinsItsOverlap) {
    const struct {
        CPoint at;
        int word;
        int value;
    } cases[] = {
        {CPoint(115, 120), W::Flags, W::kHpModeBit},  // inside both the HP and the Lo Peak switch
        {CPoint(80, 140), W::LoPeak, 1},
        {CPoint(430, 120), W::HiPeak, 1},
    };
    for (const auto& c : cases) {
        // A fresh neutral record for each case makes every toggle start from 0, whatever the case
        // before it left behind.
        page.SetState(Record(3, {}), 0);
        page.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(c.at.x, c.at.y));
        page.SendMessage(WM_LBUTTONUP, 0, At(c.at.x, c.at.y));
        const auto sent = NextRecord();
        ASSERT_TRUE(sent) << c.word;
        EXPECT_EQ(W::GetWord(*sent, c.word), c.value) << c.word;
        for (const int other : {W::Flags, W::LoPeak, W::HiPeak}) {
            if (other == c.word) continue;
            EXPECT_EQ(W::GetWord(*sent, other), 0) << c.word << " " << other;
        }
    }
}

TEST_F(FourBandEqPageTest, EqDefaultResetsAllButTheBypass) {
    // Words of each kind are moved off their defaults, and the bypass is set, so that the reset
    // has something to change and something to keep.
    page.SetState(Record(9, {{W::LoGain, 3}, {W::HiFreq, 250}, {W::HpFreq, 40}, {W::LoPeak, 1}, {W::Flags, 2}}, true),
                  0);
    page.SendMessage(WM_BITMAPBUTTON, 1, reinterpret_cast<LPARAM>(page.GetButton(CLSEQ4BandWindow::DefaultButton)));
    const auto sent = NextRecord();
    ASSERT_TRUE(sent);
    // The gain and frequency words are numbered without a gap from LoGain to HiFreq, so the loop
    // covers all of them. Their default is 127, the middle, whereas the HP, flag and peak words go
    // back to 0.
    for (int word = W::LoGain; word <= W::HiFreq; ++word) EXPECT_EQ(W::GetWord(*sent, word), 127) << word;
    for (const int word : {W::HpFreq, W::Flags, W::LoPeak, W::HiPeak}) EXPECT_EQ(W::GetWord(*sent, word), 0) << word;
    EXPECT_EQ(sent->flags, 1) << "the bypass byte stays";
    EXPECT_EQ(page.GetDisplayText(CLSEQ4BandWindow::LoGainDisplay), "    0");
    EXPECT_EQ(page.GetDisplayText(CLSEQ4BandWindow::HpDisplay), "OFF");
    // The stored peak word was 1; back at 0, the low band shows its shelf picture again.
    EXPECT_EQ(page.GetLoPeakPicture(), res::IDB_EQ4_LO_SHELF);
}

// Command 8 reports a push of the low knob and 11 one of the high knob, with 1 for down and 0 for
// up. Commands 1 and 6 drive the Copy button and the linked list.
TEST_F(FourBandEqPageTest, TheLinkStateMirrorsTheConsolesKnobPushes) {
    auto apply = [&](std::vector<std::uint8_t> data) {
        data.resize(EventMessage::kDataBytes, 0);
        page.SetLinkState(data);
    };
    apply({8, 1});
    EXPECT_TRUE(page.IsHintShown(res::IDB_EQ4_HINT_LO_PEAK));
    EXPECT_TRUE(page.IsHintShown(res::IDB_EQ4_HINT_HP));
    // While a knob is held down the link buttons are disabled. The release has to enable them
    // again, or they would stay dead.
    EXPECT_FALSE(page.GetButton(CLSEQ4BandWindow::BypassButton)->IsWindowEnabled());
    EXPECT_FALSE(page.GetButton(CLSEQ4BandWindow::CopyButton)->IsWindowEnabled());
    EXPECT_EQ(page.GetDisplayColour(CLSEQ4BandWindow::LoFreqDisplay), CLSEQ4BandWindow::kActive);
    apply({8, 0});
    EXPECT_FALSE(page.IsHintShown(res::IDB_EQ4_HINT_LO_PEAK));
    EXPECT_TRUE(page.GetButton(CLSEQ4BandWindow::BypassButton)->IsWindowEnabled());
    apply({11, 1});
    EXPECT_TRUE(page.IsHintShown(res::IDB_EQ4_HINT_HI_PEAK));
    EXPECT_FALSE(page.GetButton(CLSEQ4BandWindow::SetupLinksButton)->IsWindowEnabled());
    // Copy is pressed with 1 and released with 0. The third byte is a channel index from 0, so 4
    // is named as channel 5.
    apply({1, 1, 4});
    EXPECT_EQ(page.GetButton(CLSEQ4BandWindow::CopyButton)->GetState(), CStaticBitmapButton::OffPressed);
    apply({1, 0, 4});
    std::string copied;
    page.GetCopySource().GetWindowText(copied);
    EXPECT_EQ(copied, "Copied Ch 5");
    apply({6, 2, 7, 8});
    EXPECT_EQ(page.GetLinkedList().GetCount(), 2);
}

// Every command is an event with code 11, its number in the first data byte and, in these cases,
// its data length as the argument. Show Links sends the opposite of the button's value.
TEST_F(FourBandEqPageTest, ButtonsSendTheLinkCommandsAndClearingAsksFirst) {
    answer = IDYES;
    const auto press = [&](UINT id, WPARAM on) {
        page.SendMessage(WM_BITMAPBUTTON, on, reinterpret_cast<LPARAM>(page.GetButton(id)));
    };
    const auto nextEvent = [&] { return Next<EventMessage>(); };
    const struct {
        UINT id;
        WPARAM on;
        std::int32_t argument;
        std::vector<std::uint8_t> data;
    } cases[] = {
        {CLSEQ4BandWindow::BypassButton, 1, 4, {0, 0, 0, 0}},
        {CLSEQ4BandWindow::CopyButton, 1, 4, {1, 0, 0, 0}},
        {CLSEQ4BandWindow::PasteButton, 1, 4, {2, 0, 0, 0}},
        {CLSEQ4BandWindow::SetupLinksButton, 1, 4, {3, 0, 0, 0}},
        {CLSEQ4BandWindow::ShowLinksButton, 0, 2, {4, 1}},
        {CLSEQ4BandWindow::ShowLinksButton, 1, 2, {4, 0}},
        {CLSEQ4BandWindow::ClearLinksButton, 1, 4, {5, 0, 0, 0}},
        {CLSEQ4BandWindow::TimesFiveButton, 1, 2, {7, 1}},
    };
    for (const auto& c : cases) {
        press(c.id, c.on);
        const auto event = nextEvent();
        ASSERT_TRUE(event) << c.id;
        EXPECT_EQ(event->code, 11) << c.id;
        EXPECT_EQ(event->argument, c.argument) << c.id;
        // Only the command's own bytes are compared, since the event's data array is longer.
        EXPECT_EQ(std::vector<std::uint8_t>(event->data.begin(), event->data.begin() + c.data.size()), c.data) << c.id;
    }
    // Bypass and Setup Links only ask: the console's answer lights them.
    EXPECT_EQ(page.GetButton(CLSEQ4BandWindow::BypassButton)->GetState(), CStaticBitmapButton::Off);
    EXPECT_EQ(page.GetButton(CLSEQ4BandWindow::SetupLinksButton)->GetState(), CStaticBitmapButton::Off);
    ASSERT_EQ(boxes.size(), 1u) << "only Clear All Links asks";
    EXPECT_EQ(boxes[0].caption, "Clear All Links");
    EXPECT_EQ(boxes[0].text, "This will clear all EQ links on the console. Are you sure?");
    std::uint32_t timesFive = 0;
    // With 9 as the fallback, a missing value could not pass for the 1 that the x5 press stores.
    CCurrentUserRegistryObject().ReadDword(SuiteRegistryKey, "EQx10", timesFive, 9);
    EXPECT_EQ(timesFive, 1u);

    // No on the question sends nothing; with the link closed Clear still asks, and a yes or
    // any other button sends nothing.
    answer = IDNO;
    press(CLSEQ4BandWindow::ClearLinksButton, 1);
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_FALSE(nextEvent());
    sink.SetOpen(false);
    answer = IDYES;
    for (const UINT id : {CLSEQ4BandWindow::CopyButton, CLSEQ4BandWindow::ClearLinksButton}) press(id, 1);
    // Copy raises no question, so the third box comes from Clear. Its yes changes nothing while
    // the link is closed.
    EXPECT_EQ(boxes.size(), 3u);
    EXPECT_FALSE(nextEvent());
}

// The HP word is 5, so the filter is on and its LED would be steadily lit without the bypass.
// Bypassed, it blinks together with the dot: both on at 400 ms and both off at 1000, with the dot
// back at 1200.
TEST_F(FourBandEqPageTest, TheBypassDotBlinksWhileBypassed) {
    page.SetState(Record(0, {{W::HpFreq, 5}}, true), 0);
    test::AdvanceTimers(time, 400);
    EXPECT_TRUE(page.IsDotShown());
    EXPECT_EQ(page.GetHpLedPicture(), res::IDB_EQ4_HP_LIT);
    test::AdvanceTimers(time, 600);
    EXPECT_FALSE(page.IsDotShown());
    EXPECT_EQ(page.GetHpLedPicture(), res::IDB_EQ4_HP_DARK);
    test::AdvanceTimers(time, 200);
    EXPECT_TRUE(page.IsDotShown());
}

// What a display's cells show, one character a cell.
std::string Shown(const CIsiLcdDisplay& display) {
    std::string text;
    for (const CIsiLcdDisplay::Cell& cell : display.Cells()) text += cell.ch;
    return text;
}

TEST_F(FourBandEqPageTest, TheDisplaysShowTheirWholeTextsInSquareDots) {
    using P = CLSEQ4BandWindow;
    // Channel 11, counted from 0, is shown as 12. Only the second mid gain and the high frequency
    // are at their top, so the other displays must show the neutral texts and the HP display OFF.
    page.SetState(Record(11, {{W::Mid2Gain, 255}, {W::HiFreq, 255}}), 0);
    const struct {
        int display;
        const char* shown;
    } cases[] = {{P::LoGainDisplay, "    0"},  {P::Mid2GainDisplay, "+18.0"}, {P::LoFreqDisplay, "  140"},
                 {P::Mid1FreqDisplay, "  560"}, {P::Mid2FreqDisplay, "3.90K"}, {P::HiFreqDisplay, "18.8K"},
                 {P::HpDisplay, "OFF"}};
    for (const auto& c : cases) {
        const CIsiLcdDisplay& display = page.GetDisplay(c.display);
        EXPECT_EQ(display.GetDisplayStyle(), CIsiLcdDisplay::DotSquare) << c.shown;
        EXPECT_EQ(display.FontWidth(), 5) << "the 5 x 7 font";
        // Reads the cells themselves, not the text handed to the display, so a text cut off or
        // shifted by the display would fail here. The leading spaces count as cells too.
        EXPECT_EQ(Shown(display), c.shown);
    }
    EXPECT_EQ(Shown(page.GetChannelDisplay()), "12");
}

}  // namespace

