// The routing page on its own: the engine's records and channel flags, the grid and return
// cells, the buttons and their prompts, with DeskEngine's end of the console link listening.

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <optional>
#include <vector>

#include "common/wire/EventMessage.h"
#include "deskscreen/pages/modules/LSSelRoutingWindow.h"
#include "deskscreen/widgets/WidgetMessages.h"
#include "deskscreen/pages/tests/PageTest.h"
#include "framework/windows/tests/FrameworkTestSupport.h"

namespace {

using namespace korvane;
using namespace std::chrono_literals;
using Page = CLSSelRoutingWindow;


LPARAM At(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

std::int32_t Entry(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2 = 0, std::uint8_t b3 = 0) {
    return static_cast<std::int32_t>(b0 | (b1 << 8) | (b2 << 16) | (static_cast<std::uint32_t>(b3) << 24));
}

class RoutingPageTest : public test::PageTest {
protected:
    RoutingPageTest() {
        OpenMain(main);
        page.Create("", 0, CRect(0, 191, 640, 453), &main, Page::kPageId);
        page.SetNumberOfChannels(64);
        page.Show(SW_SHOW);
    }

    // A click on grid cell (visible column, row).
    void ClickCell(int column, int row) {
        page.GetGrid().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(column * 20 + 5, 13 + row * 17 + 5));
    }
    void Press(UINT id) { page.SendMessage(WM_BITMAPBUTTON, 1, reinterpret_cast<LPARAM>(page.GetButton(id))); }

    CWnd main;
    Page page{sink};
};

TEST_F(RoutingPageTest, AChannelWithoutFlagsIsDisabledAndIgnoresClicks) {
    for (int row = 0; row < 12; ++row) EXPECT_EQ(page.GridLook(2, row), CSelRoutingWnd::Disabled);
    ClickCell(2, 5);
    EXPECT_TRUE(NothingSent());
    // Flags for channels past the grid are dropped, never used as an index.
    page.SetChannelFlags(64, 1, 1);
    page.SetChannelFlags(-1, 1, 1);
    EXPECT_FALSE(page.IsChannelView());
}

TEST_F(RoutingPageTest, ABusCellSendsThePathsWholeEntryAndTheEchoChangesNothing) {
    page.SetChannelFlags(3, 1, 0);
    EXPECT_TRUE(page.IsChannelView());
    EXPECT_EQ(page.GetViewMode(), 2);
    EXPECT_FALSE(page.IsShownControl(Page::LinkButton));
    EXPECT_TRUE(page.IsShownControl(Page::ChannelSelector));
    page.SetPathEntry(RoutingSelectMessage{3, Entry(0x00, 0x04, 0x80)});  // monitor flag and bus 8 of the monitor path
    ClickCell(3, 4 + 2);  // bus 3 of the channel path
    const auto sent = Next<RoutingSelectMessage>();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->channel, 3);
    EXPECT_EQ(sent->value, Entry(0x04, 0x04, 0x80));
    EXPECT_EQ(page.GetDisplay().ShownText(), u"04");
    page.SetPathEntry(*sent);
    EXPECT_TRUE(NothingSent());
    EXPECT_EQ(page.GridLook(3, 6), CSelRoutingWnd::Set);
    // The drawn cell: green at its place in the grid.
    test::Pump();
    const QImage grid = test::WidgetOf(page.GetGrid())->grab().toImage();
    const QColor cell = grid.pixelColor(3 * 20 + 9, 13 + 6 * 17 + 7);
    EXPECT_GT(cell.green(), 150);
    EXPECT_LT(cell.red(), 120);
}

TEST_F(RoutingPageTest, AnEnginePathOutOfViewScrollsTheGridAndBadPathsAreDropped) {
    page.SetPathEntry(RoutingSelectMessage{40, Entry(1, 0)});
    EXPECT_EQ(page.GetSelectedPath(), 40);
    EXPECT_LE(page.GetFirstVisibleChannel(), 40);
    EXPECT_GT(page.GetFirstVisibleChannel() + 16, 40);
    for (const int bad : {-1, 76}) {
        page.SetPathEntry(RoutingSelectMessage{bad, Entry(0xFF, 0xFF, 0xFF, 0xFF)});
        EXPECT_EQ(page.GetSelectedPath(), 40) << bad;
    }
    EXPECT_EQ(page.EntryValue(75), 0);
    EXPECT_EQ(page.EntryValue(0), 0);
    // Sixteen channels leave two blocks and no scrolling.
    page.SetNumberOfChannels(16);
    EXPECT_EQ(page.GetHighestPosition(), 0);
    EXPECT_EQ(page.GetScrollPosition(), 0);
    page.Scroll(SB_LINERIGHT, 0);
    EXPECT_EQ(page.GetScrollPosition(), 0);
}

TEST_F(RoutingPageTest, ReturnCellsToggleTheirBits) {
    const struct {
        int path, cell, byte;
        std::uint8_t bit;
    } cases[] = {{64, 0, 1, 0x01}, {71, 1, 1, 0x02}, {72, 0, 1, 0x04}, {73, 1, 1, 0x08}, {74, 2, 0, 0x10}, {75, 3, 0, 0x80}};
    for (const auto& c : cases) {
        const CRect r = Page::ReturnCellRect(c.path, c.cell);
        page.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(r.left + 3, r.top + 3));
        const auto sent = Next<RoutingSelectMessage>();
        ASSERT_TRUE(sent) << c.path;
        EXPECT_EQ(sent->channel, c.path);
        EXPECT_EQ(page.EntryByte(c.path, c.byte), c.bit) << c.path << " " << c.cell;
        EXPECT_EQ(page.ReturnLook(c.path, c.cell), CSelRoutingWnd::Set);
    }
}

TEST_F(RoutingPageTest, SetAllAndClearFollowTheSelectedPath) {
    page.SetChannelFlags(0, 1, 1);
    ASSERT_EQ(page.GetViewMode(), 1);
    RoutingMessage table;
    table.values[0] = Entry(0x0F, 0x0F, 0xF0, 0x03);
    table.values[64] = Entry(0, 0x03);
    table.values[72] = Entry(0x03, 0x0C);
    page.SetRoutingTable(table);
    Press(Page::MonitorSelector);
    const auto selector = Next<EventMessage>();
    ASSERT_TRUE(selector);
    EXPECT_EQ(selector->code, 7);
    EXPECT_EQ(selector->value(), 1);
    page.SetRoutingTable(RoutingMessage{});
    Press(Page::SetAllButton);
    auto sent = Next<RoutingMessage>();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->values[5], Entry(0, 0x0C)) << "only the monitor path's flags";
    // Clear with the channel path: the monitor path's buses and flags stay, the returns go.
    page.SetRoutingTable(table);
    Press(Page::ChannelSelector);
    ASSERT_TRUE(Next<EventMessage>());
    Press(Page::ClearButton);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Clear Console Routing");
    EXPECT_EQ(boxes[0].text, "Clear all 'Channel Path' and 'Reverb/8T' routing?");
    sent = Next<RoutingMessage>();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->values[0], Entry(0x00, 0x0C, 0xF0, 0x02));
    EXPECT_EQ(sent->values[64], 0);
    EXPECT_EQ(sent->values[72], 0);
    // Cancel changes and sends nothing.
    answer = IDCANCEL;
    page.SetRoutingTable(table);
    Press(Page::ClearButton);
    EXPECT_TRUE(NothingSent());
    EXPECT_EQ(page.EntryValue(0), table.values[0]);
}

TEST_F(RoutingPageTest, ThePlainViewsButtonsWorkOnEveryChannel) {
    RoutingMessage table;
    table.values[9] = Entry(0xFF, 0x01);
    page.SetRoutingTable(table);
    Press(Page::LinkButton);
    auto sent = Next<RoutingMessage>();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->values[9], Entry(0xFF, 0x0D));
    EXPECT_EQ(sent->values[63], Entry(0, 0x0C));
    Press(Page::ClearButton);
    EXPECT_EQ(boxes.back().text, "Clear All Routing?");
    sent = Next<RoutingMessage>();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->values, RoutingMessage{}.values);
    // The selectors do nothing before the channel view.
    Press(Page::MonitorSelector);
    EXPECT_TRUE(NothingSent());
    EXPECT_EQ(page.GetSelector(), CSelRoutingWnd::ChannelPath);
}

}  // namespace

namespace {

// Pixels of a band of the picture that are not the given background.
int InkIn(const QImage& image, const QRect& band, QColor background) {
    int ink = 0;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x)
            if (image.pixelColor(x, y) != background) ++ink;
    return ink;
}

TEST_F(RoutingPageTest, TheLegendSitsOnTheRowsTheNumbersScrollAndEveryReturnCellIsDrawn) {
    test::Pump();
    const QImage before = test::WidgetOf(page)->grab().toImage();
    // The legend at (5,36): each of the twelve rows carries its label beside the row's cells.
    const QColor legend(28, 30, 40);
    for (int row = 0; row < 12; ++row) {
        EXPECT_GT(InkIn(before, QRect(7, 37 + 17 * row, 50, 15), legend), 0) << "row " << row;
    }
    EXPECT_EQ(InkIn(before, QRect(7, 37 + 17 * 11 + 15, 50, 2), legend), 0) << "nothing below the last row";
    // The empty cells of the 8T and reverb returns, on the page's background.
    for (int path = 64; path < 76; ++path)
        for (int cell = 0; cell < (path < 72 ? 2 : 4); ++cell) {
            const CRect r = Page::ReturnCellRect(path, cell);
            EXPECT_EQ(before.pixelColor(r.CenterPoint().x, r.CenterPoint().y), QColor(30, 30, 40)) << path << "/" << cell;
        }

    // One block on: the first column is numbered 9, as the ninth was before.
    const QImage numbers = test::WidgetOf(page.GetGrid())->grab().toImage();
    page.Scroll(SB_LINERIGHT, 0);
    ASSERT_EQ(page.GetFirstVisibleChannel(), 8);
    test::Pump();
    const QImage scrolled = test::WidgetOf(page.GetGrid())->grab().toImage();
    EXPECT_EQ(scrolled.copy(0, 0, 20, 12), numbers.copy(160, 0, 20, 12));
    EXPECT_NE(scrolled.copy(0, 0, 20, 12), numbers.copy(0, 0, 20, 12));
}

}  // namespace
