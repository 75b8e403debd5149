/*
 * Checks the drawing classes by drawing into memory bitmaps and reading single pixels back, and by
 * comparing the measurements that different calls give for the same text. Most drawing tests start
 * from a Surface, an all-white bitmap, so a pixel of another colour was put there by the test. The
 * rest cover font mapping, regions, bitmap bits, numbered pictures and the state a device context
 * saves. The font tests depend on the Liberation families being installed.
 */
#include <gtest/gtest.h>

#include <QFontInfo>

#include <cstring>
#include <vector>

#include "framework/windows/tests/FrameworkTestSupport.h"
#include "framework/dialogs/DialogTemplate.h"
#include "framework/drawing/Bitmap.h"
#include "framework/drawing/Brush.h"
#include "framework/drawing/DC.h"
#include "framework/drawing/Font.h"
#include "framework/drawing/Pen.h"
#include "framework/drawing/Resources.h"
#include "framework/drawing/Rgn.h"

using namespace korvane;

namespace {

// A memory DC with a fresh white bitmap selected.
struct Surface {
    // Members are destroyed in reverse order, so the bitmap goes before the device context it is
    // still selected into.
    CDC dc;
    CBitmap bitmap;
    Surface(int w, int h) {
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(&dc, w, h);
        dc.SelectObject(&bitmap);
        // This fill also leaves white as the background colour, because FillSolidRect sets it.
        dc.FillSolidRect(0, 0, w, h, RGB(255, 255, 255));
    }
};

}  // namespace

// Each case draws on a fresh surface and probes the last pixel inside a shape and the first one
// outside. A fill at 2 with width 3 covers 2, 3 and 4, so 5 must still be white.
TEST(GdiTest, ShapesKeepTheirRightAndBottomEdgesOut) {
    struct Case {
        const char* what;
        std::function<void(CDC&)> draw;
        std::vector<std::pair<POINT, COLORREF>> pixels;
    };
    const COLORREF white = RGB(255, 255, 255);
    const COLORREF red = RGB(255, 0, 0);
    const std::vector<Case> cases = {
        {"FillSolidRect", [](CDC& dc) { dc.FillSolidRect(2, 2, 3, 3, RGB(255, 0, 0)); },
         {{{2, 2}, red}, {{4, 4}, red}, {{5, 5}, white}, {{1, 1}, white}}},
        {"Rectangle with the null pen", [](CDC& dc) {
             // Without a pen the filled area ends one pixel earlier than the frame would:
             // Rectangle(2, 2, 6, 6) fills 2 to 4, and 5 stays white.
             CBrush brush(RGB(255, 0, 0));
             dc.SelectStockObject(NULL_PEN);
             dc.SelectObject(&brush);
             dc.Rectangle(2, 2, 6, 6);
             // The local brush is about to be destroyed, so a stock brush takes its place in the
             // device context first.
             dc.SelectStockObject(WHITE_BRUSH);
         },
         {{{2, 2}, red}, {{4, 4}, red}, {{5, 5}, white}}},
        {"vertical line", [](CDC& dc) {
             CPen pen(PS_SOLID, 1, RGB(255, 0, 0));
             dc.SelectObject(&pen);
             dc.MoveTo(3, 1);
             // The end point is left out: the line covers y 1 to 5.
             dc.LineTo(3, 6);
             dc.SelectStockObject(BLACK_PEN);
         },
         {{{3, 1}, red}, {{3, 5}, red}, {{3, 6}, white}}},
        {"SetPixel and FrameRect", [](CDC& dc) {
             CBrush brush(RGB(255, 0, 0));
             RECT r{1, 1, 5, 5};
             // The frame is one pixel wide and lies inside the rectangle, on rows and columns 1
             // and 4. Pixel (2, 2) is red only through SetPixel, and (3, 3) shows that the inside
             // is not filled.
             dc.FrameRect(&r, &brush);
             dc.SetPixel(2, 2, RGB(255, 0, 0));
         },
         {{{1, 1}, red}, {{4, 4}, red}, {{2, 2}, red}, {{3, 3}, white}, {{5, 5}, white}}},
        {"window origin", [](CDC& dc) {
             // Logical point (10, 10) now falls on the bitmap's pixel (0, 0).
             dc.SetWindowOrg(10, 10);
             dc.FillSolidRect(10, 10, 1, 1, RGB(255, 0, 0));
         },
         {{{0, 0}, red}, {{1, 1}, white}}},
    };
    for (const auto& c : cases) {
        Surface s(8, 8);
        c.draw(s.dc);
        // GetPixel takes logical coordinates too, so the origin goes back to zero before probing;
        // otherwise the window origin case would look for pixel (0, 0) at (-10, -10).
        s.dc.SetWindowOrg(0, 0);
        for (const auto& [p, colour] : c.pixels) EXPECT_EQ(s.dc.GetPixel(p), colour) << c.what << " at " << p.x << "," << p.y;
    }
}

TEST(GdiTest, FillSolidRectLeavesTheBackgroundColourSet) {
    Surface s(4, 4);
    s.dc.FillSolidRect(0, 0, 2, 2, RGB(1, 2, 3));
    EXPECT_EQ(s.dc.GetBkColor(), RGB(1, 2, 3));
}

TEST(GdiTest, TheSuitesFacesMapToTheInstalledMetricTwins) {
    struct Case {
        const char* face;
        const char* installed;
    };
    const Case cases[] = {
        {"Arial", "Liberation Sans"},       {"MS Shell Dlg", "Liberation Sans"}, {"Tahoma", "Liberation Sans"},
        {"Segoe UI", "Liberation Sans"},    {"ms sans serif", "Liberation Sans"}, {"Courier New", "Liberation Mono"},
        {"Times New Roman", "Liberation Serif"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detail::MapFontFace(c.face), c.installed) << c.face;
        CFont font;
        // The size is in tenths of a point, so 100 asks for 10 points.
        font.CreatePointFont(100, c.face);
        // QFontInfo reports the family Qt really found, not the one requested, so this fails if
        // the mapped font is not installed.
        EXPECT_EQ(QFontInfo(detail::QtFontOf(font)).family().toStdString(), c.installed) << c.face;
    }
    // A face without a mapping passes through unchanged.
    EXPECT_EQ(detail::MapFontFace("Some Other Face"), "Some Other Face");
}

TEST(GdiTest, FontHeightsFollowTheirSign) {
    CFont characterHeight;
    // A negative height gives the size of the characters themselves, which becomes Qt's pixel
    // size: -20 gives 20.
    characterHeight.CreateFont(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    EXPECT_EQ(detail::QtFontOf(characterHeight).pixelSize(), 20);
    EXPECT_EQ(detail::QtFontOf(characterHeight).weight(), QFont::Bold);
    CFont cellHeight;
    // A positive height is that of the whole line cell, ascent plus descent, so it is compared
    // with tmHeight, with one pixel allowed for rounding.
    cellHeight.CreateFont(20, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    Surface s(4, 4);
    s.dc.SelectObject(&cellHeight);
    TEXTMETRIC tm;
    ASSERT_TRUE(s.dc.GetTextMetrics(&tm));
    EXPECT_NEAR(tm.tmHeight, 20, 1);
    LOGFONT lf;
    characterHeight.GetLogFont(&lf);
    // The sign must survive, since it decides how the height is read when the font is created
    // again from this record.
    EXPECT_EQ(lf.lfHeight, -20);
    EXPECT_STREQ(lf.lfFaceName, "Arial");
}

TEST(GdiTest, DrawTextMeasuresOneLineOrWrapsAtTheWidth) {
    Surface s(10, 10);
    CFont font;
    font.CreatePointFont(90, "Arial");
    s.dc.SelectObject(&font);
    const std::string text = "Cannot Access the SPS Rack HardDrive";
    const CSize extent = s.dc.GetTextExtent(text);
    RECT one{5, 5, 5, 5};
    // DT_CALCRECT draws nothing: it moves the right and bottom edges of the empty rectangle out to
    // the text's size and keeps its corner at (5, 5).
    const int height = s.dc.DrawText(text, &one, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(one.right - one.left, extent.cx);
    EXPECT_EQ(one.bottom - one.top, height);
    // Half of the one-line width cannot hold the text, so at least one break is needed and the
    // height must reach two lines.
    RECT wrapped{0, 0, extent.cx / 2, 0};
    s.dc.DrawText(text, &wrapped, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    EXPECT_LE(wrapped.right, extent.cx / 2);
    EXPECT_GE(wrapped.bottom, 2 * extent.cy);
}

// A line of text has one height: the font's tmHeight, a text extent's, a one-line DT_CALCRECT's
// and a dialog's 8 vertical units in that font; the letters drawn at the top of a box that tall
// stay inside it. Sizes where the font's rounded ascent and descent add up to less than the line
// as it is drawn (11 and 16 pixels) show the difference.
TEST(GdiTest, ALineOfTextIsAsTallAsTheFontSaysInEveryMeasure) {
    const struct {
        const char* face;
        int points;
    } fonts[] = {{"MS Shell Dlg", 8}, {"Tahoma", 8}, {"Arial", 9}, {"Arial", 12}, {"Courier New", 12},
                 {"Times New Roman", 10}, {"Tahoma", 14}};
    for (const auto& f : fonts) {
        CFont font;
        LOGFONT lf{};
        // The helper takes tenths of a point, hence the factor of ten.
        lf.lfHeight = detail::PointsToLogicalHeight(f.points * 10);
        lf.lfWeight = FW_NORMAL;
        // The record starts zeroed and the last byte is never written, so the name stays
        // terminated.
        std::strncpy(lf.lfFaceName, f.face, LF_FACESIZE - 1);
        ASSERT_TRUE(font.CreateFontIndirect(&lf));
        Surface s(200, 60);
        s.dc.SelectObject(&font);
        TEXTMETRIC tm;
        ASSERT_TRUE(s.dc.GetTextMetrics(&tm));
        const std::string label = std::string(f.face) + " " + std::to_string(f.points);
        EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight) << label;
        // Tall letters, a bar and several descenders make the ink reach close to both ends of the
        // line.
        const std::string text = "Xg|jy_Q";
        EXPECT_EQ(s.dc.GetTextExtent(text).cy, tm.tmHeight) << label;
        RECT line{0, 0, 0, 0};
        EXPECT_EQ(s.dc.DrawText(text, &line, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX), tm.tmHeight) << label;
        EXPECT_EQ(DialogUnits(f.face, f.points).Y(8), tm.tmHeight) << label;

        s.dc.SetTextColor(RGB(0, 0, 0));
        s.dc.SetBkMode(TRANSPARENT);
        RECT box{0, 0, 200, 60};
        // The box is much taller than the line and clipping is off, so ink that falls below the
        // line stays visible to the scan.
        s.dc.DrawText(text, &box, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
        // Rows are scanned downwards, so the last row with a pixel that is not white, even a faint
        // smoothed edge, is the lowest ink.
        int lowest = -1;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 200; ++x)
                if (s.dc.GetPixel(x, y) != RGB(255, 255, 255)) lowest = y;
        EXPECT_GT(lowest, tm.tmAscent) << label << ": the descenders go below the baseline";
        EXPECT_LT(lowest, tm.tmHeight) << label << ": nothing drawn below the line";
    }
}

TEST(GdiTest, AnEllipticRegionHitsInsideOnly) {
    CRgn knob;
    // The centre is (34, 34.5) and the radii are 34 and 34.5. Pixel (0, 34) is tested at (0.5,
    // 34.5), 33.5 from the centre and inside; pixel (68, 34) is tested at (68.5, 34.5), 34.5 away
    // and outside.
    knob.CreateEllipticRgn(0, 0, 68, 69);
    struct Case {
        int x, y;
        BOOL inside;
    };
    for (const Case c : {Case{34, 34, TRUE}, Case{1, 1, FALSE}, Case{66, 67, FALSE}, Case{34, 1, TRUE}, Case{0, 34, TRUE},
                         Case{68, 34, FALSE}})
        EXPECT_EQ(knob.PtInRegion(c.x, c.y), c.inside) << c.x << "," << c.y;
}

TEST(GdiTest, ABitmapKeepsItsPixelsAndItsSize) {
    // These words hold blue in the low byte, while a COLORREF holds red there: 0x000000FF is blue
    // and reads back as RGB(0, 0, 255).
    const std::vector<std::uint32_t> pixels = {0x000000FF, 0x0000FF00, 0x00FF0000, 0x00FFFFFF};
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateBitmap(2, 2, 1, 32, pixels.data()));
    BITMAP info;
    ASSERT_TRUE(bitmap.GetBitmap(&info));
    EXPECT_EQ(info.bmWidth, 2);
    EXPECT_EQ(info.bmHeight, 2);
    std::vector<std::uint32_t> back(4);
    // Four pixels of four bytes each make 16.
    EXPECT_EQ(bitmap.GetBitmapBits(16, back.data()), 16);
    // The top byte carries no colour, so it is masked out of the comparison.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(back[i] & 0x00FFFFFF, pixels[i]) << i;
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    EXPECT_EQ(dc.GetPixel(0, 0), RGB(0, 0, 255)) << "the first pixel's bytes are blue, green, red";
    EXPECT_EQ(dc.GetPixel(1, 1), RGB(255, 255, 255));
}

TEST(GdiTest, ProgramPicturesAreDrawnOnceAndLoadedByNumber) {
    int drawn = 0;
    CResources::AddBitmap(7001, [&drawn] {
        ++drawn;
        QImage image(12, 8, QImage::Format_RGB32);
        image.fill(QColor(10, 20, 30));
        return image;
    });
    for (int i = 0; i < 3; ++i) {
        CBitmap bitmap;
        ASSERT_TRUE(bitmap.LoadBitmap(7001));
        BITMAP info;
        bitmap.GetBitmap(&info);
        EXPECT_EQ(info.bmWidth, 12);
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap* old = dc.SelectObject(&bitmap);
        EXPECT_EQ(dc.GetPixel(5, 5), RGB(10, 20, 30));
        dc.SelectObject(old);
    }
    // Three loads called the painter once; the later two used the kept image.
    EXPECT_EQ(drawn, 1);
    CBitmap missing;
    EXPECT_FALSE(missing.LoadBitmap(7002));
}

TEST(GdiTest, SelectingGivesBackThePreviousObjectAndSaveDcRestoresState) {
    Surface s(4, 4);
    CPen first(PS_SOLID, 1, RGB(1, 1, 1));
    CPen second(PS_SOLID, 1, RGB(2, 2, 2));
    CPen* original = s.dc.SelectObject(&first);
    EXPECT_EQ(s.dc.SelectObject(&second), &first);
    // The handles are compared here, not the addresses of the wrapper objects.
    EXPECT_EQ(s.dc.SelectObject(original)->m_hObject, second.m_hObject);
    s.dc.SetTextColor(RGB(9, 9, 9));
    // The returned number names this saved state. Both the colour and the pen are changed
    // afterwards, to show that one RestoreDC brings back each of them.
    const int saved = s.dc.SaveDC();
    s.dc.SetTextColor(RGB(1, 2, 3));
    s.dc.SelectObject(&first);
    ASSERT_TRUE(s.dc.RestoreDC(saved));
    EXPECT_EQ(s.dc.GetTextColor(), RGB(9, 9, 9));
    EXPECT_EQ(s.dc.GetCurrentPen()->m_hObject, original->m_hObject);
    {
        // A font deleted while still selected stays usable until it is deselected.
        CFont temporary;
        temporary.CreatePointFont(80, "Arial");
        s.dc.SelectObject(&temporary);
    }
    EXPECT_GT(s.dc.GetTextExtent("abc").cx, 0);
    s.dc.SelectStockObject(SYSTEM_FONT);
}
