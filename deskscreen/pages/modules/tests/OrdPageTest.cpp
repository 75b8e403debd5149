// The processing-order page on its own: the engine's channel state and path names, drags that
// reorder the paths, the switch strips and "all" buttons, with DeskEngine's end of the console
// link listening.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "common/wire/EventMessage.h"
#include "deskscreen/pages/modules/LSORDWindow.h"
#include "deskscreen/widgets/WidgetMessages.h"
#include "deskscreen/pages/tests/PageTest.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "testkit/fixtures/ManualTime.h"

namespace {

using namespace korvane;
using namespace std::chrono_literals;
using Row = CORDWnd::Row;


LPARAM At(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

std::vector<std::uint8_t> State(int channel, std::uint8_t flags, Row one, Row two) {
    std::vector<std::uint8_t> data = {static_cast<std::uint8_t>(channel), flags};
    data.insert(data.end(), one.begin(), one.end());
    data.insert(data.end(), two.begin(), two.end());
    return data;
}

class OrdPageTest : public test::PageTest {
protected:
    OrdPageTest() {
        OpenMain(main);
        page.Create("", 0, CRect(0, 212, 640, 452), &main, CLSORDWindow::kPageId);
        page.Show(SW_SHOW);
    }
    void Apply(const std::vector<std::uint8_t>& data) { page.SetChannelState(data); }
    // Drags from one page point to another.
    void Drag(CPoint from, CPoint to) {
        page.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(from.x, from.y));
        page.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(to.x, to.y));
        page.SendMessage(WM_LBUTTONUP, 0, At(to.x, to.y));
    }
    static std::vector<std::uint8_t> Rows(const EventMessage& e) {
        return std::vector<std::uint8_t>(e.data.begin(), e.data.begin() + 10);
    }

    testkit::ManualTime time{1000};
    CWnd main;
    CLSORDWindow page{sink};
};

TEST_F(OrdPageTest, TheChannelStatePlacesTheItemsAndTheirSecondEq) {
    Apply(State(9, 0x03 | 0x08, {1, 3, 0, 9}, {2, 0, 0, 0}));
    EXPECT_EQ(page.GetChannelDisplay().ShownText(), u"10");
    EXPECT_EQ(page.GetItemRect(1), CRect(200, 51, 241, 92));
    EXPECT_EQ(page.GetItemRect(3), CRect(290, 51, 331, 92));
    EXPECT_EQ(page.GetItemRect(2), CRect(200, 109, 241, 150));
    EXPECT_EQ(page.GetRow(0), (Row{1, 3, 0, 0})) << "a kind outside 1-4 leaves its slot empty";
    EXPECT_TRUE(page.IsItemShown(1));
    EXPECT_TRUE(page.IsItemShown(2));
    EXPECT_FALSE(page.IsItemShown(4)) << "listed by neither row";
    EXPECT_TRUE(page.GetKindState(1));
    EXPECT_FALSE(page.GetKindState(2));
    // Flags bits 0 and 4: the second EQ item instead of the path item; bit 1 clear hides dynamics.
    Apply(State(9, 0x11, {1, 2, 0, 0}, {0, 0, 0, 0}));
    EXPECT_FALSE(page.IsItemShown(2));
    EXPECT_TRUE((page.GetSecondEq().GetStyle() & WS_VISIBLE) != 0);
    EXPECT_FALSE(page.IsItemShown(1));
}

TEST_F(OrdPageTest, DropsReorderThePathsAndAlwaysSendTheOrder) {
    struct Case {
        const char* name;
        Row one, two;
        CPoint from, to;
        Row oneAfter, twoAfter;
    };
    const Case cases[] = {
        // The only item of row 1 between the two of row 2 (left edge 250).
        {"to the other row", {3, 0, 0, 0}, {1, 2, 0, 0}, {210, 60}, {260, 118}, {0, 0, 0, 0}, {1, 3, 2, 0}},
        // A left edge at exactly 290 counts as 291: after the item in that slot.
        {"on a slot edge", {3, 0, 0, 0}, {1, 2, 4, 0}, {210, 60}, {300, 118}, {0, 0, 0, 0}, {1, 2, 3, 4}},
        // Within its row, past the next item.
        {"within the row", {1, 2, 3, 0}, {0, 0, 0, 0}, {210, 60}, {310, 60}, {2, 1, 3, 0}, {0, 0, 0, 0}},
        {"outside both rows", {1, 2, 0, 0}, {4, 0, 0, 0}, {210, 60}, {400, 200}, {1, 2, 0, 0}, {4, 0, 0, 0}},
        // A drop at the far left lands first.
        {"to the far left", {1, 2, 0, 0}, {4, 0, 0, 0}, {300, 60}, {5, 120}, {1, 0, 0, 0}, {2, 4, 0, 0}},
    };
    for (const Case& c : cases) {
        Apply(State(0, 0x03, c.one, c.two));
        Drag(c.from, c.to);
        const auto sent = Next<EventMessage>();
        ASSERT_TRUE(sent) << c.name;
        EXPECT_EQ(sent->code, 18) << c.name;
        EXPECT_EQ(sent->argument, 10) << c.name;
        std::vector<std::uint8_t> expected = {0, 0};
        expected.insert(expected.end(), c.oneAfter.begin(), c.oneAfter.end());
        expected.insert(expected.end(), c.twoAfter.begin(), c.twoAfter.end());
        EXPECT_EQ(Rows(*sent), expected) << c.name;
        EXPECT_FALSE(page.IsDragging());
    }
}

TEST_F(OrdPageTest, TheStripBelowAnItemSwitchesItsModule) {
    Apply(State(0, 0x03, {1, 3, 0, 0}, {4, 0, 0, 0}));
    page.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(300, 85));  // below kind 3
    auto sent = Next<EventMessage>();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->code, 20);
    EXPECT_EQ(sent->value(), 1);
    page.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(210, 88));  // below kind 1
    sent = Next<EventMessage>();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->code, 12);
    EXPECT_EQ(sent->value(), 0);
    // With the link closed the strips and "all" buttons still switch the page's own states and
    // a drag still reorders; nothing goes out.
    sink.SetOpen(false);
    page.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(210, 145));  // below kind 4
    EXPECT_TRUE(page.GetKindState(4));
    page.SendMessage(WM_BITMAPBUTTON, 1, reinterpret_cast<LPARAM>(&page.GetAllButton(0)));
    Drag({210, 60}, {210, 120});
    EXPECT_EQ(page.GetRow(1), (Row{4, 1, 0, 0})) << "a left edge at 200 counts as 201: after kind 4";
    EXPECT_TRUE(NothingSent());
    // The "all" press above turned row 1's master flag on: the next one turns it off.
    sink.SetOpen(true);
    page.SendMessage(WM_BITMAPBUTTON, 1, reinterpret_cast<LPARAM>(&page.GetAllButton(0)));
    sent = Next<EventMessage>();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->code, 20);
    EXPECT_EQ(sent->value(), 0);
}

TEST_F(OrdPageTest, TheAllButtonSwitchesTheRowToItsMasterFlag) {
    Apply(State(0, 0x03 | 0x08, {1, 2, 3, 0}, {0, 0, 0, 0}));  // dynamics on, EQ off
    page.SendMessage(WM_BITMAPBUTTON, 1, reinterpret_cast<LPARAM>(&page.GetAllButton(0)));
    // Master now on: EQ (off) is switched, dynamics (on) is not, kind 3 gets 1.
    auto first = Next<EventMessage>();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->code, 11);
    auto second = Next<EventMessage>();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->code, 20);
    EXPECT_EQ(second->value(), 1);
    EXPECT_TRUE(NothingSent());
    EXPECT_FALSE(page.GetKindState(2)) << "the engine's next state brings it";
    // An empty row has no master to toggle.
    page.SendMessage(WM_BITMAPBUTTON, 1, reinterpret_cast<LPARAM>(&page.GetAllButton(1)));
    EXPECT_TRUE(NothingSent());
}

TEST_F(OrdPageTest, PathNamesFillTheTablesAndStopAtTheLastChannel) {
    Apply(State(9, 0x03, {1, 0, 0, 0}, {0, 0, 0, 0}));
    std::vector<std::uint8_t> data(193, 0);
    data[0] = 8;
    const auto put = [&](std::size_t at, const char* text) {
        for (std::size_t i = 0; text[i] != 0; ++i) data[at + i] = static_cast<std::uint8_t>(text[i]);
    };
    put(1 + 12, "Vocal");
    put(97 + 12, "VocalMonitor");  // twelve characters without a terminator
    page.SetPathNames(data);
    EXPECT_EQ(page.NameText(0), "Vocal");
    EXPECT_EQ(page.NameText(1), "VocalMonitor");
    // Channels 72 to 79: the last four are past the table and dropped.
    std::vector<std::uint8_t> late(193, 'x');
    late[0] = 72;
    page.SetPathNames(late);
    EXPECT_EQ(page.PathName(0, 75), "xxxxxxxxxxxx");
    EXPECT_EQ(page.PathName(0, 76), "");
    late[0] = 255;
    page.SetPathNames(late);
    // A channel past the table names nothing.
    Apply(State(200, 0x03, {0, 0, 0, 0}, {0, 0, 0, 0}));
    EXPECT_EQ(page.NameText(0), "");
}

TEST_F(OrdPageTest, SwitchedOnItemsBlinkButNotDuringADrag) {
    Apply(State(0, 0x03 | 0x20, {3, 0, 0, 0}, {0, 0, 0, 0}));
    const HBITMAP set = page.GetItem(3).GetBitmap();
    const auto tick = [this] { test::AdvanceTimers(time, CLSORDWindow::kBlinkMs); };
    tick();  // 1: set
    EXPECT_EQ(page.GetItem(3).GetBitmap(), set);
    tick();  // 2: set
    EXPECT_EQ(page.GetItem(3).GetBitmap(), set);
    tick();  // 3: clear
    const HBITMAP clear = page.GetItem(3).GetBitmap();
    EXPECT_NE(clear, set);
    page.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(210, 60));
    ASSERT_TRUE(page.IsDragging());
    for (int i = 0; i < 3; ++i) {
        tick();
        EXPECT_EQ(page.GetItem(3).GetBitmap(), clear) << "no blink while dragging";
    }
    page.SendMessage(WM_LBUTTONUP, 0, At(210, 60));
    EXPECT_TRUE(Next<EventMessage>());
}

}  // namespace
