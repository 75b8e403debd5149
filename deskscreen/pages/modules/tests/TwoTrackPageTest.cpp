// The 2-track mixer page on its own: both views, clicks on its labels, spin steps and the
// console's encoders, with DeskEngine's end of the console link listening.

#include <gtest/gtest.h>

#include <optional>

#include "deskscreen/pages/modules/LS2TMixerWindow.h"
#include "deskscreen/pages/tests/PageTest.h"
#include "framework/windows/tests/FrameworkTestSupport.h"

namespace {

using namespace korvane;
using namespace std::chrono_literals;
using Page = CLS2TMixerWindow;


// The page sits in a real main window and is driven through the messages its child controls would
// send, so its message map is tested along with its handlers. Tests that never call ShowExtended
// rely on the page starting in the extended view.
class TwoTrackPageTest : public test::PageTest {
protected:
    TwoTrackPageTest() {
        OpenMain(main);
        page.Create("", 0, CRect(0, 292, 640, 453), &main, Page::kPageId);
        page.Show(SW_SHOW);
    }
    // Imitates a static label reporting a click to its parent: the id and STN_CLICKED go in wParam
    // and the label's window handle in lParam.
    void Click(UINT id) {
        page.SendMessage(WM_COMMAND, MAKEWPARAM(id, STN_CLICKED), reinterpret_cast<LPARAM>(page.GetLabel(id)->m_hWnd));
    }
    // Sends the notification a spin control gives before it moves. iPos carries the present
    // position and iDelta the requested change, so working out the new level and keeping it in
    // range is left to the page.
    void Step(UINT id, int delta) {
        NMUPDOWN nm;
        nm.hdr.hwndFrom = page.GetSpin(id)->m_hWnd;
        nm.hdr.idFrom = id;
        nm.hdr.code = UDN_DELTAPOS;
        nm.iPos = page.GetSpin(id)->Position();
        nm.iDelta = delta;
        page.SendMessage(WM_NOTIFY, id, reinterpret_cast<LPARAM>(&nm));
    }
    // Delivers a switch record as if it had been received; this path itself puts nothing on the
    // link.
    void Switches(std::uint8_t first, std::uint8_t second) { page.SetSwitchRecord(TwoTrackSwitchMessage{first, second}); }

    CWnd main;
    Page page{sink};
};

// In the basic view Switch1 and Level1 act as a pair that chooses the bank. Bit 0x01 of the first
// switch byte is set for 5.1, so clicking Level1 has to clear it.
TEST_F(TwoTrackPageTest, TheBasicViewsBankButtonsSendOnlyAChange) {
    Switches(0x01, 0x00);  // 5.1, pre
    page.ShowExtended(false);
    EXPECT_EQ(page.LabelText(Page::Switch1), "5.1");
    EXPECT_EQ(page.GetLabel(Page::Switch1)->TextColour(), Page::kSelectedText);
    EXPECT_EQ(page.GetLabel(Page::Level1)->BkColour(), Page::kPlainBack);
    Click(Page::Switch1);
    EXPECT_TRUE(NothingSent()) << "5.1 already chosen";
    Click(Page::Level1);
    const auto sent = Next<TwoTrackSwitchMessage>();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->switches & 0x01, 0);
    EXPECT_EQ(page.GetLabel(Page::Level1)->TextColour(), Page::kSelectedText);
    // Post from pre, then nothing more for post again.
    Click(Page::Switch2);
    // Bit 0x02 is the post flag. It was clear in the record set at the start, so this click is a
    // real change and the next one is not.
    const auto post = Next<TwoTrackSwitchMessage>();
    ASSERT_TRUE(post);
    EXPECT_EQ(post->switches & 0x02, 0x02);
    Click(Page::Switch2);
    Click(Page::Switch3);  // the oscillator indication takes no click
    EXPECT_TRUE(NothingSent());
}

TEST_F(TwoTrackPageTest, TheBankDecidesWhatTheColumnsShowAndTheirRanges) {
    TwoTrackLevelMessage levels;
    // Levels are signed values carried in unsigned bytes, hence the casts. A step is a tenth on
    // the group bank: 10 reads +1.0 and -100 reads -10.0.
    levels.extra = static_cast<std::uint8_t>(-57);
    levels.groupLevels = {10, 20, 30, static_cast<std::uint8_t>(-100)};
    levels.surroundLevels = {static_cast<std::uint8_t>(-5), 0, 5, static_cast<std::uint8_t>(-20)};
    page.SetLevelRecord(levels);
    // 0x18 leaves bit 0x01 clear, which selects the GRP bank; the group switches start at 0x10. In
    // the second byte the 5.1 switches start at bit 0, so 0x0E sets the second to fourth.
    Switches(0x10 | 0x08, 0x0E);  // GRP: switch 1 on, extra on; 5.1: switches 2-4 on
    EXPECT_EQ(page.LabelText(Page::Switch1), "ON");
    EXPECT_EQ(page.LabelText(Page::Switch2), "OFF");
    EXPECT_EQ(page.LabelText(Page::Level1), "+1.0");
    EXPECT_EQ(page.LabelText(Page::Level4), "-10.0");
    EXPECT_EQ(page.LabelText(Page::ExtraSwitchLabel), "ON");
    EXPECT_EQ(page.LabelText(Page::ExtraLevelLabel), "\xE2\x88\x9E") << "the lowest extra level";
    EXPECT_TRUE(page.IsLabelShown(Page::ExtraLevelLabel));
    // Changing the bank sets only bit 0x01 of the first byte, 0x18 to 0x19. The same labels then
    // read from the other bank's switches and levels.
    page.SetGroupMode(1, 0);
    EXPECT_EQ(page.LabelText(Page::BankLabel), "5.1");
    EXPECT_EQ(page.LabelText(Page::Switch1), "OFF");
    EXPECT_EQ(page.LabelText(Page::Switch2), "ON");
    EXPECT_EQ(page.LabelText(Page::Level1), "-0.5");
    EXPECT_EQ(page.LabelText(Page::Level4), "-20") << "whole steps on the 5.1 bank's fourth level";
    EXPECT_FALSE(page.IsLabelShown(Page::ExtraSwitchLabel));
    int lower = 0, upper = 0;
    page.SpinRange(Page::Spin4, lower, upper);
    EXPECT_EQ(lower, -57);
    EXPECT_EQ(upper, 0);
    // A click toggles the 5.1 bank's own switch bit and sends the record.
    Click(Page::Switch1);
    const auto sent = Next<TwoTrackSwitchMessage>();
    ASSERT_TRUE(sent);
    // Toggling bit 0 turns 0x0E into 0x0F, while the first byte still holds the group switches,
    // the extra switch and the bank bit.
    EXPECT_EQ(sent->second, 0x0F);
    EXPECT_EQ(sent->switches, 0x19);
}

TEST_F(TwoTrackPageTest, SpinStepsAndRemoteStepsStayInRangeAndAlwaysSend) {
    Switches(0x00, 0x00);
    Step(Page::Spin2, 3);
    auto sent = Next<TwoTrackLevelMessage>();
    ASSERT_TRUE(sent);
    EXPECT_EQ(static_cast<std::int8_t>(sent->groupLevels[1]), 3);
    TwoTrackLevelMessage levels;
    levels.groupLevels[0] = static_cast<std::uint8_t>(-98);
    page.SetLevelRecord(levels);
    // Action 2 lowers the column's level by the given amount: -98 less 5 would be -103, so it is
    // held at -100.
    page.ApplyRemoteControl(0, 2, 5);
    sent = Next<TwoTrackLevelMessage>();
    ASSERT_TRUE(sent);
    EXPECT_EQ(static_cast<std::int8_t>(sent->groupLevels[0]), -100);
    page.ApplyRemoteControl(0, 2, 5);
    sent = Next<TwoTrackLevelMessage>();
    ASSERT_TRUE(sent) << "sent also when held at the minimum";
    EXPECT_EQ(static_cast<std::int8_t>(sent->groupLevels[0]), -100);
    // Action 1 toggles the column's switch. Column 3 of the group bank is 0x10 shifted left by
    // three, which is 0x80.
    page.ApplyRemoteControl(3, 1, 0);
    const auto switched = Next<TwoTrackSwitchMessage>();
    ASSERT_TRUE(switched);
    EXPECT_EQ(switched->switches, 0x80);
    // Columns past the fourth, unknown actions and the basic view change nothing.
    page.ApplyRemoteControl(4, 3, 1);
    page.ApplyRemoteControl(1, 9, 1);
    page.ShowExtended(false);
    // Column 0 takes steps in the extended view, as shown above, but the basic view must ignore
    // them.
    page.ApplyRemoteControl(0, 3, 5);
    page.ApplyRemoteControl(0, 1, 0);
    EXPECT_TRUE(NothingSent());
    // Checked besides the silent link, since a level could change without being sent.
    EXPECT_EQ(static_cast<std::int8_t>(page.GetLevelRecord().groupLevels[0]), -100);
}

// SetOscillator keeps the state without touching the label; the text is renewed when the basic
// view is shown again.
TEST_F(TwoTrackPageTest, TheOscillatorShowsTheNextTimeTheBasicViewIsChosen) {
    page.ShowExtended(false);
    EXPECT_EQ(page.LabelText(Page::Switch3), "OFF");
    page.SetOscillator(true);
    EXPECT_EQ(page.LabelText(Page::Switch3), "OFF") << "no redraw from the settings page";
    page.ShowExtended(true);
    page.ShowExtended(false);
    EXPECT_EQ(page.LabelText(Page::Switch3), "ON");
}

// SetPostPre returns 1 when it changes the state and 0 when the state already holds. It updates
// the label but leaves the link silent, unlike a click on the basic view's button.
TEST_F(TwoTrackPageTest, AReceivedSwitchRecordShowsPostOrPreAndSendsNothing) {
    Switches(0x00, 0x00);
    EXPECT_EQ(page.LabelText(Page::PostPreLabel), "PRE");
    Switches(0x02, 0x00);
    EXPECT_EQ(page.LabelText(Page::PostPreLabel), "POST");
    EXPECT_EQ(page.SetPostPre(1, 0), 0) << "already post";
    EXPECT_EQ(page.SetPostPre(0, 0), 1);
    EXPECT_EQ(page.LabelText(Page::PostPreLabel), "PRE");
    EXPECT_TRUE(NothingSent());
}

}  // namespace
