#include <gtest/gtest.h>

#include <vector>

#include "FrameworkTestSupport.h"
#include "framework/windows/TimerQueue.h"
#include "framework/windows/Wnd.h"

using namespace korvane;
using korvane::test::ManualTime;

namespace {

class Ticker : public CWnd {
public:
    std::vector<UINT_PTR> ticks;
    UINT_PTR killOnTick = 0;
    UINT_PTR victim = 0;

    BOOL Make() { return CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 10, 10, nullptr, 0); }

protected:
    void OnTimer(UINT_PTR id) {
        ticks.push_back(id);
        if (id == killOnTick) KillTimer(victim);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Ticker, CWnd)
    ON_WM_TIMER()
END_MESSAGE_MAP()

}  // namespace

TEST(TimerTest, APeriodicTimerFiresOncePerPeriodAndOnceWhenLate) {
    ManualTime time;
    Ticker ticker;
    ASSERT_TRUE(ticker.Make());
    ASSERT_EQ(ticker.SetTimer(7, 250), 7u);
    struct Step {
        std::uint64_t advance;
        std::size_t ticksAfter;
    };
    const Step steps[] = {
        {249, 0},   // not yet due
        {1, 1},     // due at 250
        {250, 2},   // the next period
        {1000, 3},  // late by four periods: fires once
        {249, 3},   // and waits a full period from then
        {1, 4},
    };
    for (const auto& s : steps) {
        time.Advance(s.advance);
        EXPECT_EQ(ticker.ticks.size(), s.ticksAfter) << "after +" << s.advance;
    }
    for (UINT_PTR id : ticker.ticks) EXPECT_EQ(id, 7u);
}

TEST(TimerTest, KillingStopsATimerAndSettingItAgainRestartsItsPeriod) {
    ManualTime time;
    Ticker ticker;
    ASSERT_TRUE(ticker.Make());
    ticker.SetTimer(1, 100);
    time.Advance(60);
    ticker.SetTimer(1, 100);  // restart: due 100 ms from now, not 40
    time.Advance(60);
    EXPECT_TRUE(ticker.ticks.empty());
    time.Advance(40);
    EXPECT_EQ(ticker.ticks.size(), 1u);
    EXPECT_TRUE(ticker.KillTimer(1));
    EXPECT_FALSE(ticker.KillTimer(1));
    time.Advance(1000);
    EXPECT_EQ(ticker.ticks.size(), 1u);
}

TEST(TimerTest, DueTimersFireInOrderAndAKilledTimerDoesNotFire) {
    ManualTime time;
    Ticker ticker;
    ASSERT_TRUE(ticker.Make());
    ticker.SetTimer(3, 30);
    ticker.SetTimer(1, 10);
    ticker.SetTimer(2, 20);
    ticker.killOnTick = 1;
    ticker.victim = 3;
    time.Advance(30);
    EXPECT_EQ(ticker.ticks, (std::vector<UINT_PTR>{1, 2}));
}

TEST(TimerTest, ADestroyedWindowTakesItsTimersWithIt) {
    ManualTime time;
    HWND handle = nullptr;
    {
        Ticker ticker;
        ASSERT_TRUE(ticker.Make());
        handle = ticker.m_hWnd;
        ticker.SetTimer(9, 50);
        EXPECT_TRUE(CTimerQueue::IsSet(handle, 9));
    }
    EXPECT_FALSE(CTimerQueue::IsSet(handle, 9));
    EXPECT_EQ(CTimerQueue::Set(handle, 9, 50), 0u);
    EXPECT_EQ(time.Advance(100), 0);
}
