/*
 * Drives the framework's controls on real windows and checks both their own state and what their
 * parent is told. A test makes a parent window, creates a control inside it, then acts through the
 * control's calls (the program) or through QTest input on the Qt widget behind it (the user). Host
 * keeps the messages it receives in vectors, so the two kinds of change can be told apart by what
 * was recorded. Parents are declared before their controls, so the controls are destroyed first.
 * Tests that depend on painting, timers or posted work grab the widget or pump events before they
 * assert.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QImage>
#include <QTest>

#include <string>
#include <thread>
#include <vector>

#include "framework/windows/tests/FrameworkTestSupport.h"
#include "framework/drawing/Bitmap.h"
#include "framework/controls/Button.h"
#include "framework/controls/ComboBox.h"
#include "framework/drawing/DC.h"
#include "framework/drawing/Font.h"
#include "framework/controls/Edit.h"
#include "framework/controls/IPAddressCtrl.h"
#include "framework/controls/ListBox.h"
#include "framework/controls/ListCtrl.h"
#include "framework/controls/ProgressCtrl.h"
#include "framework/controls/SliderCtrl.h"
#include "framework/controls/SpinButtonCtrl.h"
#include "framework/controls/Static.h"

using namespace korvane;
using korvane::test::AdvanceTimers;
using ManualTime = korvane::testkit::ManualTime;
using korvane::test::Pump;
using korvane::test::PumpUntil;
using korvane::test::WidgetOf;

namespace {

// A parent that records what its controls tell it.
class Host : public CWnd {
public:
    std::vector<std::pair<UINT, UINT>> commands;  // (id, code)
    std::vector<std::pair<UINT, UINT>> scrolls;   // (code, position)
    // Whole copies, because the structure behind lParam is only good while the notification is
    // being handled.
    std::vector<NMUPDOWN> deltas;
    // The reply to UDN_DELTAPOS: zero lets the spin button move, nonzero stops it.
    LRESULT refuseDelta = 0;

    // Has to succeed before a control is created, since the controls are children of this window.
    BOOL Make() { return CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr); }
    // Matches id and code together, so other notifications from the same control do not disturb
    // the count.
    std::size_t Count(UINT id, UINT code) const {
        return static_cast<std::size_t>(std::count(commands.begin(), commands.end(), std::make_pair(id, code)));
    }

protected:
    // The low word holds the control's id and the high word the notification code, so id 10 with
    // code 1 arrives as 0x0001000A. The base class still gets the command after it is recorded.
    BOOL OnCommand(WPARAM wp, LPARAM lp) override {
        commands.emplace_back(LOWORD(wp), HIWORD(wp));
        return CWnd::OnCommand(wp, lp);
    }
    // Returning TRUE makes *result the answer the spin button acts on; other codes go on to the
    // base class.
    BOOL OnNotify(WPARAM wp, LPARAM lp, LRESULT* result) override {
        const auto* header = reinterpret_cast<const NMHDR*>(lp);
        if (header->code == UDN_DELTAPOS) {
            deltas.push_back(*reinterpret_cast<const NMUPDOWN*>(lp));
            *result = refuseDelta;
            return TRUE;
        }
        return CWnd::OnNotify(wp, lp, result);
    }
    // Both directions fill one vector, so a vertical slider and a spin button are checked in the
    // same way.
    void OnVScroll(UINT code, UINT position, CScrollBar*) { scrolls.emplace_back(code, position); }
    void OnHScroll(UINT code, UINT position, CScrollBar*) { scrolls.emplace_back(code, position); }
    DECLARE_MESSAGE_MAP()
};
// The scroll handlers are not virtual overrides; without these entries no message would reach
// them.
BEGIN_MESSAGE_MAP(Host, CWnd)
    ON_WM_VSCROLL()
    ON_WM_HSCROLL()
END_MESSAGE_MAP()

// An owner-drawn list that records its rows as the list box draws them.
class RowList : public CListBox {
public:
    // (row, item data) in drawing order; a row painted twice is listed twice.
    std::vector<std::pair<UINT, ULONG_PTR>> drawn;
    std::vector<UINT> selectedDrawn;
    UINT measured = 0;

    // The tests' coordinates rest on this height: at 12 pixels a row, row 2 starts at 24 in an
    // unscrolled list.
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override {
        mis->itemHeight = 12;
        ++measured;
    }
    // Records the data handed over with the row, which lets a test compare it with what was stored
    // under that index.
    void DrawItem(LPDRAWITEMSTRUCT dis) override {
        drawn.emplace_back(dis->itemID, dis->itemData);
        if (dis->itemState & ODS_SELECTED) selectedDrawn.push_back(dis->itemID);
        CDC::FromHandle(dis->hDC)->FillSolidRect(&dis->rcItem, RGB(0, 255, 0));
    }
};

// A list that takes its keys itself, through its parent (WM_VKEYTOITEM reflected to it).
class KeyList : public CListBox {
public:
    std::vector<std::pair<UINT, UINT>> keys;
    // The reply to a key: -2 means the list has dealt with it, -1 leaves it to the list box, and
    // an index makes the list box act on that item.
    int answer = -1;
    int VKeyToItem(UINT key, UINT caret) override {
        keys.emplace_back(key, caret);
        return answer;
    }
};

// Reads the items in list order, so one comparison checks both content and sorting; an empty list
// gives an empty vector.
std::vector<std::string> Texts(const CListBox& list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list.GetCount(); ++i) {
        std::string t;
        list.GetText(i, t);
        texts.push_back(t);
    }
    return texts;
}

}  // namespace

TEST(ListBoxTest, ASortedListOrdersWithoutRegardToCaseAndFindsItsItems) {
    Host host;
    ASSERT_TRUE(host.Make());
    CListBox list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LBS_SORT | LBS_NOTIFY, CRect(0, 0, 100, 100), &host, 10));
    for (const char* name : {"Verse 1.rcl", "MIXES", "alpha", "Beta", "#NEW#"}) list.AddString(name);
    // A plain ASCII sort would put "Beta" and "MIXES" before "alpha", so this order proves that
    // case is ignored.
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"#NEW#", "alpha", "Beta", "MIXES", "Verse 1.rcl"}));
    EXPECT_EQ(list.InsertString(0, "zzz first"), 0) << "InsertString does not sort";
    // The insertion at 0 pushed the others down by one, taking "MIXES" from 3 to 4 and "Verse
    // 1.rcl" from 4 to 5. A start of -1 searches from the top; FindString accepts a prefix,
    // FindStringExact wants the whole text.
    EXPECT_EQ(list.FindStringExact(-1, "mixes"), 4);
    EXPECT_EQ(list.FindString(-1, "VER"), 5);
    EXPECT_EQ(list.FindStringExact(-1, "missing"), LB_ERR);
    EXPECT_EQ(list.SetItemData(2, 0xBEEF), LB_OKAY);
    EXPECT_EQ(list.GetItemData(2), 0xBEEFu);
    // The result is the number of items left, six less one. "alpha", which carries 0xBEEF, moves
    // from 2 to 1.
    EXPECT_EQ(list.DeleteString(0), 5);
    EXPECT_EQ(list.GetItemData(1), 0xBEEFu) << "data moves with its item";
    // The five remaining items have indices 0 to 4, so 9 removes nothing.
    EXPECT_EQ(list.DeleteString(9), LB_ERR);
    EXPECT_EQ(list.SetCurSel(1), 1);
    EXPECT_EQ(list.GetCurSel(), 1);
    // Clearing the selection also returns LB_ERR although it works, so this result does not signal
    // a failure.
    EXPECT_EQ(list.SetCurSel(-1), LB_ERR);
    EXPECT_EQ(list.GetCurSel(), LB_ERR);
    EXPECT_EQ(host.Count(10, LBN_SELCHANGE), 0u) << "the program's own selection is not reported";
}

TEST(ListBoxTest, AnOwnerDrawnListMeasuresOnceAndDrawsEachRowWithItsData) {
    Host host;
    ASSERT_TRUE(host.Make());
    RowList list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY,
                            CRect(0, 0, 100, 60), &host, 11));
    // Rows of fixed height share one measurement, and it is taken within Create, before there are
    // items.
    EXPECT_EQ(list.measured, 1u);
    EXPECT_EQ(list.GetItemHeight(0), 12);
    // AddString returns the new index, which goes straight into SetItemData, so row n carries 100
    // + n.
    for (int i = 0; i < 8; ++i) list.SetItemData(list.AddString(("row " + std::to_string(i)).c_str()), 100 + i);
    list.SetCurSel(1);
    QWidget* widget = WidgetOf(list);
    // Grabbing renders the widget at once, so DrawItem has run before the checks below.
    widget->grab();
    ASSERT_FALSE(list.drawn.empty());
    // Sixty pixels hold about five rows of twelve, so this checks the rows that were drawn and
    // does not expect all eight.
    for (const auto& [row, data] : list.drawn) EXPECT_EQ(data, 100 + row);
    EXPECT_NE(std::find(list.selectedDrawn.begin(), list.selectedDrawn.end(), 1u), list.selectedDrawn.end());
    CRect r;
    ASSERT_EQ(list.GetItemRect(2, &r), LB_OKAY);
    EXPECT_EQ(r.top, 24);
    EXPECT_EQ(r.Height(), 12);
    list.SetTopIndex(2);
    EXPECT_EQ(list.GetTopIndex(), 2);
    // Item rectangles are in client coordinates and follow the scrolling: row 2 was at 24 and is
    // now at 0.
    list.GetItemRect(2, &r);
    EXPECT_EQ(r.top, 0);
    // Starts as TRUE so that the first call has to write FALSE itself.
    BOOL outside = TRUE;
    // With row 2 at the top, y = 13 falls in the second visible row (12 to 23), which is row 3. A
    // point below the last row gives the nearest item, 7, and sets outside.
    EXPECT_EQ(list.ItemFromPoint(CPoint(5, 13), outside), 3u);
    EXPECT_FALSE(outside);
    EXPECT_EQ(list.ItemFromPoint(CPoint(5, 500), outside), 7u);
    EXPECT_TRUE(outside);
}

TEST(ListBoxTest, TheTopIndexOfALineJustAddedShowsThatLine) {
    Host host;
    ASSERT_TRUE(host.Make());
    CListBox list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, CRect(0, 0, 100, 60), &host, 13));
    // A result list that follows its newest line: nothing has drawn the list in between.
    for (int i = 0; i < 20; ++i) list.SetTopIndex(list.AddString(("line " + std::to_string(i)).c_str()));
    EXPECT_GT(list.GetTopIndex(), 10);
    CRect item;
    CRect client;
    // A last line still below the view would have its bottom beyond the client area, and one
    // scrolled past would have a negative top.
    ASSERT_EQ(list.GetItemRect(19, &item), LB_OKAY);
    list.GetClientRect(&client);
    EXPECT_GE(item.top, 0);
    EXPECT_LE(item.bottom, client.bottom) << "the newest line is in view";
}

TEST(ListBoxTest, AMultipleSelectionListSelectsRangesBothWays) {
    Host host;
    ASSERT_TRUE(host.Make());
    CListBox list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LBS_MULTIPLESEL, CRect(0, 0, 100, 100), &host, 12));
    for (int i = 0; i < 6; ++i) list.AddString(std::to_string(i).c_str());
    // Both ends of a range are included: 1 to 4 are selected, then 2 and 3 are cleared, which
    // leaves 1 and 4.
    list.SelItemRange(TRUE, 1, 4);
    list.SelItemRange(FALSE, 2, 3);
    // Filled with -1 so that a slot GetSelItems did not write cannot pass for an index.
    std::vector<int> selected(6, -1);
    ASSERT_EQ(list.GetSelItems(6, selected.data()), 2);
    EXPECT_EQ(selected[0], 1);
    EXPECT_EQ(selected[1], 4);
    EXPECT_EQ(list.GetSelCount(), 2);
    // An index of -1 applies the change to all items.
    list.SetSel(-1, TRUE);
    EXPECT_EQ(list.GetSelCount(), 6);
    EXPECT_EQ(list.SetCurSel(0), LB_ERR) << "single selection calls do not apply";
}

TEST(ListBoxTest, AListThatWantsItsKeysDecidesWhatEachDoes) {
    struct Case {
        int answer;
        int selectionAfter;
    };
    // Item 0 is selected when Down is pressed. Answer -2 leaves it there, 3 selects item 3 in
    // place of the usual move, and -1 lets the list box step to 1. A fresh host and list per case
    // keep the selections apart.
    for (const Case c : {Case{-2, 0}, Case{3, 3}, Case{-1, 1}}) {
        Host host;
        ASSERT_TRUE(host.Make());
        KeyList list;
        list.answer = c.answer;
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LBS_WANTKEYBOARDINPUT, CRect(0, 0, 100, 100), &host, 13));
        for (int i = 0; i < 5; ++i) list.AddString(std::to_string(i).c_str());
        list.SetCurSel(0);
        QTest::keyClick(WidgetOf(list), Qt::Key_Down);
        ASSERT_EQ(list.keys.size(), 1u);
        // The caret is still 0 here, as the list is asked before the key has any effect.
        EXPECT_EQ(list.keys.front(), std::make_pair(static_cast<UINT>(VK_DOWN), 0u));
        EXPECT_EQ(list.GetCurSel(), c.selectionAfter) << "answer " << c.answer;
    }
}

TEST(ComboBoxTest, TheUsersSelectionIsReportedAndTheProgramsIsNot) {
    Host host;
    ASSERT_TRUE(host.Make());
    CComboBox combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_SORT, CRect(0, 0, 100, 120), &host, 20));
    // CBS_SORT compares text, not numbers, so the order becomes 115200, 19200, 921600, 9600.
    for (const char* rate : {"921600", "115200", "19200", "9600"}) combo.AddString(rate);
    EXPECT_EQ(combo.GetCurSel(), CB_ERR) << "adding items selects nothing";
    std::string text;
    combo.GetLBText(0, text);
    EXPECT_EQ(text, "115200");
    combo.SetItemData(3, 7);
    EXPECT_EQ(combo.GetItemData(3), 7u);
    EXPECT_EQ(combo.SetCurSel(2), 2);
    // Four items end at index 3, so 4 is refused.
    EXPECT_EQ(combo.SetCurSel(4), CB_ERR);
    // In Windows a refused index also clears the selection, so 2 is set again to give the key
    // press below a known start.
    combo.SetCurSel(2);
    EXPECT_EQ(host.Count(20, CBN_SELCHANGE), 0u);
    QTest::keyClick(WidgetOf(combo), Qt::Key_Down);
    // Down moves the selection from 2 to 3, and this one step by the user yields exactly one
    // CBN_SELCHANGE.
    EXPECT_EQ(combo.GetCurSel(), 3);
    EXPECT_EQ(host.Count(20, CBN_SELCHANGE), 1u);
    // The 120 pixels passed to Create include the dropped-down list, not just the closed control.
    CRect r;
    combo.GetWindowRect(&r);
    EXPECT_LT(r.Height(), 120) << "the control is as high as its edit part";
    // The search is by prefix: "96" fits "9600" but not "921600".
    EXPECT_EQ(combo.SelectString(-1, "96"), 3);
    EXPECT_EQ(combo.FindStringExact(-1, "19200"), 1);
}

TEST(SpinTest, APressAsksTheParentThenMovesAndReports) {
    // AdvanceTimers moves this clock by hand, so the repeat can be checked without holding the
    // button for real time.
    ManualTime time(1000);
    Host host;
    ASSERT_TRUE(host.Make());
    CEdit buddy;
    ASSERT_TRUE(buddy.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 60, 20), &host, 30));
    CSpinButtonCtrl spin;
    ASSERT_TRUE(spin.Create(WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT, CRect(60, 0, 76, 20), &host, 31));
    int lower = 0;
    int upper = 0;
    spin.GetRange(lower, upper);
    // The default range runs backwards, from 100 down to 0; a range has to be set before the up
    // arrow counts upwards.
    EXPECT_EQ(lower, 100);
    EXPECT_EQ(upper, 0);
    spin.SetRange(0, 10);
    // Attached before SetPos, because UDS_SETBUDDYINT writes the position into the buddy's text
    // when it changes.
    spin.SetBuddy(&buddy);
    // SetPos returns the position it replaces, here the initial 0.
    EXPECT_EQ(spin.SetPos(9), 0);
    std::string text;
    buddy.GetWindowText(text);
    EXPECT_EQ(text, "9");

    QWidget* w = WidgetOf(spin);
    // The control is 20 pixels high: y = 3 hits the up arrow in the upper half, and y = 16 further
    // down hits the down arrow.
    const QPoint up(8, 3);
    QTest::mousePress(w, Qt::LeftButton, {}, up);
    ASSERT_EQ(host.deltas.size(), 1u);
    // iPos is the position before the step and iDelta the step proposed, so the parent is asked at
    // 9 and the move to 10 follows its consent.
    EXPECT_EQ(host.deltas[0].iPos, 9);
    EXPECT_EQ(host.deltas[0].iDelta, 1);
    // GetPos keeps the position in the low word; the high word is used to signal an error.
    EXPECT_EQ(LOWORD(spin.GetPos()), 10);
    buddy.GetWindowText(text);
    EXPECT_EQ(text, "10");
    ASSERT_FALSE(host.scrolls.empty());
    EXPECT_EQ(host.scrolls.back(), std::make_pair(SB_THUMBPOSITION, 10u));
    // Held: repeats after half a second, stopping at the upper limit.
    AdvanceTimers(time, 500);
    // The parent is asked again at the limit, so a second entry appears although the position
    // stays at 10.
    EXPECT_EQ(host.deltas.size(), 2u);
    EXPECT_EQ(LOWORD(spin.GetPos()), 10);
    QTest::mouseRelease(w, Qt::LeftButton, {}, up);
    EXPECT_EQ(host.scrolls.back(), std::make_pair(SB_ENDSCROLL, 10u));

    host.refuseDelta = 1;
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, 16));
    EXPECT_EQ(host.deltas.back().iDelta, -1);
    EXPECT_EQ(LOWORD(spin.GetPos()), 10) << "the parent refused the change";
    host.refuseDelta = 0;
    // The same click with consent given moves from 10 to 9, which shows that only the parent's
    // answer held it back before.
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, 16));
    EXPECT_EQ(LOWORD(spin.GetPos()), 9);
}

TEST(SliderTest, AVerticalSliderReportsTheUsersMovesToItsParent) {
    Host host;
    ASSERT_TRUE(host.Make());
    CSliderCtrl slider;
    ASSERT_TRUE(slider.Create(WS_CHILD | WS_VISIBLE | TBS_VERT, CRect(0, 0, 30, 150), &host, 40));
    slider.SetRange(0, 4095);
    slider.SetPageSize(100);
    slider.SetPos(1000);
    EXPECT_EQ(slider.GetPos(), 1000);
    EXPECT_EQ(slider.GetRangeMax(), 4095);
    EXPECT_TRUE(host.scrolls.empty()) << "the program's moves are not reported";
    // One page is 100, so the key takes the slider from 1000 to 1100.
    QTest::keyClick(WidgetOf(slider), Qt::Key_PageDown);
    // Two messages belong to one key press, the page move and the end of tracking, and the checks
    // on their order need both.
    EXPECT_TRUE(PumpUntil([&] { return host.scrolls.size() >= 2; }));
    EXPECT_EQ(slider.GetPos(), 1100) << "down moves towards the maximum, which is at the bottom";
    EXPECT_EQ(host.scrolls[0].first, TB_PAGEDOWN);
    EXPECT_EQ(host.scrolls[1].first, TB_ENDTRACK);
}

namespace {

// Tells its owner of a press before the slider itself moves, as the front panel's faders do.
class TouchSlider : public CSliderCtrl {
public:
    std::vector<int> positionsAtTouch;

protected:
    // The position has to be read before the base class runs, as that call may already move the
    // thumb. The press must still be passed on, or the drag would not start.
    void OnLButtonDown(UINT flags, CPoint point) {
        positionsAtTouch.push_back(GetPos());
        CSliderCtrl::OnLButtonDown(flags, point);
    }
    DECLARE_MESSAGE_MAP()
};
// Naming CSliderCtrl as the base keeps the slider's own handlers working for messages not listed
// here.
BEGIN_MESSAGE_MAP(TouchSlider, CSliderCtrl)
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

}  // namespace

TEST(SliderTest, ASubclassSeesThePressBeforeTheSliderMoves) {
    Host host;
    ASSERT_TRUE(host.Make());
    TouchSlider slider;
    ASSERT_TRUE(slider.Create(WS_CHILD | WS_VISIBLE | TBS_VERT, CRect(0, 0, 30, 150), &host, 41));
    slider.SetRange(0, 100);
    slider.SetPos(0);
    QWidget* w = WidgetOf(slider);
    // Drag the thumb (at the top: the minimum) down.
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(15, 6));
    QTest::mouseMove(w, QPoint(15, 100));
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(15, 100));
    // One press gives one entry, and it holds the position from before the drag.
    ASSERT_EQ(slider.positionsAtTouch.size(), 1u);
    EXPECT_EQ(slider.positionsAtTouch.front(), 0);
    EXPECT_GT(slider.GetPos(), 0);
    // A drag sends at least one TB_THUMBTRACK, then TB_THUMBPOSITION with the final value, then
    // TB_ENDTRACK. The last two are looked up from the end because the number of tracking messages
    // is not fixed.
    ASSERT_GE(host.scrolls.size(), 3u);
    EXPECT_EQ(host.scrolls.front().first, TB_THUMBTRACK);
    EXPECT_EQ(host.scrolls[host.scrolls.size() - 2], std::make_pair(TB_THUMBPOSITION, static_cast<UINT>(slider.GetPos())));
    EXPECT_EQ(host.scrolls.back().first, TB_ENDTRACK);
}

TEST(ProgressTest, ThePositionStaysInTheRangeAndSteppingWraps) {
    Host host;
    ASSERT_TRUE(host.Make());
    CProgressCtrl bar;
    ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE | PBS_SMOOTH, CRect(0, 0, 100, 10), &host, 50));
    // returned is what the call itself gives back, which for the setters is the old value;
    // position is what GetPos reports afterwards.
    struct Step {
        std::function<int()> act;
        int returned;
        int position;
    };
    // The steps build on one another, so their order matters. SetPos(60) is held at 50,
    // OffsetPos(-20) gives 30, and SetStep returns the default step of 10. StepIt then goes from
    // 30 to 45, and the next step to 60 passes the end by 10 and wraps round to 10.
    const std::vector<Step> steps = {
        {[&] { bar.SetRange32(0, 50); return bar.GetPos(); }, 0, 0},
        {[&] { return bar.SetPos(60); }, 0, 50},
        {[&] { return bar.OffsetPos(-20); }, 50, 30},
        {[&] { return bar.SetStep(15); }, 10, 30},
        {[&] { return bar.StepIt(); }, 30, 45},
        {[&] { return bar.StepIt(); }, 45, 10},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].act(), steps[i].returned) << "step " << i;
        EXPECT_EQ(bar.GetPos(), steps[i].position) << "step " << i;
    }
    // Starts at -1, outside the expected values, so that GetRange has to write both.
    int lower = -1;
    int upper = -1;
    bar.GetRange(lower, upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 50);
}

TEST(ListCtrlTest, AReportListKeepsRowsUnderItsColumnsEvenWhenWorkersWrite) {
    Host host;
    ASSERT_TRUE(host.Make());
    CListCtrl log;
    ASSERT_TRUE(log.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_NOCOLUMNHEADER, CRect(0, 0, 200, 100), &host, 60));
    log.SetExtendedStyle(log.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    EXPECT_EQ(log.InsertColumn(0, "Update Log", LVCFMT_LEFT, 1), 0);
    std::thread worker([&] {
        // The current count as index appends the row. This keeps the lines in order because a
        // single thread does the writing.
        for (int i = 0; i < 3; ++i) log.InsertItem(log.GetItemCount(), (" line " + std::to_string(i)).c_str());
    });
    // Pumping comes before the join: the control belongs to this thread, and calls handed over to
    // it can finish only while it handles events. Joining first could leave both threads waiting.
    EXPECT_TRUE(PumpUntil([&] { return log.GetItemCount() == 3; }));
    worker.join();
    EXPECT_EQ(log.GetItemText(2, 0), " line 2");
    EXPECT_EQ(log.InsertColumn(0, "Time"), 0);
    EXPECT_EQ(log.GetItemText(2, 1), " line 2") << "texts move right of a new column";
    log.SetItemText(2, 0, "12:00");
    EXPECT_EQ(log.GetItemText(2, 0), "12:00");
    log.SetItemData(1, 99);
    EXPECT_EQ(log.GetItemData(1), 99u);
    // The second argument gives the new state and the third says which bits may change.
    log.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    // The search begins after the given row, so -1 includes row 0, and starting from row 1 finds
    // no further selection.
    EXPECT_EQ(log.GetNextItem(-1, LVNI_SELECTED), 1);
    EXPECT_EQ(log.GetNextItem(1, LVNI_SELECTED), -1);
    EXPECT_EQ(log.GetSelectedCount(), 1u);
    EXPECT_TRUE(log.DeleteItem(0));
    EXPECT_EQ(log.GetItemCount(), 2);
    EXPECT_TRUE(log.DeleteAllItems());
    EXPECT_EQ(log.GetItemCount(), 0);
}

TEST(IPAddressTest, FieldsSetReadAndCountAsTheyAreFilled) {
    Host host;
    ASSERT_TRUE(host.Make());
    CIPAddressCtrl address;
    ASSERT_TRUE(address.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 120, 20), &host, 70));
    EXPECT_TRUE(address.IsBlank());
    address.SetAddress(192, 168, 0, 44);
    std::string text;
    address.GetWindowText(text);
    EXPECT_EQ(text, "192.168.0.44");
    // At least one report is required; how many a whole address causes is left open.
    EXPECT_GE(host.Count(70, EN_CHANGE), 1u);
    // filled counts the fields that hold a number, as GetAddress returns it; blank fields read as
    // zero in value.
    struct Case {
        const char* typed;
        int filled;
        DWORD value;
    };
    // In "1..3.4" the second field is blank, so three fields count and the address reads 1.0.3.4.
    // "192.168" fills two and leaves the last two at zero.
    const Case cases[] = {
        {"10.0.44.1", 4, MAKEIPADDRESS(10, 0, 44, 1)},
        {"192.168", 2, MAKEIPADDRESS(192, 168, 0, 0)},
        {"1..3.4", 3, MAKEIPADDRESS(1, 0, 3, 4)},
        {"", 0, 0},
    };
    for (const auto& c : cases) {
        address.SetWindowText(c.typed);
        // All bits set, so the empty text shows that GetAddress writes 0 and does not just leave
        // the variable alone.
        DWORD value = 0xFFFFFFFF;
        EXPECT_EQ(address.GetAddress(value), c.filled) << c.typed;
        EXPECT_EQ(value, c.value) << c.typed;
    }
    address.SetAddress(1, 2, 3, 4);
    address.ClearAddress();
    EXPECT_TRUE(address.IsBlank());
}

TEST(StaticTest, ABitmapStaticTakesThePicturesSizeUnlessToldToKeepItsOwn) {
    Host host;
    ASSERT_TRUE(host.Make());
    CBitmap picture;
    picture.CreateCompatibleBitmap(nullptr, 24, 18);
    struct Case {
        DWORD extra;
        int width;
        int height;
    };
    // The rectangle from (5, 5) to (55, 45) is 50 by 40. Without SS_REALSIZECONTROL the control
    // takes the picture's 24 by 18; with it the 50 by 40 stay.
    for (const Case c : {Case{0, 24, 18}, Case{SS_REALSIZECONTROL, 50, 40}}) {
        CStatic image;
        ASSERT_TRUE(image.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP | c.extra, CRect(5, 5, 55, 45), &host));
        // SetBitmap returns the picture held before, which is none the first time.
        EXPECT_EQ(image.SetBitmap(picture), nullptr);
        EXPECT_EQ(image.GetBitmap(), static_cast<HBITMAP>(picture));
        CRect r;
        image.GetClientRect(&r);
        EXPECT_EQ(r.Width(), c.width);
        EXPECT_EQ(r.Height(), c.height);
        // Takes the picture out again before the static goes, so the same bitmap can serve the
        // next case.
        EXPECT_EQ(image.SetBitmap(nullptr), static_cast<HBITMAP>(picture));
    }
}

namespace {
// Counts the presses that reach this window and does not pass them to the base class, so the
// counts of parent and child show which of them took a click.
class ClickCounter : public CWnd {
public:
    int clicks = 0;

protected:
    void OnLButtonDown(UINT, CPoint) { ++clicks; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(ClickCounter, CWnd)
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()
}  // namespace

TEST(ButtonTest, AMultiLineButtonBreaksItsTextIntoLinesItsWidthHolds) {
    struct Case {
        DWORD style;
        bool wrapped;
    };
    for (const Case c : {Case{BS_PUSHBUTTON | BS_MULTILINE, true}, Case{BS_AUTOCHECKBOX | BS_MULTILINE, true},
                         Case{BS_PUSHBUTTON, false}}) {
        Host host;
        ASSERT_TRUE(host.Make());
        CButton button;
        ASSERT_TRUE(button.Create("Write to all Ports", WS_CHILD | WS_VISIBLE | c.style, CRect(10, 10, 80, 46), &host, 82));
        Pump();
        // Line breaks are put only into the Qt widget's text, so the wrapping is read there and
        // not from GetWindowText.
        auto* widget = qobject_cast<QAbstractButton*>(WidgetOf(button));
        ASSERT_NE(widget, nullptr);
        const QStringList lines = widget->text().split(QLatin1Char('\n'));
        std::string text;
        button.GetWindowText(text);
        EXPECT_EQ(text, "Write to all Ports") << "the window keeps its text";
        EXPECT_EQ(lines.size() > 1, c.wrapped) << widget->text().toStdString();
        if (!c.wrapped) continue;
        // The button spans 10 to 80, so no line may be wider than 70 pixels.
        for (const QString& line : lines) EXPECT_LE(widget->fontMetrics().horizontalAdvance(line), 70) << line.toStdString();
        // Wider, it takes fewer lines.
        button.MoveWindow(10, 10, 200, 36);
        // Checked without pumping again: the text has to be laid out anew within MoveWindow
        // itself, back to one unbroken line at 200 pixels.
        EXPECT_EQ(widget->text(), QStringLiteral("Write to all Ports"));
    }
}

TEST(StaticTest, ATextWiderThanItsOneLineIsDrawnNarrowedOnThatLine) {
    // "Baud Rate" in a one-line static a tenth narrower than the text: both words on the line,
    // where wrapping would leave "Baud" alone on it and drop "Rate" below the control.
    Host host;
    ASSERT_TRUE(host.Make());
    CFont font;
    font.CreateFont(14, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                    DEFAULT_QUALITY, FF_SWISS, "Liberation Sans");
    // Measured with the Qt font made from the same HFONT, so the width holds for whichever font
    // the system supplies.
    const QFontMetrics metrics(detail::QtFontOf(static_cast<HFONT>(font.m_hObject)));
    const int natural = metrics.horizontalAdvance(QStringLiteral("Baud Rate"));
    // A natural width of 60 would give 54, too narrow for both words at their normal spacing.
    const int width = natural * 9 / 10;
    CStatic label;
    ASSERT_TRUE(label.Create("Baud Rate", WS_CHILD | WS_VISIBLE | SS_LEFT, CRect(0, 0, width, metrics.height()), &host, 82));
    label.SetFont(&font);
    Pump();
    const QImage picture = WidgetOf(label)->grab().toImage();
    // The top right corner serves as the background colour, so it must stay free of text.
    const QColor background = picture.pixelColor(width - 1, 0);
    // Becomes the last column with any pixel unlike the background; -1 means nothing was drawn.
    int rightmost = -1;
    for (int x = 0; x < picture.width(); ++x)
        for (int y = 0; y < picture.height(); ++y)
            if (picture.pixelColor(x, y) != background) rightmost = std::max(rightmost, x);
    // "Baud" alone covers roughly half the line, so ink beyond three quarters comes from "Rate".
    // At a width of 54 it has to pass column 40.
    EXPECT_GT(rightmost, width * 3 / 4) << "the second word is on the line, of " << width;
}

TEST(StaticTest, OnlyAPlainLeftStaticWrapsAndOnlyASimpleOneJoinsItsLines) {
    // Whether anything is drawn below the first line: a given line break shows in the plain
    // and the no-wrap styles; a line too long wraps only in the plain style.
    struct Case {
        DWORD type;
        const char* text;
        bool secondLine;
    };
    const Case cases[] = {
        {SS_LEFT, "Copying\nfile", true},
        {SS_LEFTNOWORDWRAP, "Copying\nfile", true},
        {SS_SIMPLE, "Copying\nfile", false},
        {SS_LEFT, "many words that will not fit on one line", true},
        {SS_LEFTNOWORDWRAP, "many words that will not fit on one line", false},
    };
    for (const Case& c : cases) {
        Host host;
        ASSERT_TRUE(host.Make());
        CStatic label;
        ASSERT_TRUE(label.Create(c.text, WS_CHILD | WS_VISIBLE | c.type, CRect(0, 0, 90, 60), &host, 81));
        CFont font;
        font.CreateFont(14, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                        DEFAULT_QUALITY, FF_SWISS, "Liberation Sans");
        label.SetFont(&font);
        Pump();
        const QImage picture = WidgetOf(label)->grab().toImage();
        const int lineHeight = 19;  // a 14-pixel font's line and more
        // Takes the bottom right pixel of the 90 by 60 label as background; the texts must not
        // reach that corner.
        const QColor background = picture.pixelColor(89, 59);
        bool below = false;
        // Starts at row 20, under the first line, and stops at the first pixel that differs.
        for (int y = lineHeight + 1; y < 60 && !below; ++y)
            for (int x = 0; x < 90 && !below; ++x) below = picture.pixelColor(x, y) != background;
        EXPECT_EQ(below, c.secondLine) << c.type << " " << c.text;
    }
}

TEST(StaticTest, ADisabledChildGivesItsClicksToItsParentUntilItIsEnabled) {
    ClickCounter parent;
    ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 60, nullptr, nullptr));
    ClickCounter child;
    ASSERT_TRUE(child.CreateEx(0, AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE | WS_DISABLED, 10, 10, 40, 20,
                               parent.GetSafeHwnd(), nullptr));
    Pump();
    QWidget* top = WidgetOf(parent);
    const QPoint at(20, 15);
    // Sends the click to the child's widget in both calls, so the parent's count can rise only if
    // the child passes the click on. A failed ASSERT here leaves just the lambda, not the test.
    const auto click = [&] {
        QWidget* target = top->childAt(at);
        ASSERT_EQ(target, WidgetOf(child));
        // QTest wants coordinates of the target: (20, 15) in the parent is (10, 5) in the child,
        // which sits at (10, 10).
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(top, at));
    };
    click();
    EXPECT_EQ(child.clicks, 0) << "disabled, it takes no click";
    EXPECT_EQ(parent.clicks, 1) << "the parent gets it";
    child.EnableWindow(TRUE);
    click();
    // Once enabled the child keeps the click, and the parent's count stays at 1 from before.
    EXPECT_EQ(child.clicks, 1);
    EXPECT_EQ(parent.clicks, 1);
}

TEST(StaticTest, TheMouseGoesThroughAStaticWithoutNotifyButNotThroughItsChildren) {
    // A click on the static reaches its parent only without SS_NOTIFY; a click on a window
    // inside the static reaches that window either way.
    struct Case {
        DWORD notify;
        QPoint at;
        int parentClicks;
        int innerClicks;
    };
    // The label covers (10, 10) to (90, 40) and the inner window, placed relative to it, (30, 20)
    // to (70, 40). So (15, 15) meets only the label, while (40, 25) meets the inner window.
    for (const Case c : {Case{0, {15, 15}, 1, 0}, Case{SS_NOTIFY, {15, 15}, 0, 0}, Case{0, {40, 25}, 0, 1},
                         Case{SS_NOTIFY, {40, 25}, 0, 1}}) {
        ClickCounter parent;
        ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 60, nullptr, nullptr));
        CStatic label;
        ASSERT_TRUE(label.Create("Click", WS_CHILD | WS_VISIBLE | SS_LEFT | c.notify, CRect(10, 10, 90, 40), &parent, 80));
        ClickCounter inner;
        ASSERT_TRUE(inner.CreateEx(0, AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, 20, 10, 40, 20, label.GetSafeHwnd(),
                                   nullptr));
        Pump();
        QWidget* top = WidgetOf(parent);
        QWidget* target = top->childAt(c.at);
        // No child at the point accepts the mouse, as with a static lacking SS_NOTIFY, so the
        // click goes to the parent itself.
        if (target == nullptr) target = top;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(top, c.at));
        EXPECT_EQ(parent.clicks, c.parentClicks) << "notify=" << c.notify << " at " << c.at.x();
        EXPECT_EQ(inner.clicks, c.innerClicks) << "notify=" << c.notify << " at " << c.at.x();
    }
}
