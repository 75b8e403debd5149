/*
 * Checks how a status text is broken into lines and how the notice windows showing it are placed,
 * stacked, hidden and closed. The reflow tests need no window: they pass a measuring function with
 * fixed character widths. The window tests open notices under an installed screen layout and
 * compare their rectangles with the work area, an anchor window or each other. Each handle goes
 * into a shared list, from which TearDown closes the notices before it removes the layout.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/gui/StatusMessage.h"
#include "framework/windows/Monitors.h"
#include "framework/windows/WinConstants.h"
#include "framework/windows/Wnd.h"
#include "framework/windows/tests/FrameworkTestSupport.h"

using namespace korvane;
using korvane::test::ManualTime;
using korvane::test::Pump;
using korvane::test::PumpUntil;

namespace {

// A stand-in for the notice's font: every character 10 pixels wide; a text with line breaks is
// as wide as its widest line.
int TenPixelsPerCharacter(std::string_view text) {
    std::size_t widest = 0;
    std::size_t start = 0;
    // Measures one line per round: "ab\nabcd" gives 2, then 4, so the result is 40. After a
    // trailing line break start equals the text's size, which adds a line of width 0 and ends the
    // loop.
    while (true) {
        const std::size_t end = text.find('\n', start);
        widest = std::max(widest, (end == std::string_view::npos ? text.size() : end) - start);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return static_cast<int>(widest * 10);
}

RECT WindowRect(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
}

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// Installs a screen layout and closes every notice a test opened.
class StatusMessageTest : public ::testing::Test {
protected:
    void SetUp() override { CMonitors::Install(MonitorLayout::Single(1024, 768, 40)); }
    // The button-up messages are only posted, so the queue has to be pumped until the windows are
    // gone. Handles already closed by a test, and null ones, may stay in the list. The check is an
    // EXPECT so that the layout is uninstalled even when a notice fails to close.
    void TearDown() override {
        for (HWND notice : notices) PostLeftButtonUp(notice);
        EXPECT_TRUE(PumpUntil([&] {
            return std::none_of(notices.begin(), notices.end(), [](HWND h) { return IsWindow(h) != FALSE; });
        }));
        CMonitors::Uninstall();
    }

    HWND Show(std::string_view text, int timeoutMs = kStatusNoTimeout, HWND anchor = nullptr,
              int mode = kStatusAtAnchorBottomRight, bool hideOthers = false) {
        HWND notice = nullptr;
        ShowStatusMessage(text, timeoutMs, anchor, mode, &notice, hideOthers);
        notices.push_back(notice);
        return notice;
    }

    static RECT WorkArea() {
        RECT work;
        SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
        return work;
    }

    std::vector<HWND> notices;
};

}  // namespace

TEST(StatusTextReflow, LinesWiderThanTheLimitBreakAtSpacesAndBackslashesNearTheirMiddle) {
    struct Case {
        const char* name;
        std::string text;
        std::string flowed;
    };
    // With a limit of 100 and 10 per character, a line of up to 10 characters fits. A break
    // replaces the space or backslash, so the path loses its backslashes. The limit is a goal and
    // not a guarantee: words without a break point stay whole, and the last row ends with "seven
    // eight", 11 characters or 110 wide.
    const Case cases[] = {
        {"fits", "Ready", "Ready"},
        {"exactly the limit", std::string(10, 'x'), std::string(10, 'x')},
        {"no break point stays whole", std::string(30, 'x'), std::string(30, 'x')},
        {"two long words break at their one space", "aaaaaaaaaaaa bbbbbbbbbbbb", "aaaaaaaaaaaa\nbbbbbbbbbbbb"},
        // Halves first, then quarters: the search for a quarter's break that finds none breaks
        // at the first break point left and ends the line's flow.
        {"a path breaks at its backslashes", "C:\\Korvane\\Programs\\Log", "C:\nKorvane\nPrograms\nLog"},
        {"the break is searched before the middle", "aa bbbbbbbbbb cccccccccccccccc", "aa\nbbbbbbbbbb\ncccccccccccccccc"},
        {"none before the middle: the first one after", "aaaaaaaaaaaaaaaa bbbb", "aaaaaaaaaaaaaaaa\nbbbb"},
        {"a space comes before a backslash", "aaaaaaaaaaaaaaaa\\bb cccc", "aaaaaaaaaaaaaaaa\\bb\ncccc"},
        {"lines are flowed one by one", "short\naaaaaaaa bbbbbbbb\nend", "short\naaaaaaaa\nbbbbbbbb\nend"},
        {"empty lines stay", "\n\n", "\n\n"},
        {"words", "one two three four five six seven eight", "one\ntwo\nthree\nfour\nfive\nsix\nseven eight"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReflowStatusText(c.text, 100, TenPixelsPerCharacter), c.flowed) << c.name;
}

TEST(StatusTextReflow, AnyTextIsFlowedWithFewMeasurements) {
    // Many break points that never make the line fit (every word is wider than the limit), one
    // huge line without any, and a huge line of nothing but break points.
    std::string words;
    // Each word is 12 characters, 120 wide against a limit of 100, so no number of breaks makes
    // these lines fit.
    for (int i = 0; i < 2000; ++i) words += "wordwordword ";
    const std::string texts[] = {words, std::string(100000, 'x'), std::string(100000, ' '),
                                 std::string(50000, '\\')};
    for (const std::string& text : texts) {
        int measurements = 0;
        const auto counting = [&](std::string_view s) {
            ++measurements;
            return TenPixelsPerCharacter(s);
        };
        const std::string flowed = ReflowStatusText(text, 100, counting);
        EXPECT_EQ(flowed.size(), text.size()) << "only break points change";
        // The bound is the same for each text, so measuring once per word, 2000 times here, would
        // fail.
        EXPECT_LE(measurements, 40) << "text of " << text.size() << " characters";
    }
}

TEST_F(StatusMessageTest, AOneLineNoticeSitsInTheBottomRightCornerOfTheWorkAreaOnTopOfAllWindows) {
    const HWND notice = Show("Console Ready");
    ASSERT_TRUE(IsWindow(notice));
    const RECT work = WorkArea();
    const RECT r = WindowRect(notice);
    EXPECT_EQ(r.right, work.right);
    EXPECT_EQ(r.bottom, work.bottom);
    // A notice is its text's size plus 30 across and 33 down. Taking those off leaves a text wider
    // than 50 and higher than 15, bounds that do not depend on exact font metrics.
    EXPECT_GT(Width(r), 30 + 50) << "the text is measured in large type";
    EXPECT_GT(Height(r), 33 + 15);
    EXPECT_TRUE(IsWindowVisible(notice));
    EXPECT_TRUE(GetWindowLong(notice, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_TRUE(GetWindowLong(notice, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
}

TEST_F(StatusMessageTest, NewNoticesStackAboveTheOpenOnesUntilTheTopOfTheScreenWhereTheyStay) {
    // Replaces the layout from SetUp with a screen only 200 high. At more than 48 pixels each, as
    // checked in the test above, the six notices would need over 288.
    CMonitors::Install(MonitorLayout::Single(640, 200));
    const HWND first = Show("Starting the Automation Engine...");
    const HWND second = Show("Connecting To Console...");
    const RECT a = WindowRect(first);
    const RECT b = WindowRect(second);
    EXPECT_EQ(b.bottom, a.top) << "directly above the first";
    EXPECT_EQ(b.right, a.right);

    RECT last = b;
    for (int i = 0; i < 4; ++i) last = WindowRect(Show("Warning TC Errors..."));
    EXPECT_EQ(last.top, 0) << "past the top of the screen a notice stays on it";
    EXPECT_EQ(last.right, a.right);
}

TEST_F(StatusMessageTest, ALineWiderThanHalfTheWorkAreaIsFlowedOntoSeveralLines) {
    const HWND one = Show("Console");
    std::string longText;
    for (int i = 0; i < 12; ++i) longText += "Console Needs Rebooting ";
    const HWND flowed = Show(longText);
    const RECT work = WorkArea();
    const RECT r = WindowRect(flowed);
    // The limit applies to the text alone, so the 30 and 33 pixels around it are taken off before
    // comparing. The one-word notice supplies the height of a single line.
    EXPECT_LE(Width(r) - 30, Width(work) / 2);
    EXPECT_GE(Height(r) - 33, 3 * (Height(WindowRect(one)) - 33));
}

TEST_F(StatusMessageTest, ANoticeClosesAfterItsTimeOutOrStaysUntilItIsClosedWithoutOne) {
    ManualTime time;
    const HWND timed = Show("Console Ready", 2000);
    const HWND lasting = Show("Console Needs Rebooting...", kStatusNoTimeout);
    time.Advance(1999);
    EXPECT_TRUE(IsWindow(timed));
    // 1999 + 1 reaches the 2000 ms exactly. The notice must be gone when Advance returns, as
    // nothing is pumped in between.
    time.Advance(1);
    EXPECT_FALSE(IsWindow(timed));

    time.Advance(60 * 60 * 1000);
    EXPECT_TRUE(IsWindow(lasting));
    PostLeftButtonUp(lasting);
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(lasting); }));
    PostLeftButtonUp(lasting);  // closed already: nothing happens
    PostLeftButtonUp(nullptr);
    Pump();
}

TEST_F(StatusMessageTest, TheAnchorWindowPlacesTheNoticeByTheMode) {
    CWnd anchor;
    ASSERT_TRUE(anchor.CreateEx(0, AfxRegisterWndClass(0), "anchor", WS_POPUP | WS_VISIBLE, 200, 150, 400, 300, nullptr, 0));
    const RECT a = WindowRect(anchor);
    // These heights are added even though this anchor, a bare popup, has neither caption nor menu.
    const int belowTop = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYBORDER) + GetSystemMetrics(SM_CYMENU);
    // Where the top-left corner goes for the text's size w x h.
    struct Case {
        int mode;
        std::function<POINT(int w, int h)> topLeft;
    };
    // The anchor spans 200 to 600 across and 150 to 450 down. For a text of 100 x 20, centring
    // gives (350, 290), which centres the text's size and not the larger window. The bottom-right
    // mode gives (470, 397), and the window of 130 x 53 then ends exactly at (600, 450).
    const Case cases[] = {
        {kStatusBelowAnchorTop, [&](int, int) { return POINT{a.left + 30, a.top + belowTop + 33}; }},
        {kStatusAtAnchorCentre, [&](int w, int h) { return POINT{(a.left + a.right) / 2 - w / 2, (a.top + a.bottom) / 2 - h / 2}; }},
        {kStatusAtAnchorBottomRight, [&](int w, int h) { return POINT{a.right - w - 30, a.bottom - h - 33}; }},
    };
    for (const Case& c : cases) {
        const HWND notice = Show("Console Ready", kStatusNoTimeout, anchor, c.mode);
        const RECT r = WindowRect(notice);
        const POINT expected = c.topLeft(Width(r) - 30, Height(r) - 33);
        EXPECT_EQ(r.left, expected.x) << "mode " << c.mode;
        EXPECT_EQ(r.top, expected.y) << "mode " << c.mode;
        EXPECT_TRUE(IsWindowVisible(notice));
        // Each notice has to be gone before the next opens, or the next would be stacked and miss
        // its expected place.
        PostLeftButtonUp(notice);
        ASSERT_TRUE(PumpUntil([&] { return !IsWindow(notice); }));
    }

    // A mode outside the table still creates the window and returns its handle, so TearDown has to
    // close it although it was never visible.
    const HWND hidden = Show("never shown", kStatusNoTimeout, anchor, 7);
    EXPECT_TRUE(IsWindow(hidden));
    EXPECT_FALSE(IsWindowVisible(hidden));
}

TEST_F(StatusMessageTest, ANoticeStackedBelowTheAnchorsTopMovesDownPastTheOpenOne) {
    CWnd anchor;
    ASSERT_TRUE(anchor.CreateEx(0, AfxRegisterWndClass(0), "anchor", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr, 0));
    const RECT first = WindowRect(Show("first", kStatusNoTimeout, anchor, kStatusBelowAnchorTop));
    const RECT second = WindowRect(Show("second", kStatusNoTimeout, anchor, kStatusBelowAnchorTop));
    // Each step is 20 plus the margin, so 50 to the right and 53 down, whatever the text's size:
    // with the anchor at 100 the left edges are 130 and 180.
    EXPECT_EQ(second.left, first.left + 20 + 30);
    EXPECT_EQ(second.top, first.top + 20 + 33);
}

TEST_F(StatusMessageTest, HideOthersHidesTheOpenNoticesWithoutClosingThem) {
    const HWND first = Show("first");
    ASSERT_TRUE(IsWindowVisible(first));
    const HWND second = Show("second", kStatusNoTimeout, nullptr, kStatusAtAnchorBottomRight, true);
    EXPECT_TRUE(IsWindow(first));
    EXPECT_FALSE(IsWindowVisible(first));
    EXPECT_TRUE(IsWindowVisible(second));
    const RECT work = WorkArea();
    EXPECT_EQ(WindowRect(second).bottom, work.bottom) << "hidden notices do not push the new one up";
}

TEST_F(StatusMessageTest, AWorkerThreadShowsANoticeAndGetsItsHandleOnceItExists) {
    std::atomic<bool> done{false};
    HWND notice = nullptr;
    bool existed = false;
    std::thread worker([&] {
        // Called directly instead of through Show, so that the notices list is changed only on the
        // test's own thread.
        ShowStatusMessage("Console Ready", kStatusNoTimeout, nullptr, kStatusAtAnchorBottomRight, &notice);
        existed = IsWindow(notice) != FALSE;
        done = true;
    });
    // Pumping comes before join, because a thread blocked in join would handle no messages while
    // the worker waits for its notice. The worker sets done last, and join ends before notice and
    // existed are read, so these two need no lock.
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
    notices.push_back(notice);
    EXPECT_TRUE(existed);
    EXPECT_TRUE(IsWindowVisible(notice));
}
