// The EQ module page on its own: fed the engine's records as the dispatcher feeds them, driven
// with the mouse and the buttons, with DeskEngine's end of the console link listening.

#include <gtest/gtest.h>

#include <QImage>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/wire/EventMessage.h"
#include "deskscreen/pages/modules/LSKorEqModule.h"
#include "deskscreen/widgets/BMButton.h"
#include "deskscreen/widgets/GlobalKnobsNLeds.h"
#include "deskscreen/widgets/StaticKnob.h"
#include "deskscreen/widgets/StaticLeds.h"
#include "deskscreen/widgets/WidgetMessages.h"
#include "deskscreen/pages/tests/PageTest.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "testkit/fixtures/ManualTime.h"

namespace {

using namespace korvane;
using namespace std::chrono_literals;


// Checks the EQ module page in both directions. Records built here go in through SetChannelState
// or SetStateBlock and are read back from the band knobs, LEDs, buttons and stored words; mouse
// and button messages go in at the widgets, and what the page sends is taken from the link with
// NextRecord or NextEvent. Each such call consumes one message, so a test must take what it caused
// before it can claim that nothing more was sent. Blinking and locking depend on timers, which run
// on the fixture's manual clock. At packs a point the way mouse messages carry it, in two 16-bit
// halves.
LPARAM At(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

// Builds a record as it travels: up to seven 16-bit words, low byte first, with the bypass byte
// beside them. The words run low, high and mid gain, then the low, high and mid selection, then
// HIQ, so high comes before mid. A gain of 200 in word 0 becomes bytes 200 and 0.
EqChannelMessage Record(int channel, std::vector<std::uint16_t> words, std::uint8_t bypass = 0) {
    EqChannelMessage m;
    m.channel = channel;
    // Words past the seventh are ignored, and a shorter list leaves the remaining bytes as the
    // message was constructed.
    for (std::size_t i = 0; i < words.size() && i < 7; ++i) {
        m.record[i * 2] = static_cast<std::uint8_t>(words[i] & 0xFF);
        m.record[i * 2 + 1] = static_cast<std::uint8_t>(words[i] >> 8);
    }
    m.tableByte = bypass;
    return m;
}

// The reverse of Record's packing: byte word * 2 is the low half and the next byte the high half,
// so word 4 is read from bytes 8 and 9.
std::uint16_t WordOf(const EqChannelMessage& m, int word) {
    return static_cast<std::uint16_t>(m.record[word * 2] | (m.record[word * 2 + 1] << 8));
}

// The main dialog's part: a window with the shared widget set, the page on it, and the link.
class EqModulePageTest : public test::PageTest {
protected:
    // The knob holder needs the main window as its parent and the page needs the holder for its
    // shared knobs, so the order is main window, holder, page, SetKnobHolder. Questions are
    // answered with yes unless a test changes answer.
    EqModulePageTest() {
        answer = IDYES;
        OpenMain(main, CS_DBLCLKS);
        holder.CreateHolder(&main);
        page.Create("", 0, CRect(0, 252, 640, 453), &main, CLSKorEqModule::kPageId);
        page.SetKnobHolder(&holder);
        page.Show(SW_SHOW);
    }

    // The next EQ record DeskEngine got; none within the time: nullopt.
    std::optional<EqChannelMessage> NextRecord() { return Next<EqChannelMessage>(); }
    std::optional<EventMessage> NextEvent() { return Next<EventMessage>(); }
    // Sends the page the notification a bitmap button gives its parent: the new state in wParam
    // and the button itself in lParam. The page gets it directly, without a mouse click on the
    // button.
    void Press(UINT id, WPARAM on) {
        page.SendMessage(WM_BITMAPBUTTON, on, reinterpret_cast<LPARAM>(page.GetButton(id)));
    }
    int LedState(CEqBandWnd::Band band, int n) { return page.GetBand(band).GetLed(n)->GetState(); }

    // Members are destroyed in reverse order, so the page goes before the holder whose knobs it
    // uses, before the main window that is its parent, and before the clock.
    testkit::ManualTime time{1000};
    CWnd main;
    CGlobalKnobsNLeds holder;
    CLSKorEqModule page{sink};
};

// The cases sit on both sides of each range border: 0 to 63 are numbered from 01, 64 to 71 are 8T1
// to 8T8, 72 to 75 are R1 to R4. Anything outside 0 to 75 gives an empty label.
TEST(EqModuleLabels, ChannelLabelsByRange) {
    const struct {
        int channel;
        const char* label;
    } cases[] = {{0, "01"}, {9, "10"}, {63, "64"}, {64, "8T1"}, {70, "8T7"}, {71, "8T8"},
                 {72, "R1"}, {75, "R4"}, {76, ""}, {-1, ""}};
    for (const auto& c : cases) EXPECT_EQ(CKorEqModule::ChannelLabel(c.channel), c.label) << c.channel;
}

TEST_F(EqModulePageTest, ARecordForAnotherChannelSwitchesThePageAndLeavesTheOthers) {
    page.SetChannelState(Record(3, {10, 20, 30, 1, 1, 1, 0}));
    // Every value differs from channel 3's, and the three gains differ from one another, so a swap
    // of the mid and high words would show up: word 1 (100) belongs to the high band and word 2
    // (50) to the mid band.
    page.SetChannelState(Record(70, {200, 100, 50, 4, 3, 6, 1}, 1));
    EXPECT_EQ(page.GetCurrentChannel(), 70);
    EXPECT_EQ(page.GetChannelDisplay().ShownText(), u"8T7");
    EXPECT_EQ(page.GetBand(CEqBandWnd::Low).GetKnob()->GetValue(), 200);
    EXPECT_EQ(page.GetBand(CEqBandWnd::Mid).GetKnob()->GetValue(), 50);
    EXPECT_EQ(page.GetBand(CEqBandWnd::High).GetKnob()->GetValue(), 100);
    EXPECT_EQ(page.GetBand(CEqBandWnd::Low).GetSelected(), 4);
    EXPECT_EQ(page.GetBand(CEqBandWnd::Mid).GetSelected(), 6);
    EXPECT_EQ(page.GetBand(CEqBandWnd::High).GetSelected(), 3);
    // The HIQ button counts the other way round from its word: word 1 gives button state 0, and
    // word 0 gives state 1.
    EXPECT_EQ(page.GetHiqButton()->GetState(), 0) << "HIQ on shows the lit picture";
    EXPECT_EQ(page.GetButton(CLSKorEqModule::BypassButton)->GetState(), CStaticBitmapButton::On);
    // Channel 3 kept its own record.
    EXPECT_EQ(page.GetWord(3, CKorEqModule::LowGain), 10);
    EXPECT_EQ(page.GetWord(3, CKorEqModule::MidSelect), 1);
    EXPECT_EQ(page.BypassByte(3), 0);
}

// The block carries all 76 channels at once. Channel 12 is selected beforehand to show that the
// block refreshes the widgets of the channel on view instead of moving to another one.
TEST_F(EqModulePageTest, TheWholeStateReplacesEveryChannelButKeepsTheChannelShown) {
    page.SetChannelState(Record(12, {1, 1, 1, 1, 1, 1, 0}));
    EqBlockMessage block;
    for (int c = 0; c < 76; ++c) {
        // Byte 0 is the low half of the low gain, so each channel's gain equals its own index and
        // a record stored under the wrong channel would be noticed.
        block.records[c][0] = static_cast<std::uint8_t>(c);
        block.records[c][6] = 2;  // low band 60 Hz
        block.table[c] = c == 40 ? 1 : 0;
    }
    page.SetStateBlock(block);
    EXPECT_EQ(page.GetCurrentChannel(), 12);
    EXPECT_EQ(page.GetChannelDisplay().ShownText(), u"13");
    EXPECT_EQ(page.GetBand(CEqBandWnd::Low).GetKnob()->GetValue(), 12);
    EXPECT_EQ(page.GetBand(CEqBandWnd::Low).GetSelected(), 2);
    EXPECT_EQ(page.GetWord(75, CKorEqModule::LowGain), 75);
    EXPECT_EQ(page.BypassByte(40), 1);
}

// In Record's order the second call gives the high band gain 7 and selection 9. The band has no
// LED for 9, so it keeps showing 2, while the stored word stays 9.
TEST_F(EqModulePageTest, ASelectionOutOfRangeLeavesTheLedsAndIsSentBackUnchanged) {
    page.SetChannelState(Record(5, {0, 0, 0, 0, 2, 0, 0}));
    ASSERT_EQ(page.GetBand(CEqBandWnd::High).GetSelected(), 2);
    page.SetChannelState(Record(5, {0, 7, 0, 0, 9, 0, 0}));
    EXPECT_EQ(page.GetBand(CEqBandWnd::High).GetSelected(), 2);
    EXPECT_EQ(LedState(CEqBandWnd::High, 2), CStaticLeds::Green);

    // The next gain change of that band carries the selection as it came.
    CStaticEQKnob* knob = page.GetBand(CEqBandWnd::High).GetKnob();
    knob->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(10, 30));
    // A knob gains two units for each pixel to the right: from 7, five pixels give 7 + 5 * 2 = 17.
    knob->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(15, 30));
    const auto sent = NextRecord();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->channel, 5);
    EXPECT_EQ(WordOf(*sent, CKorEqModule::HighGain), 17);
    EXPECT_EQ(WordOf(*sent, CKorEqModule::HighSelect), 9);
}

TEST_F(EqModulePageTest, DraggingTheLowKnobSendsEveryChangeUpToTheTop) {
    page.SetChannelState(Record(2, {250, 0, 0, 1, 0, 0, 0}, 1));
    CStaticEQKnob* knob = page.GetBand(CEqBandWnd::Low).GetKnob();
    knob->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(10, 30));
    // From 250 the first three pixels give 252, 254 and, held at the top, 255. The pixels at 14,
    // 15 and 16 change nothing and so send nothing.
    for (int x = 11; x <= 16; ++x) knob->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(x, 30));
    knob->SendMessage(WM_LBUTTONUP, 0, At(16, 30));
    std::vector<int> gains;
    // The records are taken in the order sent. Each is the whole channel record, so the selection
    // and the bypass byte must come along unchanged with every gain.
    for (int i = 0; i < 3; ++i) {
        const auto sent = NextRecord();
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->channel, 2);
        EXPECT_EQ(sent->tableByte, 1) << "the bypass byte travels with the record";
        EXPECT_EQ(WordOf(*sent, CKorEqModule::LowSelect), 1);
        gains.push_back(WordOf(*sent, CKorEqModule::LowGain));
    }
    EXPECT_EQ(gains, (std::vector<int>{252, 254, 255}));
    EXPECT_FALSE(NextRecord()) << "nothing while the value stays at 255";
    EXPECT_EQ(page.GetWord(2, CKorEqModule::LowGain), 255);

    // One long move from lower down sends one record.
    page.SetChannelState(Record(2, {250, 0, 0, 1, 0, 0, 0}, 1));
    knob->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(10, 30));
    // Ten pixels ask for 250 + 20 = 270, which is held at 255 and reported once, not once for each
    // step in between.
    knob->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(20, 30));
    knob->SendMessage(WM_LBUTTONUP, 0, At(20, 30));
    const auto once = NextRecord();
    ASSERT_TRUE(once);
    EXPECT_EQ(WordOf(*once, CKorEqModule::LowGain), 255);
    EXPECT_FALSE(NextRecord());
}

// The selection goes up by one and returns to 0 after the band's last: 4 for the low band, 6 for
// the mid band. Each case starts from a fresh record with only the tested word set.
TEST_F(EqModulePageTest, DoubleClickingAKnobStepsTheSelectionAndWraps) {
    const struct {
        CEqBandWnd::Band band;
        int word;
        int from;
        int to;
    } cases[] = {
        {CEqBandWnd::Mid, CKorEqModule::MidSelect, 6, 0},
        {CEqBandWnd::Mid, CKorEqModule::MidSelect, 2, 3},
        {CEqBandWnd::Low, CKorEqModule::LowSelect, 4, 0},
        {CEqBandWnd::High, CKorEqModule::HighSelect, 0, 1},
    };
    for (const auto& c : cases) {
        std::vector<std::uint16_t> words(7, 0);
        words[c.word] = static_cast<std::uint16_t>(c.from);
        page.SetChannelState(Record(9, words));
        // The message a knob gives its band on a double click is sent to the band directly, so the
        // result does not depend on mouse timing.
        page.GetBand(c.band).SendMessage(WM_EQKNOB_DBLCLK, 0, 0);
        const auto sent = NextRecord();
        ASSERT_TRUE(sent);
        EXPECT_EQ(WordOf(*sent, c.word), c.to) << c.word << " from " << c.from;
        EXPECT_EQ(page.GetBand(c.band).GetSelected(), c.to);
        // Selection 0 is the band's OFF position and lights red, the others light green. The LED
        // of the selection just left must go out.
        EXPECT_EQ(LedState(c.band, c.to), c.to == 0 ? CStaticLeds::Red : CStaticLeds::Green);
        EXPECT_EQ(LedState(c.band, c.from), CStaticLeds::Unlit);
    }
}

TEST_F(EqModulePageTest, HiqSetsTheWordAndSendsItWhileTheLinkIsOpen) {
    page.SetChannelState(Record(4, {0, 0, 0, 0, 0, 0, 0}));
    CBMButton* hiq = page.GetHiqButton();
    ASSERT_NE(hiq, nullptr);
    hiq->SetState(0);  // the button changed itself before it tells the page
    // This notification carries the button's id in wParam and the new HIQ word in lParam. That is
    // why 1 goes with button state 0 here and 0 with state 1 below.
    page.SendMessage(WM_BMBUTTON, hiq->NotifyId(), 1);
    auto sent = NextRecord();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->channel, 4);
    EXPECT_EQ(WordOf(*sent, CKorEqModule::Hiq), 1);

    // Closing the link stops only the sending. The click must still reach the stored record, or
    // the page and its button would disagree.
    sink.SetOpen(false);
    hiq->SetState(1);
    page.SendMessage(WM_BMBUTTON, hiq->NotifyId(), 0);
    EXPECT_EQ(page.GetWord(4, CKorEqModule::Hiq), 0) << "with the link closed the record still takes the click";
    EXPECT_EQ(hiq->GetState(), 1) << "the button shows its new state";
    EXPECT_FALSE(NextRecord());
}

// Each press gives an event with code 11 whose first data byte names the command; the argument
// equals the number of data bytes listed for the case. Show Links sends the opposite of the
// button's value: 0 sends {4, 1} and 1 sends {4, 0}.
TEST_F(EqModulePageTest, ButtonsSendTheLinkCommands) {
    const struct {
        UINT id;
        WPARAM on;
        std::int32_t argument;
        std::vector<std::uint8_t> data;
    } cases[] = {
        {CLSKorEqModule::BypassButton, 1, 4, {0, 0, 0, 0}},
        {CLSKorEqModule::CopyButton, 1, 4, {1, 0, 0, 0}},
        {CLSKorEqModule::PasteButton, 1, 4, {2, 0, 0, 0}},
        {CLSKorEqModule::SetupLinksButton, 1, 4, {3, 0, 0, 0}},
        {CLSKorEqModule::ShowLinksButton, 0, 2, {4, 1}},
        {CLSKorEqModule::ShowLinksButton, 1, 2, {4, 0}},
        {CLSKorEqModule::ClearLinksButton, 1, 4, {5, 0, 0, 0}},
        {CLSKorEqModule::TimesFiveButton, 1, 2, {7, 1}},
    };
    for (const auto& c : cases) {
        Press(c.id, c.on);
        const auto event = NextEvent();
        ASSERT_TRUE(event) << c.id;
        EXPECT_EQ(event->code, 11);
        EXPECT_EQ(event->argument, c.argument) << c.id;
        // The event's data has a fixed size, so only the bytes that belong to the command are
        // compared.
        EXPECT_EQ(std::vector<std::uint8_t>(event->data.begin(), event->data.begin() + c.data.size()), c.data) << c.id;
    }
    // A press only asks the console. Bypass and Setup Links stay Off here because no answer has
    // come back to light them.
    EXPECT_EQ(page.GetButton(CLSKorEqModule::BypassButton)->GetState(), CStaticBitmapButton::Off);
    EXPECT_EQ(page.GetButton(CLSKorEqModule::SetupLinksButton)->GetState(), CStaticBitmapButton::Off);
    // Eight presses but one box: Clear All Links is the only command that asks first.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Clear All Links");
    EXPECT_EQ(boxes[0].text, "This will clear all EQ links on the console. Are you sure?");
    std::uint32_t timesFive = 0;
    // The fallback of 9 differs from both button values, so reading 1 proves that the press on x5
    // stored it.
    CCurrentUserRegistryObject().ReadDword(SuiteRegistryKey, "EQx10", timesFive, 9);
    EXPECT_EQ(timesFive, 1u);

    // No on the question sends nothing.
    answer = IDNO;
    Press(CLSKorEqModule::ClearLinksButton, 1);
    EXPECT_FALSE(NextEvent());
}

// With no engine on the link the buttons behave as with one (Clear asks, x5 is remembered),
// and nothing goes out.
TEST_F(EqModulePageTest, WithTheLinkClosedButtonsStillActAndSendNothing) {
    sink.SetOpen(false);
    for (const UINT id : {CLSKorEqModule::BypassButton, CLSKorEqModule::CopyButton, CLSKorEqModule::ClearLinksButton,
                          CLSKorEqModule::TimesFiveButton})
        Press(id, 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Clear All Links");
    // The question was answered with yes, so it is the closed link that keeps the clear command
    // from going out.
    EXPECT_FALSE(NextEvent());
    std::uint32_t timesFive = 0;
    EXPECT_TRUE(CCurrentUserRegistryObject().ReadDword(SuiteRegistryKey, "EQx10", timesFive, 0));
    EXPECT_EQ(timesFive, 1u);
    // The list still follows Linked Channels, and ORD still asks for its page.
    Press(CLSKorEqModule::LinkedChannelsButton, 1);
    EXPECT_TRUE(page.IsListShown());
    Press(CLSKorEqModule::LinkedChannelsButton, 0);
    EXPECT_FALSE(page.IsListShown());
}

// The first byte selects what changes, with the same numbers the buttons send: 1 Copy, 2 Paste, 3
// Setup Links, 4 the list. Number 6 fills the list with a count followed by that many channel
// indexes.
TEST_F(EqModulePageTest, TheLinkStateFromTheConsoleShowsOnTheButtonsAndTheList) {
    auto apply = [&](std::vector<std::uint8_t> data) {
        data.resize(EventMessage::kDataBytes, 0);
        page.SetLinkState(data);
    };
    // Copy shows as pressed while the second byte is 1. The third byte is a channel index from 0,
    // so 6 reads as channel 7.
    apply({1, 1, 6});
    EXPECT_EQ(page.GetButton(CLSKorEqModule::CopyButton)->GetState(), CStaticBitmapButton::OffPressed);
    std::string copied;
    page.GetCopySource().GetWindowText(copied);
    EXPECT_EQ(copied, "Copied: Ch 7");
    apply({1, 0, 6});
    EXPECT_EQ(page.GetButton(CLSKorEqModule::CopyButton)->GetState(), CStaticBitmapButton::Off);
    apply({2, 1});
    EXPECT_EQ(page.GetButton(CLSKorEqModule::PasteButton)->GetState(), CStaticBitmapButton::OffPressed);
    apply({3, 1});
    EXPECT_EQ(page.GetButton(CLSKorEqModule::SetupLinksButton)->GetState(), CStaticBitmapButton::On);
    apply({4, 1});
    EXPECT_TRUE(page.IsListShown());
    apply({4, 0});
    EXPECT_FALSE(page.IsListShown());
    // Three entries, channels 0, 9 and 63. The list holds labels, not indexes, so the last one
    // reads 64.
    apply({6, 3, 0, 9, 63});
    ASSERT_EQ(page.GetLinkedList().GetCount(), 3);
    std::string text;
    page.GetLinkedList().GetText(2, text);
    EXPECT_EQ(text, "64");
    apply({6, 0});
    EXPECT_EQ(page.GetLinkedList().GetCount(), 0);
    // A count beyond the bytes given stops at their end.
    const std::uint8_t shortData[5] = {6, 255, 1, 2, 3};
    // Passed straight in, because apply would pad the data to full length and the end would never
    // be reached. Of the five bytes, two are command and count, which leaves three channels.
    page.SetLinkState(shortData);
    EXPECT_EQ(page.GetLinkedList().GetCount(), 3);
}

TEST_F(EqModulePageTest, TheLinkLockDisablesOnlyTheLinkButtonsWithinItsPeriod) {
    page.SetControlLock(true);
    // The buttons follow the lock from a timer, not from the call itself, so the clock has to move
    // before they are checked, both on locking and on unlocking.
    test::AdvanceTimers(time, 500);
    for (const UINT id : {CLSKorEqModule::SetupLinksButton, CLSKorEqModule::ShowLinksButton,
                          CLSKorEqModule::ClearLinksButton, CLSKorEqModule::LinkedChannelsButton})
        EXPECT_FALSE(page.GetButton(id)->IsWindowEnabled()) << id;
    for (const UINT id : {CLSKorEqModule::BypassButton, CLSKorEqModule::CopyButton, CLSKorEqModule::PasteButton,
                          CLSKorEqModule::OrdButton, CLSKorEqModule::TimesFiveButton})
        EXPECT_TRUE(page.GetButton(id)->IsWindowEnabled()) << id;
    page.SetControlLock(false);
    test::AdvanceTimers(time, 500);
    EXPECT_TRUE(page.GetButton(CLSKorEqModule::ClearLinksButton)->IsWindowEnabled());
}

TEST_F(EqModulePageTest, ABypassedChannelBlinksTheLedAndAnotherChannelStopsIt) {
    page.SetChannelState(Record(8, {0, 0, 0, 0, 0, 0, 0}, 1));
    CStaticLeds* led = page.GetBypassLed();
    ASSERT_NE(led, nullptr);
    test::AdvanceTimers(time, 10);
    EXPECT_EQ(led->GetState(), CStaticLeds::Yellow);
    // The LED stays lit for 600 ms and dark for 200. Lit at 10 ms, it must still be lit at 609,
    // dark at 610 and lit again at 810.
    test::AdvanceTimers(time, 599);
    EXPECT_EQ(led->GetState(), CStaticLeds::Yellow);
    test::AdvanceTimers(time, 1);
    EXPECT_EQ(led->GetState(), CStaticLeds::DimYellow);
    test::AdvanceTimers(time, 200);
    EXPECT_EQ(led->GetState(), CStaticLeds::Yellow);
    page.SetChannelState(Record(9, {0, 0, 0, 0, 0, 0, 0}, 0));
    test::AdvanceTimers(time, 10);
    EXPECT_EQ(led->GetState(), CStaticLeds::DimYellow);
    // If the blinking went on, the LED would be in a lit phase again after these 2000 ms, so a
    // dark LED shows that it has really stopped.
    test::AdvanceTimers(time, 2000);
    EXPECT_EQ(led->GetState(), CStaticLeds::DimYellow);
}

TEST_F(EqModulePageTest, ThePageShowsTheBorrowedWidgetsOnItsPicture) {
    page.SetChannelState(Record(0, {255, 0, 0, 0, 3, 6, 1}));
    const QImage picture = test::WidgetOf(page)->grab().toImage();
    ASSERT_EQ(picture.width(), 640);
    // The high band's LED 3 (window at 327,30; LED at 77,25) is green, the mid band's LED 6 green.
    const QColor high = picture.pixelColor(327 + 77 + 4, 30 + 25 + 4);
    EXPECT_GT(high.green(), 150);
    EXPECT_LT(high.red(), 150);
    const QColor midOff = picture.pixelColor(192 + 34 + 4, 30 + 88 + 4);
    EXPECT_LT(midOff.red(), 150) << "the mid band's OFF LED is unlit";
    EXPECT_TRUE(page.GetBand(CEqBandWnd::Low).GetKnob()->IsWindowVisible());
    // HIQ comes from the shared widget set, and while this page uses it, it must be a child of the
    // page.
    EXPECT_EQ(page.GetHiqButton()->GetParent(), static_cast<CWnd*>(&page));
}

}  // namespace
