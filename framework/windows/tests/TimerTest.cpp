/*
 * Checks the timers that windows set: when they fire, in what order, how late ones go on, and when
 * the event loop wakes for them. Ticker sets timers through CWnd and records the ids that arrive
 * in OnTimer, while the tests read due and wake-up times from CTimerQueue, which windows share.
 * Except in the last test, a ManualTime starting at 1000 replaces the clock and moves only when
 * the test advances it, so the tables hold exact milliseconds. It is made before the timers, whose
 * due times count from it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "FrameworkTestSupport.h"
#include "framework/windows/TimerQueue.h"
#include "framework/windows/Wnd.h"

using namespace korvane;
using korvane::test::AdvanceTimers;
using korvane::test::PumpUntil;
using ManualTime = korvane::testkit::ManualTime;

namespace {

class Ticker : public CWnd {
public:
    std::vector<UINT_PTR> ticks;
    // An id of 0 in killOnTick or onTick means no action; the tests set no timer with that id.
    UINT_PTR killOnTick = 0;
    UINT_PTR victim = 0;
    // On the first tick of onTick, sets timer setId to setMs.
    UINT_PTR onTick = 0;
    UINT_PTR setId = 0;
    UINT setMs = 0;

    BOOL Make() { return CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 10, 10, nullptr, 0); }

protected:
    void OnTimer(UINT_PTR id) {
        ticks.push_back(id);
        if (id == killOnTick) KillTimer(victim);
        if (id == onTick) {
            // Cleared first, so that the first tick alone sets the timer and the period set there
            // then runs undisturbed.
            onTick = 0;
            SetTimer(setId, setMs);
        }
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Ticker, CWnd)
    ON_WM_TIMER()
END_MESSAGE_MAP()

}  // namespace

TEST(TimerTest, APeriodicTimerFiresOncePerPeriodAndOnceWhenLate) {
    ManualTime time(1000);
    Ticker ticker;
    ASSERT_TRUE(ticker.Make());
    ASSERT_EQ(ticker.SetTimer(7, 250), 7u);
    struct Step {
        std::uint64_t advance;
        std::size_t ticksAfter;
    };
    // Set at 1000, the timer is due at 1250 and then at 1500. The fourth step jumps to 2500, past
    // 1750, and gives one tick; the next is due a full period later, so 2749 is too early and 2750
    // fires.
    const Step steps[] = {
        {249, 0},   // not yet due
        {1, 1},     // due at 250
        {250, 2},   // the next period
        {1000, 3},  // late by four periods: fires once
        {249, 3},   // and waits a full period from then
        {1, 4},
    };
    for (const auto& s : steps) {
        AdvanceTimers(time, s.advance);
        EXPECT_EQ(ticker.ticks.size(), s.ticksAfter) << "after +" << s.advance;
    }
    for (UINT_PTR id : ticker.ticks) EXPECT_EQ(id, 7u);
}

TEST(TimerTest, KillingStopsATimerAndSettingItAgainRestartsItsPeriod) {
    ManualTime time(1000);
    Ticker ticker;
    ASSERT_TRUE(ticker.Make());
    ticker.SetTimer(1, 100);
    AdvanceTimers(time, 60);
    ticker.SetTimer(1, 100);  // restart: due 100 ms from now, not 40
    // Now 1120: the first due time, 1100, has passed without a tick. The next step reaches 1160,
    // the restarted one.
    AdvanceTimers(time, 60);
    EXPECT_TRUE(ticker.ticks.empty());
    AdvanceTimers(time, 40);
    EXPECT_EQ(ticker.ticks.size(), 1u);
    EXPECT_TRUE(ticker.KillTimer(1));
    // KillTimer answers whether there was a timer to kill, so a second call for the same id is
    // false.
    EXPECT_FALSE(ticker.KillTimer(1));
    AdvanceTimers(time, 1000);
    EXPECT_EQ(ticker.ticks.size(), 1u);
}

TEST(TimerTest, DueTimersFireInOrderAndAKilledTimerDoesNotFire) {
    ManualTime time(1000);
    Ticker ticker;
    ASSERT_TRUE(ticker.Make());
    ticker.SetTimer(3, 30);
    ticker.SetTimer(1, 10);
    ticker.SetTimer(2, 20);
    ticker.killOnTick = 1;
    ticker.victim = 3;
    // One step to 1030 makes the three timers due together. They fire by due time and not in the
    // order they were set: timer 1 (1010) kills timer 3 (1030) before its turn, then timer 2
    // (1020) fires. A queue that delivered a list gathered beforehand would still bring 3.
    AdvanceTimers(time, 30);
    EXPECT_EQ(ticker.ticks, (std::vector<UINT_PTR>{1, 2}));
}

TEST(TimerTest, ADestroyedWindowTakesItsTimersWithIt) {
    ManualTime time(1000);
    HWND handle = nullptr;
    {
        Ticker ticker;
        ASSERT_TRUE(ticker.Make());
        handle = ticker.m_hWnd;
        ticker.SetTimer(9, 50);
        EXPECT_TRUE(CTimerQueue::IsSet(handle, 9));
    }
    EXPECT_FALSE(CTimerQueue::IsSet(handle, 9));
    // A destroyed window's handle gets no timer: Set answers 0. AdvanceTimers answers the number
    // of ticks run, here none.
    EXPECT_EQ(CTimerQueue::Set(handle, 9, 50), 0u);
    EXPECT_EQ(AdvanceTimers(time, 100), 0);
}

TEST(TimerTest, ATimerSetOrRestartedByAHandlerFiresFromItsNewTimeOnly) {
    struct Case {
        const char* what;
        UINT_PTR setId;  // set by timer 1's first tick, at 1010
        UINT setMs;
        std::vector<UINT_PTR> by1025;  // the ticks up to 1025 (timers due together: by id)
        std::vector<UINT_PTR> by1040;
    };
    // Timer 1 has a period of 10 and timer 2 of 15. In the first case timer 1 moves to 1035, while
    // timer 2 ticks at 1015 and 1030. In the second, timer 2 moves from 1015 to 1030 and ticks
    // there after timer 1. In the third, timer 5 joins timer 1 at 1020, 1030 and 1040.
    const Case cases[] = {
        {"timer 1 restarts itself longer", 1, 25, {1, 2}, {1, 2, 2, 1}},
        {"timer 2 restarted before its tick", 2, 20, {1, 1}, {1, 1, 1, 2, 1}},
        {"a new timer with the shortest period", 5, 10, {1, 2, 1, 5}, {1, 2, 1, 5, 1, 2, 5, 1, 5}},
    };
    for (const Case& c : cases) {
        ManualTime time(1000);
        Ticker ticker;
        ASSERT_TRUE(ticker.Make());
        ticker.SetTimer(1, 10);
        ticker.SetTimer(2, 15);
        ticker.onTick = 1;
        ticker.setId = c.setId;
        ticker.setMs = c.setMs;
        AdvanceTimers(time, 10);  // 1010: timer 1 ticks and sets the timer
        // Steps of 5 ms land on the due times of the three cases, so no tick is late and the order
        // comes from due times and ids alone.
        for (int ms = 0; ms < 15; ms += 5) AdvanceTimers(time, 5);
        EXPECT_EQ(ticker.ticks, c.by1025) << c.what;
        for (int ms = 0; ms < 15; ms += 5) AdvanceTimers(time, 5);
        EXPECT_EQ(ticker.ticks, c.by1040) << c.what;
    }
}

TEST(TimerTest, AWindowsEndLeavesTheTimersOfOthersInTheirOrder) {
    ManualTime time(1000);
    Ticker kept;
    ASSERT_TRUE(kept.Make());
    kept.SetTimer(2, 20);
    kept.SetTimer(1, 40);
    {
        Ticker gone;
        ASSERT_TRUE(gone.Make());
        gone.SetTimer(1, 10);
        gone.SetTimer(2, 30);
        EXPECT_EQ(CTimerQueue::NextDue(), 1010u);
    }
    EXPECT_EQ(CTimerQueue::NextDue(), 1020u);
    // At 1040 timer 2, due at 1020, is late by its whole period, so it fires once and is next due
    // at 1060. Timer 1 fires on time and is next due at 1080.
    EXPECT_EQ(AdvanceTimers(time, 40), 2);
    EXPECT_EQ(kept.ticks, (std::vector<UINT_PTR>{2, 1}));
    EXPECT_EQ(CTimerQueue::NextDue(), 1060u);
}

TEST(TimerTest, ATimerLateByLessThanAPeriodKeepsItsTimes) {
    struct Case {
        std::uint64_t firstStep;  // from the set at 1000; the timer is due at 1100
        std::uint64_t nextDue;
    };
    // The next due time is the old one plus the period if that is still ahead, otherwise now plus
    // the period. At 1199 the timer due at 1100 moves to 1200; at 1200 that time is no longer
    // ahead, so it moves to 1300.
    const Case cases[] = {
        {100, 1200},  // on time
        {108, 1200},  // late: the next tick stays on the period's times
        {199, 1200},
        {200, 1300},  // late by a whole period: a full period from now
        {450, 1550},
    };
    for (const Case& c : cases) {
        ManualTime time(1000);
        Ticker ticker;
        ASSERT_TRUE(ticker.Make());
        ticker.SetTimer(4, 100);
        EXPECT_EQ(AdvanceTimers(time, c.firstStep), 1) << "after +" << c.firstStep;
        EXPECT_EQ(CTimerQueue::DueOf(ticker.m_hWnd, 4), c.nextDue) << "after +" << c.firstStep;
    }
}

TEST(TimerTest, ALongerTimerMayWaitATwentiethOfItsPeriodAtMostTenMilliseconds) {
    struct Case {
        UINT period;
        std::uint64_t wakeUp;  // set at 1000
    };
    // The wait is period / 20 in whole milliseconds, at most 10: 10 gives 0, 39 gives 1, 100 gives
    // 5, 200 gives 10, and 60000 would give 3000 but stops at 10. The due time itself stays
    // unchanged.
    const Case cases[] = {{10, 1010}, {39, 1040}, {100, 1105}, {200, 1210}, {60000, 61010}};
    for (const Case& c : cases) {
        ManualTime time(1000);
        Ticker ticker;
        ASSERT_TRUE(ticker.Make());
        ticker.SetTimer(1, c.period);
        EXPECT_EQ(CTimerQueue::NextDue(), 1000 + c.period) << c.period;
        EXPECT_EQ(CTimerQueue::NextWakeUp(), c.wakeUp) << c.period;
    }
}

// The event loop of an idle screen: a 10 ms service timer, a 500 ms blink and a 200 ms check set
// between its ticks. Each wake-up is at NextWakeUp, as the loop arms it.
TEST(TimerTest, TimersDueCloseTogetherShareTheWakeUpsOfTheShortestAndKeepTheirPeriods) {
    ManualTime time(1000);
    Ticker ticker;
    ASSERT_TRUE(ticker.Make());
    ticker.SetTimer(1, 10);
    // Setting the slower timers at 1003 and 1007 puts them off the service timer's times, so
    // sharing a wake-up has to come from their permitted wait.
    AdvanceTimers(time, 3);
    ticker.SetTimer(2, 500);  // due 1503, 2003, ...
    AdvanceTimers(time, 4);
    ticker.SetTimer(3, 200);  // due 1207, 1407, ...
    int wakeUps = 0;
    std::vector<std::uint64_t> blinks;
    std::vector<std::uint64_t> checks;
    while (time.now() < 2500) {
        // At 1500 the service timer is due at 1510 and may not wait, while the blink due at 1503
        // may wait until 1513. The wake-up is therefore 1510 and serves both.
        const auto wakeUp = CTimerQueue::NextWakeUp();
        ASSERT_TRUE(wakeUp.has_value());
        time.clock().advance(std::chrono::milliseconds(*wakeUp - time.now()));
        // RunDue makes the ticker append to ticks, so what this wake-up fired begins at this
        // index.
        const std::size_t before = ticker.ticks.size();
        ASSERT_GE(CTimerQueue::RunDue(), 1);
        ++wakeUps;
        EXPECT_EQ(std::count(ticker.ticks.begin() + static_cast<std::ptrdiff_t>(before), ticker.ticks.end(), 1u), 1)
            << "every wake-up is the service timer's, at " << time.now();
        for (std::size_t i = before; i < ticker.ticks.size(); ++i) {
            if (ticker.ticks[i] == 2) blinks.push_back(time.now());
            if (ticker.ticks[i] == 3) checks.push_back(time.now());
        }
    }
    // One wake-up per 10 ms from 1010 to 2500 makes 150. The slower timers are seen at the service
    // tick after their due time, and at 2010 one wake-up serves the three of them.
    EXPECT_EQ(wakeUps, 150);
    EXPECT_EQ(blinks, (std::vector<std::uint64_t>{1510, 2010}));
    EXPECT_EQ(checks, (std::vector<std::uint64_t>{1210, 1410, 1610, 1810, 2010, 2210, 2410}));
}

// On the real clock the event loop fires the timers: the wake-up repeats while the shortest
// timer keeps its period and is armed again when the timers change.
TEST(TimerTest, TheEventLoopFiresTimersOnTheRealClockAsTheyChange) {
    Ticker ticker;
    ASSERT_TRUE(ticker.Make());
    const auto count = [&ticker](UINT_PTR id) { return std::count(ticker.ticks.begin(), ticker.ticks.end(), id); };
    ticker.SetTimer(1, 10);
    ticker.SetTimer(2, 25);
    ASSERT_TRUE(PumpUntil([&] { return count(1) >= 5 && count(2) >= 2; }));
    // Without the shortest timer the loop has to go on waking for timer 2 alone; the shorter timer
    // 3 set afterwards has to bring the wake-up forward again.
    ticker.KillTimer(1);
    const auto slower = count(2);
    ASSERT_TRUE(PumpUntil([&] { return count(2) >= slower + 3; }));
    ticker.SetTimer(3, 10);
    const auto restarted = count(3);
    ASSERT_TRUE(PumpUntil([&] { return count(3) >= restarted + 5; }));
    ticker.KillTimer(2);
    ticker.KillTimer(3);
    // With these timers killed there is nothing to wake for, provided that no earlier window left
    // a timer in the shared queue.
    EXPECT_FALSE(CTimerQueue::NextWakeUp().has_value());
}
