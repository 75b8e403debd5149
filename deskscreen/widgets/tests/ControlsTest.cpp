/*
 * Checks the spin button, address field, edit, menu and filing label through their public calls
 * and through the messages a parent or the system would send. Results are read back as text, as
 * state or as pixels of a painted image. Several tests depend on their order of calls, because a
 * control keeps a value, font or picture until a later call replaces it.
 */
#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "deskscreen/res/BitmapIds.h"
#include "deskscreen/widgets/FilingLabelWnd.h"
#include "deskscreen/widgets/KorvaneEdit.h"
#include "deskscreen/widgets/KorvaneMenu.h"
#include "deskscreen/widgets/KorvaneSpinButtonCtrl.h"
#include "deskscreen/widgets/XIPAddressCtrl.h"
#include "framework/drawing/Bitmap.h"
#include "framework/drawing/DC.h"
#include "framework/controls/Static.h"

using namespace korvane;
using namespace korvane::test;

namespace {

// Joins a spin button, the buddy window that shows its value and a recording parent. The parent is
// declared first and so destroyed last.
struct Spin {
    Recorder parent;
    CKorvaneSpinButtonCtrl spin;
    CStatic buddy;
    Spin(int lower, int upper) {
        // EXPECT is used because the fatal ASSERT macros return from the function, which a
        // constructor doesn't allow.
        EXPECT_TRUE(spin.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 22, 26), &parent, 60));
        buddy.Create("", WS_CHILD | WS_VISIBLE, CRect(30, 10, 90, 26), &parent, 61);
        spin.SetRange(lower, upper);
        spin.SetBuddyWnd(&buddy);
    }
    std::string Shown() const {
        std::string text;
        buddy.GetWindowText(text);
        return text;
    }
    // The up-down's own step, as it asks its parent.
    void Step(int delta) {
        // The notification proposes a change of iDelta from iPos before anything moves. It goes to
        // the parent, yet the spin's position is what changes. The structure can live on the stack
        // because SendMessage returns only after it has been handled.
        NMUPDOWN nm;
        nm.hdr.hwndFrom = spin.m_hWnd;
        nm.hdr.idFrom = 60;
        nm.hdr.code = UDN_DELTAPOS;
        nm.iPos = spin.Position();
        nm.iDelta = delta;
        parent.SendMessage(WM_NOTIFY, 60, reinterpret_cast<LPARAM>(&nm));
    }
};

}  // namespace

TEST(SpinTest, ShowsTheScaledValueInItsFormats) {
    struct Case {
        double scale;
        int decimals;
        int position;
        const char* shown;
    };
    // The text is position times scale with the given decimals: -5 * 0.1 gives -0.5. Positive
    // values get a plus sign, zero gets none.
    const Case cases[] = {{0.1, 1, 5, "+0.5"}, {0.1, 1, -5, "-0.5"}, {0.1, 1, 0, "0.0"}, {1.0, 0, 7, "+7"}};
    for (const Case& c : cases) {
        Spin s(-10, 10);
        s.spin.SetScale(c.scale, c.decimals);
        s.spin.SetPosition(c.position);
        EXPECT_EQ(s.Shown(), c.shown) << c.position;
    }
    Spin whole(-10, 10);
    whole.spin.SetPosition(3);
    EXPECT_EQ(whole.Shown(), "+3") << "before SetScale the value shows as a whole number";
    whole.spin.m_bPlusSign = 0;
    // The changed sign flag shows once the position is set again and the text is rebuilt.
    whole.spin.SetPosition(4);
    EXPECT_EQ(whole.Shown(), "4");
}

TEST(SpinTest, SetValueKeepsTheGivenValueAndInfinityShowsAtTheLimit) {
    Spin s(0, 20);
    s.spin.SetScale(0.1, 1);
    s.spin.SetValue(0.27);
    // 0.27 / 0.1 is 2.7, cut to position 2. The text comes from the kept value 0.27, rounded to
    // +0.3; from the position it would be +0.2.
    EXPECT_EQ(s.spin.Position(), 2);
    EXPECT_EQ(s.Shown(), "+0.3");
    s.spin.m_bLowerInfinity = TRUE;
    s.spin.SetPosition(0);
    // These are the three UTF-8 bytes of the infinity sign, shown in place of the number at the
    // lower limit.
    EXPECT_EQ(s.Shown(), "\xE2\x88\x9E");
}

TEST(SpinTest, StepsStayInsideTheRangeAndTheArrowsDimAtTheLimits) {
    Spin s(0, 5);
    s.spin.SetPosition(4);
    EXPECT_EQ(s.spin.UpBitmapId(), res::IDB_SPIN_UP);
    // 4 + 3 would be 7, so the step is shortened to 1 instead of being refused.
    s.Step(3);
    EXPECT_EQ(s.spin.Position(), 5) << "raised only to the limit";
    EXPECT_EQ(s.spin.UpBitmapId(), res::IDB_SPIN_UP) << "no bitmap update on a step";
    // Sets the position it already has, which still refreshes the arrows; the step before did not.
    s.spin.SetPosition(5);
    EXPECT_EQ(s.spin.UpBitmapId(), res::IDB_SPIN_UP_DIM);
    s.Step(1);
    EXPECT_EQ(s.spin.Position(), 5) << "nothing beyond the upper limit";
    // The point lies in the upper half of the 16 pixel high control, on the up arrow.
    s.spin.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(5, 2));
    EXPECT_EQ(s.spin.UpBitmapId(), res::IDB_SPIN_UP_DIM) << "no pressed arrow at the limit";
    s.spin.SendMessage(WM_LBUTTONUP, 0, At(5, 2));
    s.Step(-2);
    EXPECT_EQ(s.spin.Position(), 3);
    EXPECT_EQ(s.spin.UpBitmapId(), res::IDB_SPIN_UP) << "leaving the limit restores the arrow";
}

// A field holds 0 to 255. Cutting 300 to a byte would give 44 and turn a mistyped address into a
// valid but different one.
TEST(AddressTest, FieldsAboveAByteAreRefusedNotCut) {
    struct Case {
        const char* text;
        BOOL ok;
        std::array<BYTE, 4> fields;
    };
    // Missing fields become 0, a trailing line end is ignored, and so is anything after the fourth
    // field, even 999. In the refused row the 10 read before the bad field must not reach the
    // outputs.
    const Case cases[] = {
        {"10.0.300.1", FALSE, {0, 0, 0, 0}},
        {"192.168", TRUE, {192, 168, 0, 0}},
        {"10.1.2.3\r\n", TRUE, {10, 1, 2, 3}},
        {"255.255.255.255", TRUE, {255, 255, 255, 255}},
        {"1.2.3.4.999", TRUE, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        std::array<BYTE, 4> f{};
        EXPECT_EQ(CXIPAddressCtrl::ParseAddress(c.text, f[0], f[1], f[2], f[3]), c.ok) << c.text;
        EXPECT_EQ(f, c.fields) << c.text;
    }
    Recorder parent;
    CXIPAddressCtrl address;
    ASSERT_TRUE(address.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 120, 20), &parent, 70));
    EXPECT_TRUE(address.SetAddressString("10.0.44.1"));
    EXPECT_FALSE(address.SetAddressString("10.0.300.1"));
    std::string text;
    EXPECT_EQ(address.GetAddressString(text), 4);
    EXPECT_EQ(text, "10.0.44.1") << "the refused text left the control as it was";
    EXPECT_EQ(CXIPAddressCtrl::FormatAddress(1, 2, 3, 4), "1.2.3.4");
}

TEST(EditTest, SetBoldSwitchesTheDisplayLookOnlyOnAChange) {
    Recorder parent;
    CKorvaneEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 80, 20), &parent, 80));
    edit.SetBold(TRUE);
    EXPECT_TRUE(edit.IsDisplayLook());
    LOGFONT lf{};
    edit.EditFont()->GetLogFont(&lf);
    EXPECT_EQ(lf.lfHeight, 10);
    edit.SetFontHeight(20);
    // The first SetBold(TRUE) set height 10, so a repeated call that acted would undo the 20 set
    // in between.
    edit.SetBold(TRUE);
    edit.EditFont()->GetLogFont(&lf);
    EXPECT_EQ(lf.lfHeight, 20) << "the same state does nothing";
    edit.SetBold(FALSE);
    edit.EditFont()->GetLogFont(&lf);
    // A real change does replace the font, and the height of 20 is lost.
    EXPECT_EQ(lf.lfHeight, 11);
    EXPECT_EQ(lf.lfWeight, FW_NORMAL);
    edit.SetBold(TRUE);
    edit.SetWindowText("1.5K");
    const QImage image = Picture(edit);
    EXPECT_EQ(PixelOf(image, 0, 0), RGB(160, 180, 195)) << "the frame";
    EXPECT_EQ(PixelOf(image, 5, 10), RGB(50, 58, 63)) << "the dark field";
}

TEST(MenuTest, ItemsKeepTheirTextsUntilTheMenuIsTracked) {
    Recorder owner;
    CKorvaneMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, 501, "Rename");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING | MF_GRAYED, 502, "Delete");
    // The separator counts as an entry too, although it has no text.
    EXPECT_EQ(menu.HeldTexts(), 3U);
    EXPECT_TRUE(menu.GetMenuState(0, MF_BYPOSITION) & MF_OWNERDRAW);
    EXPECT_TRUE(menu.GetMenuState(2, MF_BYPOSITION) & MF_GRAYED);

    MENUITEMINFO info;
    info.fMask = MIIM_DATA;
    // TRUE means that 2 is a position, not an id. The item data fetched here is what the draw and
    // measure calls below receive.
    ASSERT_TRUE(menu.GetMenuItemInfo(2, &info, TRUE));
    // A greyed item that is selected is not highlighted.
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap surface;
    surface.CreateCompatibleBitmap(&dc, 100, 20);
    // A memory DC needs a bitmap selected into it before drawing can be read back.
    dc.SelectObject(&surface);
    DRAWITEMSTRUCT dis;
    dis.itemID = 502;
    dis.itemAction = ODA_SELECT;
    dis.itemState = ODS_SELECTED | ODS_GRAYED;
    dis.hDC = &dc;
    dis.rcItem = CRect(0, 0, 100, 20);
    dis.itemData = info.dwItemData;
    menu.DrawItem(&dis);
    // The pixel is near the right edge, clear of the text, and is read again below for the same
    // item without the grey flag.
    EXPECT_EQ(dc.GetPixel(98, 1), RGB(207, 232, 255));
    dis.itemState = ODS_SELECTED;
    menu.DrawItem(&dis);
    EXPECT_EQ(dc.GetPixel(98, 1), RGB(236, 246, 255));

    MEASUREITEMSTRUCT mis;
    mis.itemData = info.dwItemData;
    mis.itemID = 502;
    menu.MeasureItem(&mis);
    EXPECT_GT(mis.itemWidth, 4U);
    MEASUREITEMSTRUCT separator;
    // A structure without any item's data is measured as a separator.
    menu.MeasureItem(&separator);
    EXPECT_EQ(separator.itemHeight, 4U);

    // The chooser answers in place of a user. It is static and would affect other menus, hence the
    // reset below. Drawing and measuring must come before tracking, which drops the held texts.
    CMenu::SetChooser([](CMenu&, CWnd*) -> UINT { return 501; });
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 10, 10, &owner), 501);
    CMenu::SetChooser(nullptr);
    EXPECT_EQ(menu.HeldTexts(), 0U) << "tracked once: the copies are freed";
}

TEST(FilingLabelTest, ColoursRepaintOnlyOnAChangeAndTextKeepsItsMargin) {
    Recorder page;
    CFilingLabelWnd label;
    ASSERT_TRUE(label.Create("Track", WS_CHILD | WS_VISIBLE | SS_RIGHT, CRect(10, 10, 110, 30), &page, 90));
    label.SetBkColour(RGB(20, 20, 20));
    label.SetTextColour(RGB(255, 255, 255));
    label.SetWindowText("IIIIIIII");
    const QImage image = Picture(label);
    EXPECT_EQ(PixelOf(image, 1, 1), RGB(20, 20, 20));
    // Right-aligned: the last 3 columns stay background, text reaches close to them.
    for (int x = 97; x < 100; ++x)
        for (int y = 0; y < 20; ++y) EXPECT_EQ(PixelOf(image, x, y), RGB(20, 20, 20)) << x << "," << y;
    // The label is 100 pixels wide, so columns 88 to 96 lie just left of the margin. One pixel of
    // another colour there shows that the text is aligned right.
    bool inkNearEdge = false;
    for (int x = 88; x < 97; ++x)
        for (int y = 0; y < 20; ++y) inkNearEdge |= PixelOf(image, x, y) != RGB(20, 20, 20);
    EXPECT_TRUE(inkNearEdge);
    label.SetFontHeight(16);
    LOGFONT lf{};
    label.LabelFont()->GetLogFont(&lf);
    EXPECT_EQ(lf.lfHeight, 16);
}

TEST(FilingLabelTest, ALabelWithoutBackgroundShowsThePageBehindIt) {
    Recorder page;
    CFilingLabelWnd label;
    ASSERT_TRUE(label.Create("A", WS_CHILD | WS_VISIBLE | CFilingLabelWnd::kNoBackground, CRect(10, 10, 110, 30), &page,
                             91));
    label.SetBkColour(RGB(20, 20, 20));
    label.SetWindowText("B");
    // The background colour was set, but the style overrides it. The pixel is well right of the
    // short text.
    EXPECT_NE(PixelOf(Picture(label), 50, 2), RGB(20, 20, 20)) << "no background of its own";
}
