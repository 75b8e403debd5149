/*
 * Checks the message box, the message box with a tick, and the status dialog on one simulated
 * monitor. The boxes are either created modeless, to inspect their layout, or run modally with a
 * click queued in advance. Recorders stand for the main window and keep what the boxes post or
 * send to it. The status dialog tests share a fixture whose clock moves only on request, so that
 * dots, time-out and closing can be checked to the millisecond.
 */
#include <gtest/gtest.h>

#include <QTimer>

#include "WidgetTestSupport.h"
#include "deskscreen/res/DialogIds.h"
#include "deskscreen/widgets/KorvaneMessageBox.h"
#include "deskscreen/widgets/KorvaneMessageTickBox.h"
#include "deskscreen/widgets/StatusDlg.h"
#include "framework/windows/TimerQueue.h"
#include "framework/windows/Monitors.h"

using namespace korvane;
using namespace korvane::test;

namespace {

// The fixed 640 x 480 monitor gives the centring checks known numbers, and the dialog templates
// must be registered before a box is created. It is made first in each test so that it outlives
// the boxes, because its end removes the monitor setup again.
struct Screen {
    Screen() {
        CMonitors::Install(MonitorLayout::Single(640, 480));
        res::RegisterDeskScreenResources();
    }
    ~Screen() { CMonitors::Uninstall(); }
};

std::vector<int> VisibleButtonIds(CWnd& box) {
    std::vector<std::pair<int, int>> found;  // x, id
    for (CWnd* child = box.GetWindow(GW_CHILD); child != nullptr; child = child->GetWindow(GW_HWNDNEXT)) {
        auto* button = dynamic_cast<CStaticBitmapButton*>(child);
        // The close button is no part of the answer row, and a hidden button is one that this type
        // does not offer.
        if (button == nullptr || !(button->GetStyle() & WS_VISIBLE) || button->GetDlgCtrlID() == CKorvaneDialog::kCloseId)
            continue;
        CRect r;
        button->GetWindowRect(&r);
        found.emplace_back(r.left, button->GetDlgCtrlID());
    }
    // The child order need not match the screen, so sorting by the left edge gives the row as the
    // user sees it.
    std::sort(found.begin(), found.end());
    std::vector<int> ids;
    for (auto& f : found) ids.push_back(f.second);
    return ids;
}

}  // namespace

TEST(KorvaneMessageBoxTest, EachTypeOffersItsRowOfButtonsAndDefault) {
    Screen screen;
    struct Case {
        int type;
        std::vector<int> ids;
        int defaultId;
    };
    const Case cases[] = {
        {0, {IDOK}, IDOK},
        {1, {IDOK, IDCANCEL}, IDOK},
        {2, {IDABORT, IDRETRY, IDIGNORE}, IDABORT},
        {3, {IDYES, IDNO, IDCANCEL}, IDYES},
        {4, {IDYES, IDNO}, IDYES},
        {5, {IDRETRY, IDCANCEL}, IDRETRY},
        {7, {IDYES, CKorvaneMessageBox::kYesToAllId, IDNO, IDCANCEL}, IDYES},
        {6, {}, 0},
    };
    for (const Case& c : cases) {
        CKorvaneMessageBox box("Store saved", "Store", c.type);
        ASSERT_TRUE(box.Create(res::IDD_MESSAGE_BOX));
        EXPECT_EQ(VisibleButtonIds(box), c.ids) << c.type;
        EXPECT_EQ(box.DefaultButton(), c.defaultId) << c.type;
        CRect r;
        box.GetWindowRect(&r);
        EXPECT_EQ(r.Width(), 310);
        EXPECT_EQ(r.Height(), 86);
        // For a width of 310 this is 165, and the top is 197 for the height of 86.
        EXPECT_EQ(r.left, (640 - 310) / 2);
        EXPECT_EQ(r.top, (480 - 86) / 2);
        if (c.type != 1 && !c.ids.empty()) {
            CRect first;
            CWnd* firstButton = box.FirstButton();
            ASSERT_NE(firstButton, nullptr);
            EXPECT_EQ(firstButton->GetDlgCtrlID(), c.ids.front());
            firstButton->GetWindowRect(&first);
            box.ScreenToClient(&first);
            const int n = static_cast<int>(c.ids.size());
            // Buttons are 55 wide and start 60 apart, and the row as a whole is centred. Three
            // buttons take 175 and start at 67; four take 235 and start at 37; a single one starts
            // at 127, the half pixel being dropped.
            EXPECT_EQ(first.left, (310 - (55 + 60 * (n - 1))) / 2) << c.type;
            EXPECT_EQ(first.top, 62);
        }
    }
}

TEST(KorvaneMessageBoxTest, TheButtonPressedEndsTheBox) {
    Screen screen;
    struct Case {
        int type;
        int press;
    };
    // Type 6 has no row of buttons, so only the close button can end it, and its id is the result.
    const Case cases[] = {{4, IDNO}, {3, IDCANCEL}, {7, CKorvaneMessageBox::kYesToAllId}, {1, IDCANCEL},
                          {6, CKorvaneDialog::kCloseId}};
    for (const Case& c : cases) {
        CKorvaneMessageBox box("Replace the file?", "Copy", c.type);
        // The click is queued beforehand because `DoModal` does not return until the box ends; it
        // runs inside the box's own message loop.
        QTimer::singleShot(0, [&] { Click(*box.GetDlgItem(c.press), 5, 5); });
        EXPECT_EQ(box.DoModal(), c.press) << c.type;
    }
}

TEST(KorvaneMessageBoxTest, TabMovesTheDefaultAlongTheRowAndWraps) {
    Screen screen;
    CKorvaneMessageBox box("Really?", "Question", 3);
    ASSERT_TRUE(box.Create(res::IDD_MESSAGE_BOX));
    MSG tab{box.m_hWnd, WM_KEYDOWN, static_cast<WPARAM>(VK_TAB), 0, 0, {}};
    std::vector<int> defaults;
    // The default begins at Yes, so the first Tab gives No, the second Cancel, and the third wraps
    // to Yes.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(box.PreTranslateMessage(&tab));
        defaults.push_back(box.DefaultButton());
    }
    EXPECT_EQ(defaults, (std::vector<int>{IDNO, IDCANCEL, IDYES}));
}

TEST(KorvaneMessageTickBoxTest, DetailsListOneRowPerChannelAndTheFiveOtherStrips) {
    Screen screen;
    Recorder main;
    CKorvaneMessageTickBox box("Problems found", "Recall Failures:", 0, "Ignore for this session?", TRUE, &main);
    // The arrays have room for 64 channels and then the five other strips, at 64 to 68, whatever
    // number of channels is in use.
    std::array<BYTE, 69> responded{};
    std::array<BYTE, 69> hasData{};
    responded.fill(1);
    hasData.fill(1);
    hasData[1] = 0;      // Channel 02
    responded[2] = 0;    // Channel 03
    responded[66] = 0;   // 8T5/6 Rev 3
    hasData[68] = 0;     // Monitor
    // With three channels, rows 0 to 2 come from entries 0 to 2 and rows 3 to 7 from entries 64 to
    // 68. Entry 66 is thus row 5 and entry 68 row 7. A strip with nothing wrong keeps an empty
    // row, so the row numbers do not shift.
    box.SetDetails(responded.data(), 3, hasData.data());
    ASSERT_TRUE(box.Create(res::IDD_MESSAGE_TICK_BOX, &main));
    const std::vector<std::string> expected = {"", "Channel 02 has no recall data", "Channel 03 failed to respond",
                                               "", "", "8T5/6 Rev 3 failed to respond", "",
                                               "Monitor has no recall data"};
    ASSERT_EQ(box.List().GetCount(), 8);
    for (int i = 0; i < 8; ++i) {
        std::string row;
        box.List().GetText(i, row);
        EXPECT_EQ(row, expected[static_cast<std::size_t>(i)]) << i;
    }
    CRect r;
    box.GetWindowRect(&r);
    EXPECT_EQ(r.Width(), 250);
    EXPECT_EQ(r.Height(), 250);
    std::string question;
    box.GetDlgItemText(res::IDC_TICK_QUESTION, question);
    EXPECT_EQ(question, "Recall Failures:");
}

TEST(KorvaneMessageTickBoxTest, TicksArePostedAndYesIsSentToTheMainWindow) {
    Screen screen;
    Recorder main;
    CKorvaneMessageTickBox box("Snapshot Loaded Successfully", "", 4, "Remember for this session?", &main);
    box.SetNotifyMessage(0x711);
    box.SetAltNotifyMessage(0x710);
    ASSERT_TRUE(box.Create(res::IDD_MESSAGE_TICK_BOX, &main));
    box.ShowWindow(SW_SHOW);
    std::string question;
    box.GetDlgItemText(res::IDC_TICK_QUESTION, question);
    EXPECT_EQ(question, "Start Recall now?") << "without details the template's question stays";
    EXPECT_FALSE(box.List().IsWindowVisible());
    box.TickBox().SendMessage(BM_CLICK);
    box.TickBox().SendMessage(BM_CLICK);
    // Ticks are posted and wait in the queue, so they reach the recorder only when it is pumped.
    // The answer below is sent directly and needs no pump.
    Pump();
    const auto ticks = main.Of(0x711);
    ASSERT_EQ(ticks.size(), 2U);
    EXPECT_EQ(ticks[0].lp, 1);
    EXPECT_EQ(ticks[1].lp, 0);
    Click(*box.GetDlgItem(res::IDC_TICK_YES), 5, 5);
    const auto answers = main.Of(0x710);
    ASSERT_EQ(answers.size(), 1U);
    EXPECT_EQ(answers[0].lp, 1);
}

TEST(KorvaneMessageTickBoxTest, NoSendsZeroAndCancels) {
    Screen screen;
    Recorder main;
    CKorvaneMessageTickBox box("Snapshot Loaded Successfully", "", 4, "Remember for this session?", &main);
    box.SetAltNotifyMessage(0x710);
    QTimer::singleShot(0, [&] { Click(*box.GetDlgItem(res::IDC_TICK_NO), 5, 5); });
    EXPECT_EQ(box.DoModal(), IDCANCEL);
    // No reaches the main window as a message with 0, besides the modal result, so a listener must
    // tell it from the 1 of Yes by `lp`.
    ASSERT_EQ(main.Of(0x710).size(), 1U);
    EXPECT_EQ(main.Of(0x710)[0].lp, 0);
}

// A status dialog made hidden on its main dialog, with the suite's clock standing still.
class StatusDlgTest : public ::testing::Test {
protected:
    // A failed assertion in `SetUp` also keeps the test body from running on a dialog without a
    // window.
    void SetUp() override { ASSERT_TRUE(status.CreateHidden()); }

    // The order of these members counts: the monitor and resources come first, and the recorder
    // precedes the dialog that takes its address. They end in reverse, so the dialog goes before
    // everything it uses.
    Screen screen;
    testkit::ManualTime time{1000};
    Recorder main;
    CStatusDlg status{&main};
};

TEST_F(StatusDlgTest, DotsRunEveryQuarterSecondAndTheTimeOutOffersTheButtons) {
    EXPECT_FALSE(status.IsWindowVisible());
    status.SetMessage("Saving", "", 0);
    status.ShowStatus(SW_SHOW);
    EXPECT_FALSE(status.CloseButton().IsWindowVisible());
    EXPECT_FALSE(status.OkButton().IsWindowVisible());
    std::vector<std::size_t> dots;
    for (int i = 0; i < 6; ++i) {
        test::AdvanceTimers(time, 250);
        // The text beyond the message itself is the dots, so the difference in length counts them.
        dots.push_back(status.ShownText().size() - std::string("Saving").size());
    }
    // The counter is shared by every status dialog, so the row may start anywhere; it cycles 0-4.
    for (std::size_t i = 1; i < dots.size(); ++i) EXPECT_EQ(dots[i], (dots[i - 1] + 1) % 5);
    // The six steps above used 1500 ms, and this brings the total to exactly the 120 seconds of
    // the time-out.
    test::AdvanceTimers(time, 120000 - 1500);
    EXPECT_EQ(status.StatusText(), "Saving - Timeout!");
    EXPECT_TRUE(status.OkButton().IsWindowVisible());
    EXPECT_TRUE(status.CloseButton().IsWindowVisible());
    const std::string shown = status.ShownText();
    // This would be four steps of 250 ms in a cycle of five, so dots still running could not be
    // back at the same count.
    test::AdvanceTimers(time, 1000);
    EXPECT_EQ(status.ShownText(), shown) << "the dots stopped";
    EXPECT_TRUE(status.IsWindowVisible()) << "no close without a finish that asks for it";
}

// A load reported done hides the dialog while its status still runs: the dots rest meanwhile.
TEST_F(StatusDlgTest, TheDotsRestWhileTheDialogIsHiddenAndGoOnWhenItIsShownAgain) {
    status.SetMessage("Loading", "", 0);
    status.ShowStatus(SW_SHOW);
    test::AdvanceTimers(time, 250);
    status.ShowWindow(SW_HIDE);
    // The dots timer is removed when the window is hidden, not merely ignored.
    EXPECT_FALSE(CTimerQueue::IsSet(status.m_hWnd, CStatusDlg::kDotsTimer));
    const std::string hidden = status.ShownText();
    test::AdvanceTimers(time, 1000);
    EXPECT_EQ(status.ShownText(), hidden);
    status.ShowWindow(SW_SHOW);
    test::AdvanceTimers(time, 250);
    EXPECT_NE(status.ShownText(), hidden) << "the dots go on";
    // The time so far is 250 + 1000 + 250 = 1500 ms, so the hidden second counts toward the 120
    // seconds as well.
    test::AdvanceTimers(time, 120000 - 1500);
    EXPECT_EQ(status.StatusText(), "Loading - Timeout!") << "the time-out still counts from the show";
    // A status ended while hidden stays ended when the dialog is shown.
    status.ShowStatus(SW_SHOW);
    status.ShowWindow(SW_HIDE);
    status.ShowStatus(SW_HIDE);
    status.ShowWindow(SW_SHOW);
    // Showing the window restarts the dots only for a status that is still running.
    EXPECT_FALSE(CTimerQueue::IsSet(status.m_hWnd, CStatusDlg::kDotsTimer));
}

TEST_F(StatusDlgTest, FinishingAgainRestartsTheSevenSecondClose) {
    status.ShowStatus(SW_SHOW);
    // Closes asked for at 0, 3000 and 6000 ms would fall at 7000, 10000 and 13000 ms. The dialog
    // is still there at 12999, so each call has replaced the earlier wait, and one more
    // millisecond closes it.
    status.Finish(TRUE);
    test::AdvanceTimers(time, 3000);
    status.Finish(TRUE);
    test::AdvanceTimers(time, 3000);
    status.Finish(TRUE);
    test::AdvanceTimers(time, 6999);
    EXPECT_TRUE(status.IsWindowVisible());
    test::AdvanceTimers(time, 1);
    EXPECT_FALSE(status.IsWindowVisible());
    MSG escape{status.m_hWnd, WM_KEYDOWN, static_cast<WPARAM>(VK_ESCAPE), 0, 0, {}};
    // TRUE means the key has been dealt with here and goes no further, so no default handling can
    // turn it into a cancel.
    EXPECT_TRUE(status.PreTranslateMessage(&escape)) << "Escape never closes it";
}

TEST_F(StatusDlgTest, AnEmptyTextKeepsTheStatusAndOnlyChangesTheDots) {
    status.SetMessage("Loading", " store", 0);
    // The empty first text leaves both "Loading" and its ending " store" in place, although the
    // ending passed here is empty too; only the count of three dots is taken over.
    status.SetMessage("", "", 3);
    EXPECT_EQ(status.ShownText(), "Loading store...");
}
