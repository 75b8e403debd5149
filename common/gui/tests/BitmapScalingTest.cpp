/*
 * Checks how CDisplayScaler resizes, scales and draws bitmaps, by looking at the pixels that come
 * out. The tests build pictures of known colours as QImage, turn them into a CBitmap with Make,
 * run the scaler and read the result back with PixelsOf or straight from a DC. Where the screen
 * matters, a monitor layout is installed before the scaler is made. Probes sit well away from
 * colour edges when a pure colour is expected, and right at the edge when smooth mixing is
 * expected.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cstring>

#include "GuiTestSupport.h"
#include "common/gui/DisplayScaler.h"
#include "framework/controls/Static.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;
using korvane::test::InstalledLayout;
using korvane::test::MakePopup;
using korvane::test::SetInterfaceFlag;
using korvane::test::WindowRectOf;

namespace {

const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 255, 0);
const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);

// Left half red, right half blue.
QImage TwoColours(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(kBlue);
    // For a width of 20, columns 0 to 9 turn red and 10 to 19 stay blue; with an odd width the
    // middle column is blue.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x) image.setPixelColor(x, y, kRed);
    return image;
}

// ASSERT_TRUE needs a function returning void, and it leaves only this helper: after a failure the
// calling test still runs on.
void Make(CBitmap& bitmap, const QImage& image) { ASSERT_TRUE(bitmap.Attach(CreateBitmapFromImage(image))); }

// Gives an empty image when the bitmap holds no picture, so a size or pixel comparison fails
// instead of reading stray memory.
QImage PixelsOf(const CBitmap& bitmap) {
    BITMAP info;
    if (bitmap.GetBitmap(&info) == 0) return {};
    QImage image(info.bmWidth, info.bmHeight, QImage::Format_RGB32);
    // Rows of a 32-bit image have no padding, so width * height * 4 bytes fill it in one copy.
    bitmap.GetBitmapBits(info.bmWidth * info.bmHeight * 4, image.bits());
    return image;
}

QColor At(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

// Both colours mixed: what smooth resampling gives where red meets blue.
bool Blended(const QColor& c) { return c.red() > 0 && c.blue() > 0 && c.red() < 255 && c.blue() < 255; }

}  // namespace

TEST(BitmapScalingTest, ResizingGivesANewPictureOfTheSize) {
    testkit::ScopedSuite suite;
    // ScaleBitmap doubles pictures on this screen, yet ResizeBitmap must take its corners as they
    // are given.
    InstalledLayout installed(MonitorLayout::Single(1280, 960));
    const CDisplayScaler scaler(nullptr);
    CBitmap bitmap;
    Make(bitmap, TwoColours(20, 10));
    const HGDIOBJ original = bitmap.m_hObject;

    EXPECT_TRUE(scaler.ResizeBitmap(&bitmap, 0, 0, 20, 10));
    EXPECT_NE(bitmap.m_hObject, original) << "a new picture even at the same size";
    EXPECT_EQ(PixelsOf(bitmap), TwoColours(20, 10)) << "with the same pixels";

    // The numbers are left, top, right and bottom: 45 - 5 gives 40 wide and 25 - 5 gives 20 high.
    // The offset of 5 has no other effect on the picture.
    EXPECT_TRUE(scaler.ResizeBitmap(&bitmap, 5, 5, 45, 25));
    const QImage resized = PixelsOf(bitmap);
    EXPECT_EQ(resized.size(), QSize(40, 20));
    EXPECT_EQ(At(resized, 2, 10), kRed);
    EXPECT_EQ(At(resized, 37, 10), kBlue);
    // The colours met between columns 9 and 10; at twice the width they meet between 19 and 20, so
    // column 19 has to hold some of both.
    EXPECT_TRUE(Blended(At(resized, 19, 10))) << "resampled smoothly, not by copying pixels";

    const HGDIOBJ kept = bitmap.m_hObject;
    EXPECT_FALSE(scaler.ResizeBitmap(&bitmap, 0, 0, 0, 10)) << "no width";
    // Bottom 5 lies above top 10, which makes a height of -5; it is refused, not mirrored.
    EXPECT_FALSE(scaler.ResizeBitmap(&bitmap, 0, 10, 10, 5)) << "upside down";
    EXPECT_EQ(bitmap.m_hObject, kept) << "refused sizes leave the picture";
    CBitmap none;
    EXPECT_FALSE(scaler.ResizeBitmap(&none, 0, 0, 10, 10));
    EXPECT_FALSE(scaler.ResizeBitmap(nullptr, 0, 0, 10, 10));
}

TEST(BitmapScalingTest, TheReplacedPictureStaysWithWhoeverStillHoldsIt) {
    testkit::ScopedSuite suite;
    const CDisplayScaler scaler(nullptr);
    CBitmap bitmap;
    Make(bitmap, TwoColours(20, 10));
    CDC memory;
    memory.CreateCompatibleDC(nullptr);
    CBitmap* before = memory.SelectObject(&bitmap);
    ASSERT_TRUE(scaler.ResizeBitmap(&bitmap, 0, 0, 4, 4));
    // Column 15 is in the blue half of the old picture and outside the new one of 4 x 4, so a blue
    // pixel can only come from the old one.
    EXPECT_EQ(memory.GetPixel(15, 5), RGB(0, 0, 255)) << "the DC still draws on the old picture";
    memory.SelectObject(before);  // its last holder lets go: the old picture is freed now
    BITMAP info;
    // Freeing the old picture must not touch the new one that the CBitmap now holds.
    ASSERT_NE(bitmap.GetBitmap(&info), 0);
    EXPECT_EQ(info.bmWidth, 4);
}

TEST(BitmapScalingTest, ScalingFollowsTheScreen) {
    testkit::ScopedSuite suite;
    struct Case {
        const char* name;
        MonitorLayout layout;
        double factor;  // 0: by the screen
        QSize expected;
    };
    // The expected sizes follow from a base screen of 640 x 480. At 1600 x 960 the factors are
    // 1600 / 640 = 2.5 and 960 / 480 = 2, so 20 x 10 becomes 50 x 20. A factor of 1.26 gives 25.2
    // x 12.6, cut to 25 x 12. With a factor of its own the screen no longer counts: 0.5 halves the
    // picture even where the screen would double it.
    const Case cases[] = {
        {"640 wide: the same size", MonitorLayout::Single(640, 480), 0, {20, 10}},
        {"1280 x 960: twice", MonitorLayout::Single(1280, 960), 0, {40, 20}},
        {"1600 x 960: each axis by its factor", MonitorLayout::Single(1600, 960), 0, {50, 20}},
        {"by a factor", MonitorLayout::Single(1280, 960), 0.5, {10, 5}},
        {"by a factor, truncated", MonitorLayout::Single(1280, 960), 1.26, {25, 12}},
    };
    for (const auto& c : cases) {
        InstalledLayout installed(c.layout);
        const CDisplayScaler scaler(nullptr);
        CBitmap bitmap;
        Make(bitmap, TwoColours(20, 10));
        const HGDIOBJ original = bitmap.m_hObject;
        EXPECT_TRUE(c.factor == 0 ? scaler.ScaleBitmap(&bitmap) : scaler.ScaleBitmapBy(&bitmap, c.factor)) << c.name;
        // Holds for the 640 wide screen too: a factor of one still makes a new picture.
        EXPECT_NE(bitmap.m_hObject, original) << c.name;
        EXPECT_EQ(PixelsOf(bitmap).size(), c.expected) << c.name;
    }
    const CDisplayScaler scaler(nullptr);
    EXPECT_FALSE(scaler.ScaleBitmap(nullptr));
    // A CBitmap with nothing attached is refused like a null pointer, even when the factor is
    // usable.
    CBitmap none;
    EXPECT_FALSE(scaler.ScaleBitmapBy(&none, 2.0));
}

TEST(BitmapScalingTest, APictureControlIsRedrawnOverWhiteAndMoved) {
    testkit::ScopedSuite suite;
    InstalledLayout installed(MonitorLayout::Single(1280, 960));
    auto parent = MakePopup({0, 0, 300, 200});
    const CDisplayScaler scaler(parent.get());

    // The refusal has to come before any change: a control without a picture keeps both its place
    // and its style.
    CStatic empty;
    ASSERT_TRUE(empty.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(5, 5, 25, 25), parent.get(), 10));
    const CRect emptyBefore = WindowRectOf(empty);
    EXPECT_FALSE(scaler.ScaleStaticBitmap(&empty, 10, 10, 50, 30)) << "no picture";
    EXPECT_EQ(WindowRectOf(empty), emptyBefore);
    EXPECT_FALSE(empty.GetStyle() & SS_REALSIZEIMAGE);

    // Left half see-through, right half green.
    QImage picture(20, 10, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    for (int y = 0; y < 10; ++y)
        for (int x = 10; x < 20; ++x) picture.setPixelColor(x, y, kGreen);
    CBitmap original;
    Make(original, picture);
    CStatic control;
    ASSERT_TRUE(control.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(5, 5, 25, 15), parent.get(), 11));
    // The control now shows the handle that original owns, which is why the checks below ask both
    // for a different handle in the control and for original to be still alive.
    control.SetBitmap(original);

    EXPECT_TRUE(scaler.ScaleStaticBitmap(&control, 10, 10, 50, 30));
    CRect placed = WindowRectOf(control);
    // The corners passed to the scaler are relative to the parent, so the window's rectangle is
    // converted before it is compared.
    parent->ScreenToClient(&placed);
    EXPECT_EQ(placed, CRect(10, 10, 50, 30));
    EXPECT_TRUE(control.GetStyle() & SS_REALSIZEIMAGE);
    ASSERT_NE(control.GetBitmap(), static_cast<HBITMAP>(original.m_hObject));
    // FromHandle only wraps the control's bitmap for reading; the handle stays with its present
    // holder.
    const QImage shown = PixelsOf(*CBitmap::FromHandle(control.GetBitmap()));
    EXPECT_EQ(shown.size(), QSize(40, 20));
    // The picture is now 40 wide: column 3 lies in the half that was see-through and must have
    // become white, column 36 in the green half.
    EXPECT_EQ(At(shown, 3, 10), kWhite);
    EXPECT_EQ(At(shown, 36, 10), kGreen);
    BITMAP info;
    EXPECT_NE(original.GetBitmap(&info), 0) << "the picture's maker still holds the old picture";
}

TEST(BitmapScalingTest, DrawingScaledPutsTheScaledPictureAtThePoint) {
    testkit::ScopedSuite suite;
    InstalledLayout installed(MonitorLayout::Single(1280, 960));
    struct Case {
        const char* name;
        bool normalDisplay;
        bool unlessNormal;
        QSize drawn;
    };
    const Case cases[] = {
        {"scaled", false, false, {40, 20}},
        {"scaled unless normal, not normal", false, true, {40, 20}},
        {"scaled unless normal, normal display", true, true, {20, 10}},
        {"scaled whatever the display", true, false, {40, 20}},
    };
    for (const auto& c : cases) {
        // The flag is set before the scaler is made, in each round, so that no case depends on the
        // one before.
        SetInterfaceFlag(NormalDisplayValueName, c.normalDisplay);
        const CDisplayScaler scaler(nullptr);
        CBitmap picture;
        Make(picture, TwoColours(20, 10));
        CDC source;
        source.CreateCompatibleDC(nullptr);
        CBitmap* oldSource = source.SelectObject(&picture);
        CBitmap canvas;
        // Large enough to leave a margin: the biggest picture, 40 x 20 at (5, 7), ends before
        // column 45 and row 27.
        ASSERT_TRUE(canvas.CreateCompatibleBitmap(nullptr, 100, 60));
        CDC target;
        target.CreateCompatibleDC(nullptr);
        CBitmap* oldTarget = target.SelectObject(&canvas);

        if (c.unlessNormal)
            scaler.DrawScaledUnlessNormal(&target, &source, 20, 10, 5, 7);
        else
            scaler.DrawScaled(&target, &source, 20, 10, 5, 7);
        // Both DCs get their first bitmaps back before the canvas is read and before the pictures
        // go out of scope.
        target.SelectObject(oldTarget);
        source.SelectObject(oldSource);

        const QImage drawn = PixelsOf(canvas);
        const int w = c.drawn.width();
        const int h = c.drawn.height();
        // For 40 x 20 the probes are (5, 7) red and (44, 26) blue as the outermost corners, then
        // (45, 17), (25, 27) and (4, 6) just outside. Together they pin both position and size; an
        // untouched canvas is black.
        EXPECT_EQ(At(drawn, 5, 7), kRed) << c.name;
        EXPECT_EQ(At(drawn, 5 + w - 1, 7 + h - 1), kBlue) << c.name;
        EXPECT_EQ(At(drawn, 5 + w, 7 + h / 2), kBlack) << c.name << ": nothing right of the picture";
        EXPECT_EQ(At(drawn, 5 + w / 2, 7 + h), kBlack) << c.name << ": nothing below it";
        EXPECT_EQ(At(drawn, 4, 6), kBlack) << c.name << ": nothing before the point";
    }
}

TEST(BitmapScalingTest, HighQualityStretchingDrawsTheSourcePartWithTheModeGiven) {
    testkit::ScopedSuite suite;
    const CDisplayScaler scaler(nullptr);
    QImage strip(4, 1, QImage::Format_RGB32);
    strip.setPixelColor(0, 0, kRed);
    strip.setPixelColor(1, 0, kGreen);
    strip.setPixelColor(2, 0, kBlue);
    strip.setPixelColor(3, 0, kWhite);
    CBitmap picture;
    Make(picture, strip);
    CDC source;
    source.CreateCompatibleDC(nullptr);
    CBitmap* oldSource = source.SelectObject(&picture);
    CBitmap canvas;
    ASSERT_TRUE(canvas.CreateCompatibleBitmap(nullptr, 6, 2));
    CDC target;
    target.CreateCompatibleDC(nullptr);
    CBitmap* oldTarget = target.SelectObject(&canvas);

    // Takes source columns 1 and 2, green and blue, and spreads them over target columns 1 to 4
    // and both rows. Nearest neighbour doubles each pixel without mixing: 1 and 2 are green, 3 and
    // 4 blue, while 0 and 5 stay black.
    EXPECT_TRUE(scaler.StretchDrawHighQuality(&target, 1, 0, 4, 2, &source, 1, 0, 2, 1, SRCCOPY,
                                              InterpolationModeNearestNeighbor));
    EXPECT_EQ(target.GetPixel(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(target.GetPixel(1, 0), RGB(0, 255, 0));
    EXPECT_EQ(target.GetPixel(2, 1), RGB(0, 255, 0));
    EXPECT_EQ(target.GetPixel(3, 0), RGB(0, 0, 255));
    EXPECT_EQ(target.GetPixel(4, 1), RGB(0, 0, 255));
    EXPECT_EQ(target.GetPixel(5, 0), RGB(0, 0, 0));

    // Now four source pixels cover six columns, 1.5 columns each. Red and green meet in the middle
    // of column 1, so a smooth mode must show both there.
    EXPECT_TRUE(scaler.StretchDrawHighQuality(&target, 0, 0, 6, 1, &source, 0, 0, 4, 1, SRCCOPY,
                                              InterpolationModeHighQualityBicubic));
    const COLORREF between = target.GetPixel(1, 0);
    EXPECT_TRUE(GetRValue(between) > 0 && GetGValue(between) > 0) << "red and green mixed";

    CDC nothing;
    nothing.CreateCompatibleDC(nullptr);
    EXPECT_FALSE(scaler.StretchDrawHighQuality(&target, 0, 0, 6, 1, &nothing, 0, 0, 4, 1, SRCCOPY,
                                               InterpolationModeHighQualityBicubic))
        << "no picture in the source";
    EXPECT_FALSE(scaler.StretchDrawHighQuality(&target, 0, 0, 0, 1, &source, 0, 0, 4, 1, SRCCOPY,
                                               InterpolationModeHighQualityBicubic))
        << "nowhere to draw";
    target.SelectObject(oldTarget);
    source.SelectObject(oldSource);
}
