/*
 * Checks that Qt input and changes of window state arrive as the right window messages, in the
 * right order and with the right arguments. The tests create Pad windows, send events with QTest
 * to the widgets behind them, and compare what the handlers recorded. Creating a window already
 * writes log entries, so tests that compare a whole log clear it after set-up, unless the creation
 * messages are the subject. Events sent by QTest are delivered directly, while hover, leave and
 * hit-test results are given time by pumping.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <string>
#include <vector>

#include "FrameworkTestSupport.h"
#include "framework/controls/Edit.h"
#include "framework/windows/InputState.h"
#include "framework/windows/Wnd.h"

using namespace korvane;
using korvane::test::Pump;
using korvane::test::PumpUntil;
using korvane::test::WidgetOf;

namespace {

// Records what reaches it as plain strings in order of arrival. A key leaves "pretranslate N" on
// its way in and "key N" when it is handled, so a missing second entry shows that it was stopped
// in between.
class Pad : public CWnd {
public:
    std::vector<std::string> log;
    std::vector<std::pair<UINT, CPoint>> presses;
    // Makes PreTranslateMessage return TRUE for Escape, which ends the key's route before
    // OnKeyDown of any window.
    bool swallowEscape = false;
    // Overwritten at each key handled: after Ctrl+A it tells the state seen at A, not at Control
    // itself.
    bool asyncCtrlAtKey = false;

    // CreateEx takes a position and a size, Create takes the rectangle itself, hence the
    // conversion in the first branch only. Children all get the id 3, so siblings must be told
    // apart by object and not by id.
    BOOL Make(DWORD style = WS_POPUP | WS_VISIBLE, CWnd* parent = nullptr, CRect rect = CRect(0, 0, 200, 120)) {
        if (parent == nullptr)
            return CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), "pad", style, rect.left, rect.top, rect.Width(),
                            rect.Height(), nullptr, nullptr);
        return Create(AfxRegisterWndClass(CS_DBLCLKS), "", style, rect, parent, 3);
    }
    BOOL PreTranslateMessage(MSG* msg) override {
        // Logged before the Escape check, so a swallowed key still leaves its "pretranslate"
        // entry.
        if (msg->message == WM_KEYDOWN) log.push_back("pretranslate " + std::to_string(msg->wParam));
        if (swallowEscape && msg->message == WM_KEYDOWN && msg->wParam == static_cast<WPARAM>(VK_ESCAPE)) return TRUE;
        return CWnd::PreTranslateMessage(msg);
    }

protected:
    void OnLButtonDown(UINT flags, CPoint point) { presses.emplace_back(flags, point); }
    void OnKeyDown(UINT key, UINT, UINT) {
        log.push_back("key " + std::to_string(key));
        // The top bit of the SHORT result is set while the key is down, which makes the value
        // negative.
        asyncCtrlAtKey = GetAsyncKeyState(VK_CONTROL) < 0;
    }
    // The window passed in is the one that was clicked, so it differs from this when the request
    // climbed from a child.
    void OnContextMenu(CWnd* wnd, CPoint) { log.push_back(std::string("context ") + (wnd == this ? "self" : "child")); }
    void OnMouseLeave() { log.push_back("leave"); }
    void OnMouseHover(UINT, CPoint) { log.push_back("hover"); }
    void OnEnable(BOOL enable) { log.push_back(enable ? "enable" : "disable"); }
    void OnShowWindow(BOOL show, UINT) { log.push_back(show ? "show" : "hide"); }
    void OnSize(UINT, int cx, int cy) { log.push_back("size " + std::to_string(cx) + "x" + std::to_string(cy)); }
    void OnMove(int x, int y) { log.push_back("move " + std::to_string(x) + "," + std::to_string(y)); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Pad, CWnd)
    ON_WM_LBUTTONDOWN()
    ON_WM_KEYDOWN()
    ON_WM_CONTEXTMENU()
    ON_WM_MOUSELEAVE()
    ON_WM_MOUSEHOVER()
    ON_WM_ENABLE()
    ON_WM_SHOWWINDOW()
    ON_WM_SIZE()
    ON_WM_MOVE()
END_MESSAGE_MAP()

bool Logged(const Pad& pad, const std::string& entry) {
    // Tells only that the entry occurred; its position and repeats are left to tests that compare
    // or count.
    return std::find(pad.log.begin(), pad.log.end(), entry) != pad.log.end();
}

}  // namespace

TEST(InputTest, MouseMessagesCarryTheClientPointAndTheKeysHeld) {
    Pad pad;
    ASSERT_TRUE(pad.Make());
    QWidget* w = WidgetOf(pad);
    struct Case {
        Qt::KeyboardModifiers modifiers;
        UINT flags;
    };
    // MK_LBUTTON is in each expected value because the button counts as held during its own press
    // message.
    for (const Case c : {Case{Qt::NoModifier, MK_LBUTTON}, Case{Qt::ShiftModifier, MK_LBUTTON | MK_SHIFT},
                         Case{Qt::ControlModifier, MK_LBUTTON | MK_CONTROL}}) {
        pad.presses.clear();
        QTest::mouseClick(w, Qt::LeftButton, c.modifiers, QPoint(17, 23));
        // A full click gives one entry, since only the press is recorded and not the release.
        ASSERT_EQ(pad.presses.size(), 1u);
        EXPECT_EQ(pad.presses.front().first, c.flags);
        EXPECT_EQ(pad.presses.front().second, CPoint(17, 23));
    }
}

TEST(InputTest, KeysPassThePreTranslateChainBeforeTheFocusWindow) {
    Pad parent;
    ASSERT_TRUE(parent.Make());
    Pad child;
    ASSERT_TRUE(child.Make(WS_CHILD | WS_VISIBLE, &parent, CRect(10, 10, 100, 60)));
    // The parent swallows Escape, not the child, which shows that the parent is consulted before
    // the child handles the key.
    parent.swallowEscape = true;
    parent.log.clear();
    child.log.clear();
    QWidget* w = WidgetOf(child);
    // With a modifier given, QTest first sends a press of the Control key itself, which is why 17
    // comes before 65 in both logs.
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_Escape);
    // Control (17) and A (65) reach the child; the parent takes Escape (27) on its way.
    const std::vector<std::string> childLog = {"pretranslate 17", "key 17", "pretranslate 65", "key 65", "pretranslate 27"};
    EXPECT_EQ(child.log, childLog);
    // The parent sees the three keys through pre-translation only; having no "key" entry shows
    // that they were handled by the child and did not climb.
    EXPECT_EQ(parent.log, (std::vector<std::string>{"pretranslate 17", "pretranslate 65", "pretranslate 27"}));
    EXPECT_TRUE(child.asyncCtrlAtKey);
}

TEST(InputTest, AKeyHeldDownShowsInTheAsyncState) {
    Pad pad;
    ASSERT_TRUE(pad.Make());
    QWidget* w = WidgetOf(pad);
    // QTest presses Control and Shift ahead of F1, so three keys are down at the checks that
    // follow.
    QTest::keyPress(w, Qt::Key_F1, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_LT(GetAsyncKeyState(VK_F1), 0);
    EXPECT_LT(GetAsyncKeyState(VK_CONTROL), 0);
    EXPECT_LT(GetAsyncKeyState(VK_SHIFT), 0);
    // This release carries no modifiers and no separate release of Control is sent, yet Control
    // must read as up afterwards.
    QTest::keyRelease(w, Qt::Key_F1);
    EXPECT_EQ(GetAsyncKeyState(VK_F1), 0);
    EXPECT_EQ(GetAsyncKeyState(VK_CONTROL), 0);
}

TEST(InputTest, TheRightButtonsReleaseAsksForAContextMenuWhichClimbsToTheParent) {
    Pad parent;
    ASSERT_TRUE(parent.Make());
    CEdit child;
    ASSERT_TRUE(child.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 100, 30), &parent, 4));
    parent.log.clear();
    QTest::mouseClick(WidgetOf(parent), Qt::RightButton, {}, QPoint(150, 100));
    // The edit control does not handle the request itself, so the parent gets it with the edit as
    // the clicked window and logs "child".
    QTest::mouseClick(WidgetOf(child), Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(parent.log, (std::vector<std::string>{"context self", "context child"}));
}

TEST(InputTest, TrackingReportsOneLeaveAndOneHover) {
    Pad pad;
    ASSERT_TRUE(pad.Make());
    QWidget* w = WidgetOf(pad);
    TRACKMOUSEEVENT track;
    track.dwFlags = TME_LEAVE | TME_HOVER;
    track.hwndTrack = pad.m_hWnd;
    // One millisecond, so the hover is due almost at once after the mouse comes to rest; PumpUntil
    // waits for it in real time.
    track.dwHoverTime = 1;
    ASSERT_TRUE(TrackMouseEvent(&track));
    QTest::mouseMove(w, QPoint(30, 30));
    EXPECT_TRUE(PumpUntil([&] { return Logged(pad, "hover"); }));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &leave);
    // A tracking request is used up by the leave it reports, so this second leave event must add
    // no entry.
    QApplication::sendEvent(w, &leave);
    // Gives a late duplicate the chance to arrive before the entries are counted.
    Pump();
    EXPECT_EQ(std::count(pad.log.begin(), pad.log.end(), "leave"), 1);
    EXPECT_EQ(std::count(pad.log.begin(), pad.log.end(), "hover"), 1);
}

TEST(InputTest, CaptureIsHeldUntilReleased) {
    Pad pad;
    ASSERT_TRUE(pad.Make());
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    pad.SetCapture();
    EXPECT_EQ(CWnd::GetCapture(), &pad);
    ReleaseCapture();
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

TEST(InputTest, StateChangesAreReportedAsTheyHappen) {
    Pad parent;
    // Made without WS_VISIBLE, so that the child can have the visible style and still not be
    // visible on screen.
    ASSERT_TRUE(parent.Make(WS_POPUP));
    Pad child;
    ASSERT_TRUE(child.Make(WS_CHILD | WS_VISIBLE, &parent, CRect(5, 6, 55, 36)));
    // The rectangle (5, 6, 55, 36) gives the size 50x30 and the position 5,6; the size is reported
    // before the move, and showing comes last.
    EXPECT_EQ(child.log, (std::vector<std::string>{"size 50x30", "move 5,6", "show"}));
    EXPECT_FALSE(child.IsWindowVisible()) << "its parent is hidden";
    EXPECT_TRUE(child.GetStyle() & WS_VISIBLE);
    parent.ShowWindow(SW_SHOW);
    EXPECT_TRUE(child.IsWindowVisible());

    child.log.clear();
    child.MoveWindow(7, 8, 50, 30);
    EXPECT_EQ(child.log, std::vector<std::string>{"move 7,8"}) << "an unchanged size is not reported";
    // SWP_NOMOVE makes the two zeros for the position ignored, and SWP_NOZORDER the null window to
    // insert after.
    child.SetWindowPos(nullptr, 0, 0, 60, 40, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(child.log.back(), "size 60x40");

    parent.EnableWindow(FALSE);
    EXPECT_TRUE(Logged(parent, "disable"));
    EXPECT_FALSE(parent.IsWindowEnabled());
    EXPECT_TRUE(child.IsWindowEnabled()) << "a child keeps its own state";
    EXPECT_TRUE(parent.EnableWindow(TRUE)) << "answers that it was disabled";
}

TEST(InputTest, ChildrenAreInCreationOrderAndCanBeMovedToTheTop) {
    Pad parent;
    ASSERT_TRUE(parent.Make());
    Pad first;
    Pad second;
    Pad third;
    // Each new child goes behind its earlier siblings, so walking from GW_CHILD with GW_HWNDNEXT
    // gives first, second, third.
    for (Pad* p : {&first, &second, &third}) ASSERT_TRUE(p->Make(WS_CHILD | WS_VISIBLE, &parent, CRect(0, 0, 10, 10)));
    EXPECT_EQ(parent.GetWindow(GW_CHILD), &first);
    EXPECT_EQ(first.GetWindow(GW_HWNDNEXT), &second);
    EXPECT_EQ(second.GetWindow(GW_HWNDNEXT), &third);
    EXPECT_EQ(third.GetWindow(GW_HWNDNEXT), nullptr);
    // The four zeros are ignored because of the flags; only the order changes, to third, first,
    // second.
    third.SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(parent.GetWindow(GW_CHILD), &third);
    EXPECT_EQ(third.GetWindow(GW_HWNDNEXT), &first);
}

TEST(InputTest, ALentWindowBelongsToItsLastParentOnScreenButToItsCreator) {
    Pad holder;
    ASSERT_TRUE(holder.Make(WS_POPUP));
    // Held by pointer so that the page can be destroyed in mid-test while knob, a local object,
    // lives on.
    auto page = std::make_unique<Pad>();
    ASSERT_TRUE(page->Make());
    Pad knob;
    ASSERT_TRUE(knob.Make(WS_CHILD | WS_VISIBLE, &holder, CRect(1, 2, 21, 22)));
    EXPECT_EQ(knob.GetParent(), &holder);
    // SetParent answers with the parent the window had before.
    EXPECT_EQ(knob.SetParent(page.get()), &holder);
    EXPECT_EQ(knob.GetParent(), page.get());
    EXPECT_EQ(WidgetOf(knob)->parentWidget(), WidgetOf(*page));
    EXPECT_TRUE(knob.IsWindowVisible());
    CRect r;
    knob.GetWindowRect(&r);
    // Mapping the screen rectangle back into the new parent shows that the child kept its place
    // relative to its parent, (1, 2), rather than its place on the screen.
    page->ScreenToClient(&r);
    EXPECT_EQ(r, CRect(1, 2, 21, 22));
    // Destroying the window it sits in destroys it as well; the object stays with its creator.
    page.reset();
    // The object outlives its window, and its handle is cleared, so its own destructor finds no
    // window left to destroy.
    EXPECT_EQ(knob.m_hWnd, nullptr);
    Pump();
}

namespace {

// Answers hit tests as a size grip does: the bottom-right 16 pixels resize the window.
class Gripped : public Pad {
public:
    // The points as received in the message, which are in screen coordinates.
    std::vector<CPoint> hitTests;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
        // The hit test is answered here without the base class, so the result depends on the grip
        // rule alone.
        if (msg != WM_NCHITTEST) return Pad::WindowProc(msg, wp, lp);
        const CPoint at(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
        hitTests.push_back(at);
        CRect outer;
        GetWindowRect(&outer);
        // In a window of 200x120 the grip begins at 184,104 from the top left corner, so a press
        // at 195,115 hits it and one at 10,20 does not. Both limits must be passed; the right edge
        // alone is still client area.
        return at.x >= outer.right - 16 && at.y >= outer.bottom - 16 ? HTBOTTOMRIGHT : HTCLIENT;
    }
};

}  // namespace

TEST(InputTest, ALeftPressAsksTheWindowWhereItWasHitInScreenCoordinates) {
    Gripped pad;
    // Placed away from the screen's origin, so that client and screen coordinates differ and a
    // mix-up would show.
    ASSERT_TRUE(pad.Make(WS_POPUP | WS_VISIBLE, nullptr, CRect(30, 40, 230, 160)));
    QWidget* w = WidgetOf(pad);
    CRect outer;
    pad.GetWindowRect(&outer);

    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
    Pump();
    ASSERT_EQ(pad.hitTests.size(), 1u);
    EXPECT_EQ(pad.hitTests[0], CPoint(outer.left + 10, outer.top + 20));
    ASSERT_EQ(pad.presses.size(), 1u) << "a hit in the client area is a click";

    // A hit on the grip asks the platform to resize; where it cannot (offscreen), the press
    // stays a click.
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(195, 115));
    Pump();
    ASSERT_EQ(pad.hitTests.size(), 2u);
    EXPECT_EQ(pad.hitTests[1], CPoint(outer.left + 195, outer.top + 115));

    // Other buttons are not hit-tested.
    QTest::mousePress(w, Qt::RightButton, Qt::NoModifier, QPoint(10, 20));
    Pump();
    // Still the two tests from the left presses above.
    EXPECT_EQ(pad.hitTests.size(), 2u);
}
