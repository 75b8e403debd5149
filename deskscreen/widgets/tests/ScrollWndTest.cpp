/*
 * Drives a scroll bar window with mouse messages and hand-stepped time, then checks the thumb's
 * geometry, the requests sent to the owner and the painted pixels. A request goes from the bar to
 * a Recorder, whose callback notes it in Bar and, by default, sets the position on the bar, so the
 * next request starts from the new value. Each test that sends input sets a range first, since
 * thumb size, travel and scale derive from it. The held-arrow tests set up ManualTime before they
 * build the bar.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "WidgetTestSupport.h"
#include "deskscreen/widgets/ScrollWnd.h"
#include "framework/windows/Monitors.h"

using namespace korvane;
using namespace korvane::test;

namespace {

struct Request {
    UINT code;
    int position;
    bool operator==(const Request&) const = default;
};

// A vertical bar whose track is trackLength pixels long, owned by a recorder that sets every
// position it is asked for (SB_ENDSCROLL changes nothing).
struct Bar {
    // Declared before the bar, so the parent window exists when the bar is created and is
    // destroyed after it.
    Recorder owner;
    CScrollWnd bar;
    std::vector<Request> requests;

    explicit Bar(int trackLength, bool setsPositions = true) {
        // Adding the height of both arrows to the window leaves exactly trackLength pixels between
        // them.
        const int arrows = 2 * GetSystemMetrics(SM_CYVSCROLL);
        EXPECT_TRUE(bar.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 10, 21, 10 + trackLength + arrows), &owner, 1, 50));
        bar.m_pOwner = &owner;
        // The callback keeps this, so a Bar must stay where it was built.
        owner.onScroll = [this, setsPositions](UINT code, int position) {
            requests.push_back({code, position});
            if (setsPositions && code != SB_ENDSCROLL) bar.SetScrollPos(position);
        };
    }
    // What the message loop does with input for one of the bar's parts.
    void Input(CWnd& part, UINT msg, WPARAM wp, CPoint at) {
        // The point is in the part's own client coordinates. The bar sees the message first, and
        // the part gets it only if the bar does not consume it.
        MSG m{part.m_hWnd, msg, wp, MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y)), 0, {}};
        if (!bar.PreTranslateMessage(&m)) part.SendMessage(msg, wp, m.lParam);
    }
};

}  // namespace

TEST(ScrollWndTest, ThumbGeometryFollowsTheRangeAndTrack) {
    struct Case {
        int track, minimum, maximum, page, last, position;
        double scale;
        int travel, length, startBelowArrow;
    };
    // Row one: a page of 3 out of 10 units gives a thumb of 100 * 3 / 10 = 30 pixels, a travel of
    // 70 and a scale of 70 / 7 = 10, so position 2 starts at 20. In the other rows a proportional
    // thumb would be 2 pixels; 8 is the least length, which leaves a travel of 12 over 90
    // positions.
    const Case cases[] = {
        {100, 0, 9, 3, 7, 2, 10.0, 70, 30, 20},
        {20, 0, 99, 10, 90, 0, 12.0 / 90, 12, 8, 0},
        {20, 0, 99, 10, 90, 90, 12.0 / 90, 12, 8, 12},
    };
    for (const Case& c : cases) {
        Bar b(c.track);
        ASSERT_EQ(b.bar.TrackRect().Height(), c.track);
        // Set before the range, so SetScrollInfo must place the thumb from a position the bar
        // already holds.
        b.bar.SetScrollPos(c.position);
        b.bar.SetScrollInfo(c.minimum, c.maximum, c.page, c.last, TRUE);
        EXPECT_DOUBLE_EQ(b.bar.Scale(), c.scale) << c.track;
        EXPECT_EQ(b.bar.ThumbTravel(), c.travel) << c.track;
        EXPECT_EQ(b.bar.ThumbRect().Height(), c.length) << c.track;
        EXPECT_EQ(b.bar.ThumbRect().top - b.bar.ArrowSize(), c.startBelowArrow) << c.track;
        EXPECT_TRUE(b.bar.Thumb().GetStyle() & WS_VISIBLE);
    }
}

TEST(ScrollWndTest, ARangeWithoutRoomHidesThumbAndArrowsUntilOneHasRoom) {
    Bar b(100);
    b.bar.SetScrollInfo(0, 0, 1, 0, TRUE);
    EXPECT_FALSE(b.bar.Thumb().GetStyle() & WS_VISIBLE);
    EXPECT_FALSE(b.bar.BackArrow().GetStyle() & WS_VISIBLE);
    b.bar.SetScrollInfo(0, 9, 3, 7, TRUE);
    EXPECT_TRUE(b.bar.Thumb().GetStyle() & WS_VISIBLE);
    EXPECT_TRUE(b.bar.ForwardArrow().GetStyle() & WS_VISIBLE);
}

TEST(ScrollWndTest, ATrackTooShortForTheThumbHidesItAndDragsRequestNothing) {
    // Six pixels cannot hold the least thumb length of 8.
    Bar b(6);
    b.bar.SetScrollInfo(0, 99, 10, 90, TRUE);
    EXPECT_FALSE(b.bar.Thumb().GetStyle() & WS_VISIBLE);
    EXPECT_EQ(b.bar.Scale(), 0.0);
    b.Input(b.bar.Thumb(), WM_LBUTTONDOWN, MK_LBUTTON, CPoint(2, 2));
    b.Input(b.bar.Thumb(), WM_MOUSEMOVE, MK_LBUTTON, CPoint(2, 5));
    // Other codes may appear; only a drag request would be wrong, as a scale of 0 gives no
    // position to derive from a pixel.
    for (const Request& r : b.requests) EXPECT_NE(r.code, static_cast<UINT>(SB_THUMBTRACK));
}

TEST(ScrollWndTest, AHeldArrowRepeatsAfterHalfASecondAndStopsAtTheEnd) {
    testkit::ManualTime time(1000);
    Bar b(100);
    b.bar.SetScrollInfo(0, 9, 3, 7, TRUE);
    b.bar.SetScrollPos(5);
    b.Input(b.bar.ForwardArrow(), WM_LBUTTONDOWN, MK_LBUTTON, CPoint(3, 3));
    EXPECT_EQ(b.requests, (std::vector<Request>{{SB_LINEDOWN, 6}}));
    // One millisecond short of the first repeat, so the count must still be one.
    test::AdvanceTimers(time, 499);
    EXPECT_EQ(b.requests.size(), 1U);
    test::AdvanceTimers(time, 1);
    test::AdvanceTimers(time, 100);
    test::AdvanceTimers(time, 1000);
    b.Input(b.bar.ForwardArrow(), WM_LBUTTONUP, 0, CPoint(3, 3));
    // The press gives 6 at once and the 500 ms repeat gives 7, the last position. The later ticks
    // add nothing, and the release reports 7.
    EXPECT_EQ(b.requests, (std::vector<Request>{{SB_LINEDOWN, 6}, {SB_LINEDOWN, 7}, {SB_ENDSCROLL, 7}}));
}

TEST(ScrollWndTest, AHeldBackArrowRepeatsEvery100MsAfterTheFirst500) {
    testkit::ManualTime time(1000);
    Bar b(100);
    b.bar.SetScrollInfo(0, 99, 10, 90, TRUE);
    b.bar.SetScrollPos(50);
    b.Input(b.bar.BackArrow(), WM_LBUTTONDOWN, MK_LBUTTON, CPoint(3, 3));
    test::AdvanceTimers(time, 500);
    test::AdvanceTimers(time, 100);
    test::AdvanceTimers(time, 100);
    b.Input(b.bar.BackArrow(), WM_LBUTTONUP, 0, CPoint(3, 3));
    test::AdvanceTimers(time, 1000);
    // One step on the press, one at 500 ms and one for each further 100 ms: 49, 48, 47, 46. The
    // second that passes after the release adds nothing.
    EXPECT_EQ(b.requests, (std::vector<Request>{{SB_LINEUP, 49}, {SB_LINEUP, 48}, {SB_LINEUP, 47}, {SB_LINEUP, 46},
                                                {SB_ENDSCROLL, 46}}));
}

TEST(ScrollWndTest, TrackClicksPageByOneLessThanAPageAndDoubleClicksByAPage) {
    // The owner leaves the position at 0, so both requests count from there: 3 - 1 = 2 for the
    // click and 3 for the double click.
    Bar b(100, false);
    b.bar.SetScrollInfo(0, 9, 3, 7, TRUE);
    b.bar.SetScrollPos(0);
    const int below = b.bar.ThumbRect().bottom + 5;
    b.bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(5, below));
    b.bar.SendMessage(WM_LBUTTONUP, 0, At(5, below));
    b.bar.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, At(5, below));
    b.bar.SendMessage(WM_LBUTTONUP, 0, At(5, below));
    EXPECT_EQ(b.requests, (std::vector<Request>{{SB_PAGEDOWN, 2}, {SB_ENDSCROLL, 0}, {SB_PAGEDOWN, 3},
                                                {SB_ENDSCROLL, 0}}));
}

TEST(ScrollWndTest, ShrinkingTheRangeBelowThePositionAsksTheOwnerToFollow) {
    Bar b(100);
    b.bar.SetScrollInfo(0, 99, 10, 90, TRUE);
    b.bar.SetScrollPos(80);
    b.bar.SetScrollInfo(0, 49, 10, 40, TRUE);
    // Position 80 lies past the new last position 40, so the bar asks for 40 just as a drag would.
    EXPECT_EQ(b.requests, (std::vector<Request>{{SB_THUMBTRACK, 40}}));
}

TEST(ScrollWndTest, DraggingTheThumbNeverRequestsBeyondTheTravel) {
    Bar b(100);
    b.bar.SetScrollInfo(0, 9, 3, 7, TRUE);
    b.bar.SetScrollPos(0);
    b.Input(b.bar.Thumb(), WM_LBUTTONDOWN, MK_LBUTTON, CPoint(5, 5));
    // The thumb moves while it is dragged, so its offset is taken off each time to keep the
    // pointer on a steady path, which ends far below the 100-pixel track.
    for (int y = 10; y <= 300; y += 10) b.Input(b.bar.Thumb(), WM_MOUSEMOVE, MK_LBUTTON, CPoint(5, y - b.bar.ThumbOffset()));
    b.Input(b.bar.Thumb(), WM_LBUTTONUP, 0, CPoint(5, 5));
    ASSERT_FALSE(b.requests.empty());
    int highest = 0;
    for (const Request& r : b.requests)
        if (r.code == SB_THUMBTRACK) highest = std::max(highest, r.position);
    // Equality also proves that the drag reaches the last position, not just that it stays within
    // it.
    EXPECT_EQ(highest, 7);
    EXPECT_EQ(b.requests.back().code, static_cast<UINT>(SB_ENDSCROLL));
    EXPECT_LE(b.bar.ThumbRect().bottom, b.bar.TrackRect().bottom);
}

TEST(ScrollWndTest, OnlyTheTwoOrientationsCanBeCreated) {
    Recorder owner;
    CScrollWnd bar;
    // Orientation 2 is refused and leaves no window behind; 1 is vertical, as in Bar, and 0 is
    // horizontal.
    EXPECT_FALSE(bar.Create("", WS_CHILD, CRect(0, 0, 11, 100), &owner, 2, 1));
    EXPECT_EQ(bar.m_hWnd, nullptr);
    CScrollWnd across;
    ASSERT_TRUE(across.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 11), &owner, 0, 2));
    across.m_pOwner = &owner;
    across.SetScrollInfo(0, 9, 3, 7, TRUE);
    // The thumb covers three tenths of the track, so x = 150 falls on the track beyond it and asks
    // for a page.
    Click(across, 150, 5);
    ASSERT_FALSE(owner.Of(WM_HSCROLL).empty());
    EXPECT_EQ(LOWORD(owner.Of(WM_HSCROLL)[0].wp), SB_PAGEDOWN);
    EXPECT_EQ(owner.Of(WM_HSCROLL)[0].lp, reinterpret_cast<LPARAM>(across.m_hWnd));
}

TEST(ScrollWndTest, ThePictureShowsTheThumbWhereItsPositionPutsIt) {
    Bar b(100);
    b.bar.SetScrollInfo(0, 9, 3, 7, TRUE);
    b.bar.SetScrollPos(2);
    const QImage image = Picture(b.bar);
    // Position 2 puts the thumb 20 to 50 pixels below the arrow, so the two samples lie at 35 and
    // 60.
    const int thumbMiddle = b.bar.ThumbRect().top + b.bar.ThumbRect().Height() / 2;
    const int trackBelow = b.bar.ThumbRect().bottom + 10;
    // The thumb is a light blue picture; the track beneath it is dark.
    EXPECT_GT(qBlue(image.pixel(1, thumbMiddle)), 150);
    EXPECT_LT(qBlue(image.pixel(1, trackBelow)), 100);
}
