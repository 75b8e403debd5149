/*
 * Exercises CTrayIcon against the record CNotifyArea keeps of each icon, so tips, pictures and
 * clicks can be checked although no tray is shown. A test starts with a new owner window from the
 * fixture, drives a CTrayIcon, and then asks CNotifyArea what it holds for that owner and id.
 * Clicks run the other way: they start in CNotifyArea, pass through the message queue and end in
 * the owner's list of callbacks.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <string>
#include <utility>
#include <vector>

#include "framework/windows/tests/FrameworkTestSupport.h"
#include "framework/windows/NotifyArea.h"
#include "common/gui/TrayIcon.h"
#include "framework/drawing/Bitmap.h"
#include "framework/drawing/Resources.h"
#include "framework/windows/WinConstants.h"
#include "framework/windows/Wnd.h"
#include "platform/bus/MessageBus.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;
using korvane::test::PumpUntil;
using korvane::testkit::ScopedSuite;

namespace {

// A registered message gets its number at run time, so the message map names this variable and
// SetUp fills it before the window is made.
UINT g_trayMessage = 0;

// The owner window: records every tray callback it receives.
class TrayOwner : public CWnd {
public:
    std::vector<std::pair<WPARAM, LPARAM>> callbacks;

    BOOL Make() { return CreateEx(0, AfxRegisterWndClass(0), "owner", WS_POPUP, 0, 0, 10, 10, nullptr, 0); }

protected:
    // wp carries the icon's id and lp the mouse message; the click test relies on this order.
    LRESULT OnTrayNotify(WPARAM wp, LPARAM lp) {
        callbacks.emplace_back(wp, lp);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(TrayOwner, CWnd)
    ON_REGISTERED_MESSAGE(g_trayMessage, &TrayOwner::OnTrayNotify)
END_MESSAGE_MAP()

QImage Filled(QColor colour, int width = 16) {
    QImage image(width, 16, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

HICON IconOf(QColor colour) { return CreateIconFromImage(Filled(colour)); }

// Samples a pixel near the middle, clear of the corner that the strip test makes transparent. An
// icon without an image gives an invalid QColor, which equals none of the expected colours.
QColor ShownColour(HWND owner, UINT id) {
    const QImage image = CNotifyArea::ImageOf(owner, id);
    return image.isNull() ? QColor() : image.pixelColor(8, 8);
}

class TrayIconTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_trayMessage = platform::MessageBus::registerMessage(CTrayIcon::CallbackMessageName);
        // A fatal failure here keeps the test body from running without a window.
        ASSERT_TRUE(owner.Make());
    }

    // Declared before owner, so it is constructed first and destroyed after the window.
    ScopedSuite suite;
    TrayOwner owner;
};

}  // namespace

TEST_F(TrayIconTest, OffscreenHasNoTrayYetAddModifyAndRemoveAnswerAsWithOne) {
    EXPECT_FALSE(CNotifyArea::Available());
    CTrayIcon tray;
    EXPECT_FALSE(tray.SetTip("before any icon")) << "nothing to modify yet";

    ASSERT_TRUE(tray.Add(&owner, IconOf(Qt::red), 7, "MixEngine running"));
    EXPECT_TRUE(CNotifyArea::Exists(owner, 7));
    EXPECT_FALSE(CNotifyArea::IsShown(owner, 7)) << "no tray: the icon is kept but invisible";
    EXPECT_EQ(CNotifyArea::TipOf(owner, 7), "MixEngine running");
    EXPECT_EQ(CNotifyArea::CallbackOf(owner, 7), g_trayMessage);
    EXPECT_EQ(ShownColour(owner, 7), QColor(Qt::red));

    EXPECT_TRUE(tray.SetTip("Console Ready"));
    EXPECT_EQ(CNotifyArea::TipOf(owner, 7), "Console Ready");
    EXPECT_TRUE(tray.SetIcon(IconOf(Qt::green)));
    EXPECT_EQ(ShownColour(owner, 7), QColor(Qt::green));
    EXPECT_EQ(CNotifyArea::TipOf(owner, 7), "Console Ready") << "an icon change keeps the tip";

    EXPECT_TRUE(tray.Remove(7));
    EXPECT_FALSE(CNotifyArea::Exists(owner, 7));
    EXPECT_TRUE(tray.GetIds().empty());
    EXPECT_FALSE(tray.Remove(7)) << "a second removal finds no icon";
    EXPECT_FALSE(tray.SetTip("gone")) << "a removed icon cannot be modified";
}

TEST_F(TrayIconTest, TheFirstTipIsTheProgramsNameAndTipsAreCutToTheirFirst127Characters) {
    CTrayIcon tray;
    EXPECT_FALSE(tray.GetTip().empty());
    // No tip is passed, so the icon must show the one the object already had. This call also
    // covers adding by window handle instead of by CWnd pointer.
    ASSERT_TRUE(tray.Add(owner.GetSafeHwnd(), IconOf(Qt::blue), 1));
    EXPECT_EQ(CNotifyArea::TipOf(owner, 1), tray.GetTip());

    const std::string euro = "\xE2\x82\xAC";  // three bytes of UTF-8
    struct Case {
        std::string tip;
        std::string shown;
    };
    // The limit counts bytes of UTF-8. With 125 letters the euro sign would end at byte 128, so it
    // is dropped and the "e" behind it is not pulled forward; with 124 it ends exactly at 127 and
    // only the "e" is cut.
    const Case cases[] = {
        {"", ""},
        {"short", "short"},
        {std::string(127, 'a'), std::string(127, 'a')},
        {std::string(128, 'b'), std::string(127, 'b')},
        {std::string(300, 'c'), std::string(127, 'c')},
        // A character across the limit is left out whole.
        {std::string(125, 'd') + euro + "e", std::string(125, 'd')},
        {std::string(124, 'd') + euro + "e", std::string(124, 'd') + euro},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(tray.SetTip(c.tip));
        EXPECT_EQ(CNotifyArea::TipOf(owner, 1), c.shown) << "tip of " << c.tip.size() << " bytes";
        EXPECT_EQ(tray.GetTip(), c.tip) << "the object keeps the whole tip";
    }
}

TEST_F(TrayIconTest, AnIdAddedTwiceIsDeletedAndClearedFromTheListByOneRemove) {
    CTrayIcon tray;
    ASSERT_TRUE(tray.Add(&owner, IconOf(Qt::red), 5, "one"));
    EXPECT_FALSE(tray.Add(&owner, IconOf(Qt::green), 5, "two")) << "the icon exists already";
    ASSERT_TRUE(tray.Add(&owner, IconOf(Qt::blue), 6, "three"));
    // The refused second Add still recorded its id, hence 5 twice; the single Remove below must
    // drop both entries.
    EXPECT_EQ(tray.GetIds(), (std::vector<UINT>{5, 5, 6}));

    EXPECT_TRUE(tray.Remove(5));
    EXPECT_EQ(tray.GetIds(), (std::vector<UINT>{6}));
    EXPECT_FALSE(CNotifyArea::Exists(owner, 5));
    EXPECT_TRUE(CNotifyArea::Exists(owner, 6));
}

TEST_F(TrayIconTest, RemoveAllTakesEveryIconAwayKeepsTheIdsAndDestroysTheIconOnlyWhenAsked) {
    // Both passes use ids 1 and 2 on the same owner. That works only because RemoveAll took the
    // icons away: Add fails for an id that still exists.
    for (const BOOL destroy : {FALSE, TRUE}) {
        CTrayIcon tray;
        ASSERT_TRUE(tray.Add(&owner, IconOf(Qt::red), 1, "a"));
        ASSERT_TRUE(tray.Add(&owner, IconOf(Qt::green), 2, "b"));
        tray.RemoveAll(destroy);
        EXPECT_FALSE(CNotifyArea::Exists(owner, 1));
        EXPECT_FALSE(CNotifyArea::Exists(owner, 2));
        // Unlike Remove, RemoveAll leaves the ids listed, so GetIds does not tell whether an icon
        // still exists.
        EXPECT_EQ(tray.GetIds(), (std::vector<UINT>{1, 2}));
        EXPECT_EQ(tray.GetIcon() == nullptr, destroy != FALSE);
    }
}

TEST_F(TrayIconTest, AClickReachesTheOwnerAsTheCallbackMessageWithTheIdAndTheMouseMessages) {
    CTrayIcon tray;
    ASSERT_TRUE(tray.Add(&owner, IconOf(Qt::red), 9, "tip"));
    struct Case {
        CNotifyArea::Click click;
        std::vector<LPARAM> mouseMessages;
    };
    // A double click is expected as one message, the other clicks as a button down followed by its
    // up.
    const Case cases[] = {
        {CNotifyArea::Click::Left, {WM_LBUTTONDOWN, WM_LBUTTONUP}},
        {CNotifyArea::Click::Right, {WM_RBUTTONDOWN, WM_RBUTTONUP}},
        {CNotifyArea::Click::Middle, {WM_MBUTTONDOWN, WM_MBUTTONUP}},
        {CNotifyArea::Click::Double, {WM_LBUTTONDBLCLK}},
    };
    for (const Case& c : cases) {
        // Emptied for each case, because the wait below compares the total count.
        owner.callbacks.clear();
        ASSERT_TRUE(CNotifyArea::Clicked(owner, 9, c.click));
        // Callbacks arrive only while messages are pumped. Asserting the count also keeps the
        // indexing below within the list.
        ASSERT_TRUE(PumpUntil([&] { return owner.callbacks.size() == c.mouseMessages.size(); }));
        for (std::size_t i = 0; i < c.mouseMessages.size(); ++i) {
            EXPECT_EQ(owner.callbacks[i].first, 9u);
            EXPECT_EQ(owner.callbacks[i].second, c.mouseMessages[i]);
        }
    }
    EXPECT_FALSE(CNotifyArea::Clicked(owner, 10, CNotifyArea::Click::Left)) << "no icon 10";
}

TEST_F(TrayIconTest, ShowImagePicksFromTheStripAndAnIndexPastTheEndShowsTheLastImage) {
    constexpr UINT kStrip = 4101;
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    QImage strip(64, 16, QImage::Format_ARGB32);
    // Image i fills columns i * 16 to i * 16 + 15, so image 2, the blue one, covers 32 to 47.
    for (int i = 0; i < 4; ++i)
        for (int x = 0; x < 16; ++x)
            for (int y = 0; y < 16; ++y) strip.setPixelColor(i * 16 + x, y, colours[i]);
    // Painted after the loop, which would otherwise cover it with red.
    strip.setPixelColor(0, 0, QColor(0, 128, 128));  // the mask colour: no pixel
    CResources::AddBitmap(kStrip, strip);

    CTrayIcon tray;
    tray.ShowImage(0);  // no image list yet: nothing happens
    EXPECT_EQ(tray.GetIcon(), nullptr);
    ASSERT_TRUE(tray.CreateImageList(kStrip));
    EXPECT_EQ(tray.GetImageCount(), 4);
    // Black is not a colour of the strip, so even the first ShowImage has to change the picture.
    ASSERT_TRUE(tray.Add(&owner, IconOf(Qt::black), 3, "strip"));

    // Pairs of requested index and expected image: 4 and 99 both end at image 3. The closing 1
    // shows that an index past the end does not stick.
    const std::pair<int, int> shows[] = {{0, 0}, {2, 2}, {3, 3}, {4, 3}, {99, 3}, {1, 1}};
    for (const auto& [index, expected] : shows) {
        tray.ShowImage(index);
        EXPECT_EQ(ShownColour(owner, 3), colours[expected]) << "ShowImage(" << index << ")";
    }
    // The loop ended on image 1, and only image 0 holds the teal pixel.
    tray.ShowImage(0);
    EXPECT_EQ(CNotifyArea::ImageOf(owner, 3).pixelColor(0, 0).alpha(), 0) << "the teal pixel is transparent";
}

TEST_F(TrayIconTest, ABitmapThatYieldsNoImageLeavesTheObjectWithoutAnImageList) {
    CTrayIcon tray;
    // One pixel narrower than a 16-pixel image, so the strip yields none.
    const HBITMAP narrow = CreateBitmapFromImage(Filled(Qt::red, 15));
    EXPECT_FALSE(tray.LoadImageList(narrow));
    EXPECT_EQ(tray.GetImageCount(), 0);
    DeleteObject(narrow);
    EXPECT_FALSE(tray.CreateImageList(4999)) << "no such bitmap";
    EXPECT_EQ(tray.GetImageCount(), 0);

    // 32 pixels make two images, and the load succeeds on the same object after both failures.
    const HBITMAP two = CreateBitmapFromImage(Filled(Qt::green, 32));
    EXPECT_TRUE(tray.LoadImageList(two));
    EXPECT_EQ(tray.GetImageCount(), 2);
    DeleteObject(two);
}
