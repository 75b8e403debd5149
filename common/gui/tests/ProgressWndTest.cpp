#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "common/gui/ProgressWnd.h"

using namespace korvane;
using namespace korvane::test;

TEST(ProgressWndTest, WithoutAWindowNothingChanges) {
    CProgressWnd progress;
    EXPECT_EQ(progress.SetPos(40), 0);
    EXPECT_EQ(progress.GetPos(), 0);
    progress.SetText("Installing");
    EXPECT_EQ(progress.Text(), "Progress");
    EXPECT_EQ(progress.StepTimer(), 0);
}

TEST(ProgressWndTest, TheTimerCountsTicksToItsTimeOut) {
    testkit::ManualTime time(1000);
    auto main = MakePopup(CRect(0, 0, 640, 480), true);
    CProgressWnd progress(main.get(), "Progress", TRUE);
    progress.SetRange(0, 20000, 1);
    progress.StartTimer(20000);
    for (int tick = 0; tick < 199; ++tick) test::AdvanceTimers(time, 100);
    EXPECT_FALSE(progress.m_bTimeout);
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
    progress.m_bCancelled = TRUE;
    counter.PostMessage(WM_USER + 5);
    progress.PeekAndPump();
    EXPECT_EQ(counter.seen, 0) << "nothing pumped once cancelled";
    progress.m_bCancelled = FALSE;
    progress.PeekAndPump();
    EXPECT_EQ(counter.seen, 1);
}
