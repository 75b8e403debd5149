// The file list box on its own: a plain owner window records what the list tells it; a fake
// text measure (one pixel a character) makes the shortening exact.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QWidget>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "deskscreen/pages/filing/MacListBox.h"
#include "deskscreen/pages/filing/MiddleEllipsis.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "framework/windows/tests/FrameworkTestSupport.h"

namespace {

using namespace korvane;

// Counts the bytes that are not UTF-8 continuation bytes, which have the form 10xxxxxx. For C3 84
// the first byte counts and the second does not, giving one character.
int CodePoints(std::string_view text) {
    int n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

TEST(MiddleEllipsisTest, ShortensAroundTheMiddleKeepingTheCharacterAfterTheDots) {
    const struct {
        const char* name;
        int width;
        const char* shown;
    } cases[] = {
        {"ABCDEFGHIJ", 10, "ABCDEFGHIJ"},  // fits
        {"ABCDEFGHIJ", 9, "ABC...HIJ"},    // the middle three become dots, then one before them goes
        {"ABCDEFGHIJ", 8, "ABC...HJ"},     // behind the dots: "H" stays, "I" goes
        {"ABCDEFGHIJ", 7, "AB...HJ"},
        {"ABCDEFGHIJ", 6, "AB...H"},
        {"\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\xA9\xC3\xA8\xC3\xAA", 8,
         "\xC3\x84\xC3\x96\xC3\x9C...\xC3\xA9\xC3\xAA"},  // by code point, never by byte
    };
    // The last name has ten characters in twenty bytes and is cut like the Latin one at width 8:
    // the first three, the dots, the eighth and the tenth. Cutting by bytes would split a
    // character.
    for (const auto& c : cases) EXPECT_EQ(ShortenMiddle(c.name, c.width, CodePoints), c.shown) << c.name << " " << c.width;
}

TEST(MiddleEllipsisTest, AColumnTooNarrowForAnyFormStillEnds) {
    // The dots alone measure three, so nothing that holds them fits in 0. The shortening has to
    // stop all the same, with no more than three bytes left.
    const std::string shown = ShortenMiddle("A long store name", 0, CodePoints);
    EXPECT_LE(shown.size(), 3u);
}

// The list's owner: keeps the selection notices and the edit's names, and answers the edit.
class CListOwner : public CWnd {
public:
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
        if (msg == WM_COMMAND && HIWORD(wp) == LBN_SELCHANGE) ++selChanges;
        if (msg == CMacListBox::kEditDoneMessage) {
            // The message hands over a string on the heap, and the owner must free it. A null
            // pointer means the edit was cancelled and is kept as an empty optional.
            std::unique_ptr<std::string> name(reinterpret_cast<std::string*>(wp));
            names.push_back(name ? std::optional<std::string>(*name) : std::nullopt);
            // The answer decides what the list does next: 1 lets it close the edit, 0 makes it
            // keep the edit open.
            return acceptEdits ? 1 : 0;
        }
        if (msg == CMacListBox::kFilingCommandMessage) ++loadCommands;
        return CWnd::WindowProc(msg, wp, lp);
    }
    int selChanges = 0;
    int loadCommands = 0;
    bool acceptEdits = true;
    std::vector<std::optional<std::string>> names;
};

// The owner is declared before the list, so the list is destroyed first, while its parent window
// still exists. Tests send messages to the list and read its selection, its edit and the owner's
// counters.
class MacListBoxTest : public ::testing::Test {
protected:
    MacListBoxTest() {
        res::RegisterDeskScreenResources();
        owner.CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), "owner", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                       nullptr);
        // A Stores column: 122 wide and 96 high, so 111 pixels and 8 rows remain for the names.
        list.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(502, 225, 624, 321), &owner, 1015);
        // Six pixels a character, whatever font is installed, so the widths of names can be worked
        // out by hand.
        list.SetTextMeasure([](std::string_view t) { return 6 * CodePoints(t); });
    }
    // AddItem sorts, so a row's index follows the sorted order and not the order given. Tests that
    // need fixed places use InsertItem with -1. The paint at the end makes the rows ready for
    // clicks.
    void Fill(std::vector<std::string> names, int folder = 0) {
        for (const auto& n : names) list.AddItem(n, folder);
        Paint();
    }
    // Painting writes each row's text width, which clicks are judged by.
    QImage Paint() { return test::WidgetOf(list)->grab().toImage(); }
    CPoint OnItem(int item) {
        const CRect r = list.GetItemTextRect(item);
        return CPoint(r.left + 2, r.top + r.Height() / 2);
    }
    // A left press is followed by its release. A right press is sent alone, as the release goes to
    // the menu and never reaches the list.
    void Click(CPoint p, UINT flags = 0, UINT down = WM_LBUTTONDOWN) {
        list.SendMessage(down, (down == WM_LBUTTONDOWN ? MK_LBUTTON : MK_RBUTTON) | flags, MAKELPARAM(p.x, p.y));
        if (down == WM_LBUTTONDOWN) list.SendMessage(WM_LBUTTONUP, flags, MAKELPARAM(p.x, p.y));
    }
    std::vector<int> Selected() { return list.GetSelectedItems(); }

    CListOwner owner;
    CMacListBox list;
};

TEST_F(MacListBoxTest, NamesAreDrawnWithoutExtensionAndShortenedToTheColumn) {
    Fill({"Verse 1.rcl", "Mix.old", "A store name far too long for one column.rcl"});
    // Seventeen characters make 102 pixels, the most that fit in 103; an eighteenth would make
    // 108.
    EXPECT_EQ(list.DisplayName(0), "A store...ocolumn") << "sorted, shortened to 111 - 8 pixels";
    EXPECT_EQ(list.DisplayName(1), "Mix");
    EXPECT_EQ(list.DisplayName(2), "Verse 1");
    EXPECT_LE(6 * CodePoints(list.DisplayName(0)), 103);
}

TEST_F(MacListBoxTest, SpecialRowsHaveTheirOwnColours) {
    // Appended one by one, so each row number below is the order of insertion.
    list.InsertItem(-1, "#NEW#", 0);
    list.InsertItem(-1, "MIXES", 0);
    list.InsertItem(-1, "STORES", 0);
    list.InsertItem(-1, "Client", 1);
    list.InsertItem(-1, "song.rcl", 0);
    const QImage image = Paint();
    // The text's darkest pixel of each row names its colour (the glyphs' edges are blended).
    auto ink = [&](int row) {
        QColor best(255, 255, 255);
        // Rows are twelve pixels high, so row 2 covers 24 to 35. Starting from white, the darkest
        // pixel found is the one least blended with the background.
        for (int y = row * 12; y < row * 12 + 12; ++y)
            for (int x = 0; x < 60; ++x) {
                const QColor c(image.pixel(x, y));
                if (c.lightness() < best.lightness()) best = c;
            }
        return best;
    };
    // Within 40 on every channel, which allows for blending yet keeps the colours apart: the file
    // colour and pure blue differ by 114 in green alone.
    auto near = [](QColor c, int r, int g, int b) {
        return std::abs(c.red() - r) < 40 && std::abs(c.green() - g) < 40 && std::abs(c.blue() - b) < 40;
    };
    EXPECT_TRUE(near(ink(0), 150, 150, 150)) << "#NEW# grey";
    EXPECT_TRUE(near(ink(1), 255, 0, 0)) << "MIXES red";
    EXPECT_TRUE(near(ink(2), 0, 0, 255)) << "STORES blue";
    EXPECT_TRUE(near(ink(3), 0, 0, 0)) << "a folder black";
    EXPECT_TRUE(near(ink(4), 0, 114, 168)) << "a file blue-green";
}

TEST_F(MacListBoxTest, ADisabledDashRowIsCentredGreyAndAnEmptyListTakesTheStateColour) {
    // The mask drops the alpha byte, so only the colour is compared.
    EXPECT_EQ(Paint().pixel(50, 50) & 0xFFFFFF, qRgb(255, 255, 255) & 0xFFFFFF) << "empty and enabled: white";
    list.EnableWindow(FALSE);
    EXPECT_EQ(Paint().pixel(50, 50) & 0xFFFFFF, qRgb(232, 238, 246) & 0xFFFFFF) << "empty and disabled";
    list.AddItem("---", 0);
    const QImage image = Paint();
    EXPECT_EQ(image.pixel(1, 6) & 0xFFFFFF, qRgb(232, 238, 246) & 0xFFFFFF);
    // The dashes: the pixels of the row darker than its background.
    int left = 999, darkest = 255;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < 12; ++y) {
            // The row's background has a lightness of 239, well above the limit of 200, so only
            // the dashes move left. If none were drawn, left would stay 999 and pass the last
            // check, but darkest would be 239 and fail the one before it.
            const QColor c(image.pixel(x, y));
            if (c.lightness() < 200) left = std::min(left, x);
            darkest = std::min(darkest, c.lightness());
        }
    EXPECT_NEAR(darkest, 125, 30) << "grey dashes";
    EXPECT_GT(left, 30) << "centred, not at the left edge";
}

TEST_F(MacListBoxTest, ClicksSelectAloneKeepToggleAndExtend) {
    Fill({"a", "b", "c", "d", "e", "f"});
    Click(OnItem(1));
    EXPECT_EQ(Selected(), (std::vector<int>{1}));
    Click(OnItem(3), MK_SHIFT);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 2, 3})) << "a range from the anchor";
    // The anchor is still item 1 from the first plain click, as a Shift click does not move it.
    // The range 1 to 3 therefore shrinks to 1 to 2.
    Click(OnItem(2), MK_SHIFT);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 2})) << "the previous range is trimmed";
    Click(OnItem(2));
    EXPECT_EQ(Selected(), (std::vector<int>{1, 2})) << "a selected item keeps the whole selection";
    Click(OnItem(5), MK_CONTROL);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 2, 5}));
    Click(OnItem(1), MK_CONTROL);
    EXPECT_EQ(Selected(), (std::vector<int>{2, 5})) << "Ctrl toggles one";
    Click(OnItem(4));
    EXPECT_EQ(Selected(), (std::vector<int>{4})) << "an unselected item alone";
    // One notice for each of the seven clicks, including the click on item 2 that left the
    // selection as it was.
    EXPECT_EQ(owner.selChanges, 7);
}

TEST_F(MacListBoxTest, RightClicksSelectAnUnselectedItemAloneAndKeepASelection) {
    Fill({"a", "b", "c"});
    Click(OnItem(0));
    Click(OnItem(1), MK_SHIFT);
    Click(OnItem(0), 0, WM_RBUTTONDOWN);
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1}));
    Click(OnItem(2), MK_CONTROL, WM_RBUTTONDOWN);
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1})) << "with Ctrl nothing changes";
    Click(OnItem(2), 0, WM_RBUTTONDOWN);
    EXPECT_EQ(Selected(), (std::vector<int>{2}));
}

TEST_F(MacListBoxTest, APressBelowTheItemsClearsAndABandSelectsSilently) {
    Fill({"first", "second", "third"});
    Click(OnItem(0));
    const int before = owner.selChanges;
    // Three rows end at y 36, so 60 is below them all. The press clears the selection, notifies
    // once and starts the band.
    list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 60));
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(owner.selChanges, before + 1);
    EXPECT_TRUE(list.IsBandActive());
    // The band now spans y 14 to 60. The first row ends at 11 and stays out; the second, from 12,
    // and the third, from 24, are touched.
    list.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(10, 14));
    EXPECT_EQ(Selected(), (std::vector<int>{1, 2})) << "every item whose text the band touches";
    list.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(10, 14));
    EXPECT_FALSE(list.IsBandActive());
    EXPECT_EQ(owner.selChanges, before + 1) << "a band notifies nothing";
}

TEST_F(MacListBoxTest, ARightPressBelowTheItemsClearsAndLeavesTheMouseFree) {
    Fill({"first", "second"});
    Click(OnItem(0));
    list.SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(2, 60));
    EXPECT_TRUE(Selected().empty());
    EXPECT_FALSE(list.IsBandActive());
    EXPECT_EQ(CWnd::GetCapture(), nullptr) << "the menu's release never comes to the list";
}

TEST_F(MacListBoxTest, ArrowAndPageKeysStopAtTheEnds) {
    Fill({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"});
    ASSERT_EQ(list.GetPage(), 8);
    Click(OnItem(0));
    const struct {
        // The steps run on from each other, with a page of 8 over ten items. Page down goes from 1
        // to 9 and page up back to 1; the next page up would reach -7 and stops at 0.
        UINT key;
        int selected;
    } steps[] = {{VK_UP, 0}, {VK_DOWN, 1}, {VK_NEXT, 9}, {VK_DOWN, 9}, {VK_PRIOR, 1}, {VK_PRIOR, 0}};
    for (const auto& s : steps) {
        // For a list box, -2 means that the key was dealt with in full, so the default handling
        // must not move the selection a second time.
        EXPECT_EQ(list.VKeyToItem(s.key, 0), -2);
        EXPECT_EQ(Selected(), (std::vector<int>{s.selected})) << s.key;
    }
}

TEST_F(MacListBoxTest, F5ResortsButLeavesListsOfOnlyTheirFixedRows) {
    // A list of this kind has three fixed rows, one of kind 2 has just #NEW#. F5 leaves a list
    // alone while it holds no more than those.
    list.m_nListKind = 1;
    for (const char* t : {"#NEW#", "MIXES", "STORES"}) list.InsertItem(-1, t, 0);
    list.SendMessage(WM_KEYDOWN, VK_F5);
    EXPECT_EQ(list.GetCount(), 3);
    // Put in against the alphabet, so the order afterwards shows that F5 sorted them. The
    // Snapshots row must be gone.
    list.InsertItem(-1, "zeta", 1);
    list.InsertItem(-1, "alpha", 1);
    list.InsertItem(-1, "Snapshots", 1);
    list.SendMessage(WM_KEYDOWN, VK_F5);
    std::vector<std::string> texts;
    for (int i = 0; i < list.GetCount(); ++i) texts.push_back(list.GetItemText(i));
    EXPECT_EQ(texts, (std::vector<std::string>{"#NEW#", "MIXES", "STORES", "alpha", "zeta"}));
    EXPECT_EQ(list.GetListItemData(3)->folderFlag, 0) << "re-added entries carry no folder flag";

    list.ResetContent();
    list.m_nListKind = 2;
    list.InsertItem(-1, "#NEW#", 0);
    list.SendMessage(WM_KEYDOWN, VK_F5);
    EXPECT_EQ(list.GetCount(), 1);
}

TEST_F(MacListBoxTest, TheEditAcceptsCancelsAndStaysOpenWhenRefused) {
    Fill({"#NEW#", "Song.rcl"});
    list.StartLabelEdit(0);
    ASSERT_NE(list.GetEdit(), nullptr);
    EXPECT_EQ(list.m_nRenaming, 0) << "opened on #NEW#: names a new folder";
    std::string text;
    list.GetEdit()->GetWindowText(text);
    EXPECT_EQ(text, "#NEW#");
    list.GetEdit()->SetWindowText("Client A");
    // Stands in for the edit reporting its end to the list: 1 accepts the text, 0 cancels.
    list.SendMessage(CLabelEdit::kEndEditMessage, 1);
    ASSERT_EQ(owner.names.size(), 1u);
    EXPECT_EQ(owner.names[0], "Client A");
    EXPECT_EQ(list.GetEdit(), nullptr);

    list.StartLabelEdit(1);
    EXPECT_EQ(list.m_nRenaming, 1);
    list.GetEdit()->GetWindowText(text);
    EXPECT_EQ(text, "Song") << "the name without its extension";
    list.SendMessage(CLabelEdit::kEndEditMessage, 0);
    EXPECT_EQ(owner.names.back(), std::nullopt) << "Escape cancels";

    owner.acceptEdits = false;
    list.StartLabelEdit(1);
    list.SendMessage(CLabelEdit::kEndEditMessage, 1);
    // The owner answered 0. The list keeps both the edit and the item it belongs to, so the user
    // can correct the name.
    EXPECT_NE(list.GetEdit(), nullptr) << "refused: the edit stays open";
    EXPECT_EQ(list.GetEditedItem(), 1);
    // Turned back on before hiding, as hiding ends the edit by asking the owner, whose refusal
    // would keep it open.
    owner.acceptEdits = true;
    list.ShowList(SW_HIDE);
    EXPECT_EQ(list.GetEdit(), nullptr) << "hiding the list accepts";
}

TEST_F(MacListBoxTest, TheEditGrowsWithItsTextWithinItsBounds) {
    Fill({"x"});
    list.StartLabelEdit(0);
    // Measured afresh at each call, because the edit's window changes size with its text.
    auto width = [&] {
        CRect r;
        list.GetEdit()->GetWindowRect(&r);
        return r.Width();
    };
    list.GetEdit()->SetWindowText("");
    EXPECT_GE(width(), CLabelEdit::kMinWidth);
    list.GetEdit()->SetWindowText(std::string(200, 'W'));
    EXPECT_EQ(width(), list.GetEdit()->GetMaxWidth());
}

TEST_F(MacListBoxTest, EnsureItemVisiblePagesDown) {
    std::vector<std::string> names;
    for (char c = 'a'; c <= 'z'; ++c) names.push_back(std::string(1, c));
    Fill(names);
    // Rows 0 to 7 are in view, so item 8 is the first one hidden. The top moves by a whole page,
    // from 0 to 8, not by the single row that would be enough.
    list.EnsureItemVisible(8);
    EXPECT_EQ(list.GetTopIndex(), 8) << "exactly one page below the top: one page down";
    list.EnsureItemVisible(2);
    EXPECT_EQ(list.GetTopIndex(), 8) << "an item above the top stays where it is";
}

TEST_F(MacListBoxTest, ADoubleClickAsksTheOwnerToLoad) {
    Fill({"a.rcl"});
    const CPoint p = OnItem(0);
    list.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    // The command may arrive only once the message queue runs, so it is pumped before the count is
    // checked.
    test::PumpUntil([&] { return owner.loadCommands == 1; });
    EXPECT_EQ(owner.loadCommands, 1);
}

}  // namespace
