/*
 * Exercises CProgressWnd through its public calls: position and timer counting, the modal state
 * that disables other windows, cancelling, message pumping and the look used for the bridge popup.
 * The tests work on windows made with MakePopup, move time by hand through ManualTime, and deliver
 * posted messages with Pump or PeekAndPump. Cancelling hides the window at once, while a modal
 * window's close comes later as a posted message, so the order of cancel, pump and check matters.
 */
#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "common/gui/ProgressWnd.h"

#include <QColor>
#include <QImage>
#include <QWidget>

using namespace korvane;
using namespace korvane::test;

TEST(ProgressWndTest, WithoutAWindowNothingChanges) {
    // No window was created for this object, so the setters are ignored and the getters give their
    // defaults: the position stays 0 and the text stays "Progress" even after SetText.
    CProgressWnd progress;
    EXPECT_EQ(progress.SetPos(40), 0);
    EXPECT_EQ(progress.GetPos(), 0);
    progress.SetText("Installing");
    EXPECT_EQ(progress.Text(), "Progress");
    EXPECT_EQ(progress.StepTimer(), 0);
}

TEST(ProgressWndTest, TheTimerCountsTicksToItsTimeOut) {
    // The manual clock is in place before the timer starts, so the ticks come from AdvanceTimers
    // and not from real time.
    testkit::ManualTime time(1000);
    auto main = MakePopup(CRect(0, 0, 640, 480), true);
    CProgressWnd progress(main.get(), "Progress", TRUE);
    progress.SetRange(0, 20000, 1);
    progress.StartTimer(20000);
    // Each 100 ms tick adds 100 to the position: 199 ticks give 19900, one tick short of the 20000
    // time-out.
    for (int tick = 0; tick < 199; ++tick) test::AdvanceTimers(time, 100);
    EXPECT_FALSE(progress.m_bTimeout);
    // A step made by hand answers 0 here, and the position read next is still exactly what the 199
    // ticks gave.
    EXPECT_EQ(progress.StepTimer(), 0);
    EXPECT_EQ(progress.GetPos(), 19900);
    test::AdvanceTimers(time, 100);
    EXPECT_TRUE(progress.m_bTimeout) << "the 200th tick";
    EXPECT_EQ(progress.GetElapsedMs(), 20000);
    progress.OnCancel();
    EXPECT_TRUE(progress.m_bCancelled);
    EXPECT_EQ(progress.GetElapsedMs(), 0);
    EXPECT_FALSE(progress.IsWindowVisible());
}

TEST(ProgressWndTest, AModalWindowReEnablesExactlyWhatItDisabled) {
    auto main = MakePopup(CRect(0, 0, 640, 480), true);
    auto other = MakePopup(CRect(0, 0, 100, 100), true);
    {
        // The inner scope ends the modal state by destroying progress, with no cancel or close
        // before it.
        CProgressWnd progress(main.get(), "Progress");
        ASSERT_TRUE(progress.GoModal("Progress"));
        EXPECT_EQ(progress.DisabledAncestor(), main.get());
        EXPECT_FALSE(main->IsWindowEnabled());
        EXPECT_TRUE(progress.IsWindowEnabled());
        // Meanwhile others change; only the one it disabled comes back.
        other->EnableWindow(FALSE);
    }
    EXPECT_TRUE(main->IsWindowEnabled());
    EXPECT_FALSE(other->IsWindowEnabled());
}

TEST(ProgressWndTest, CancellingAModalWindowClosesItAndEnablesTheOwner) {
    auto main = MakePopup(CRect(0, 0, 640, 480), true);
    CProgressWnd progress(main.get(), "Progress");
    ASSERT_TRUE(progress.GoModal());
    progress.OnCancel();
    // The close is a posted message, so the queue has to be pumped before the handle is checked.
    Pump();
    EXPECT_EQ(progress.m_hWnd, nullptr) << "closed";
    EXPECT_TRUE(main->IsWindowEnabled());
}

TEST(ProgressWndTest, PumpingStopsOnceCancelled) {
    auto main = MakePopup(CRect(0, 0, 640, 480), true);
    struct Counter : CWnd {
        int seen = 0;
        LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
            if (msg == WM_USER + 5) ++seen;
            return CWnd::WindowProc(msg, wp, lp);
        }
    } counter;
    counter.CreateEx(0, AfxRegisterWndClass(0), "counter", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
    CProgressWnd progress(main.get(), "Progress");
    // The flag is set directly and not through OnCancel, so no close is posted and the effect on
    // pumping is seen alone.
    progress.m_bCancelled = true;
    counter.PostMessage(WM_USER + 5);
    progress.PeekAndPump();
    EXPECT_EQ(counter.seen, 0) << "nothing pumped once cancelled";
    progress.m_bCancelled = false;
    // The first call left the message in the queue, so the same single post is counted now.
    progress.PeekAndPump();
    EXPECT_EQ(counter.seen, 1);
}

TEST(ProgressWndTest, TheBridgesPopupHoldsTwoLinesOfTextAndHidesItsBarAndButton) {
    CProgressWnd progress(CProgressWnd::Look::Bridge);
    ASSERT_TRUE(progress.Create(nullptr, "PreampLink", TRUE));
    EXPECT_EQ(progress.GetOwnerWindow(), nullptr) << "no main window: no owner";
    EXPECT_TRUE(progress.IsWindowVisible());
    progress.SetText("Please Wait...\nStarting Q290 Remote Mic Control...");
    CRect window;
    progress.GetWindowRect(&window);
    EXPECT_EQ(window.left, 420);
    EXPECT_EQ(window.top, 403);
    CRect text;
    progress.TextControl().GetWindowRect(&text);
    // GetWindowRect answers in screen coordinates, while the margins are measured from the client
    // corner. A text 200 wide with 5 on either side makes the client 210 wide.
    progress.ScreenToClient(&text);
    CRect client;
    progress.GetClientRect(&client);
    EXPECT_EQ(text.left, 5);
    EXPECT_EQ(text.top, 5);
    EXPECT_EQ(client.Width(), text.Width() + 10);
    EXPECT_EQ(client.Height(), text.Height() + 10);
    EXPECT_EQ(text.Width(), 200);
    EXPECT_FALSE(progress.BarControl().IsWindowVisible());
    EXPECT_FALSE(progress.CancelControl().IsWindowVisible());
    // Both lines are inside the text area, and the popup's pixels are its dark blue and light text.
    const QImage picture = WidgetOf(progress)->grab().toImage();
    ASSERT_FALSE(picture.isNull());
    // This pixel lies in the 5 pixel margin at the lower left, outside the text control, so it
    // shows the plain background.
    EXPECT_EQ(picture.pixelColor(1, picture.height() - 2), QColor(24, 69, 108));
    int light = 0;
    // The background's lightness is (108 + 24) / 2 = 66, well below 150, so it adds nothing to the
    // count.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixelColor(x, y).lightness() > 150) ++light;
    EXPECT_GT(light, 20) << "the text shows";
}

TEST(ProgressWndTest, BeginModalDisablesTheTopOfTheEnabledChainUntilThePopupGoes) {
    auto main = MakePopup(CRect(0, 0, 640, 480), true);
    auto dialog = std::make_unique<CWnd>();
    ASSERT_TRUE(dialog->CreateEx(0, AfxRegisterWndClass(0), "dialog", WS_CHILD | WS_VISIBLE, 10, 10, 200, 100,
                                 main->GetSafeHwnd(), nullptr));
    {
        CProgressWnd progress(CProgressWnd::Look::Bridge);
        ASSERT_TRUE(progress.Create(dialog.get(), "PreampLink", TRUE));
        // The dialog is a child of main and both are enabled, so the walk from the parent passes
        // the dialog and ends at main.
        ASSERT_TRUE(progress.BeginModal("Progress", TRUE));
        EXPECT_TRUE(progress.IsModal());
        EXPECT_EQ(progress.DisabledAncestor(), main.get()) << "the walk goes up to the last enabled parent";
        EXPECT_FALSE(main->IsWindowEnabled());
        EXPECT_TRUE(progress.IsWindowEnabled());
        progress.OnCancel();
        EXPECT_TRUE(progress.m_bCancelled);
        EXPECT_FALSE(progress.IsWindowVisible());
    }
    // The popup object went before its posted close came: the chain is enabled again.
    EXPECT_TRUE(main->IsWindowEnabled());
    // The close posted by OnCancel is handled only now, for a popup that no longer exists, and
    // must leave main as it is.
    Pump();
    EXPECT_TRUE(main->IsWindowEnabled());
}

TEST(ProgressWndTest, BeginModalWithADisabledParentDisablesNothingElse) {
    auto main = MakePopup(CRect(0, 0, 640, 480), true);
    main->EnableWindow(FALSE);
    CProgressWnd progress(CProgressWnd::Look::Bridge);
    ASSERT_TRUE(progress.Create(main.get(), "PreampHuiLink", TRUE));
    ASSERT_TRUE(progress.BeginModal());
    // With a disabled parent there is no enabled ancestor to take, and the popup reports itself as
    // the window it stopped at.
    EXPECT_EQ(progress.DisabledAncestor(), &progress);
    EXPECT_TRUE(progress.IsWindowEnabled());
    progress.DestroyWindow();
    EXPECT_FALSE(main->IsWindowEnabled()) << "what it did not disable stays as it was";
}
