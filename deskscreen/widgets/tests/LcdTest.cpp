/*
 * Checks the LCD display from its text to its pixels, and then the colour and border classes. A
 * number is first formatted as text, the text is split into cells, and each cell is lit from a
 * segment glyph or a dot font, so the tests take these stages one at a time before reading pixels.
 * Blinking and scrolling run on a clock moved by hand. The colour tests convert to hue, luminance
 * and saturation and back, and the border tests compare outlines and the space left inside.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "WidgetTestSupport.h"
#include "deskscreen/res/BitmapIds.h"
#include "deskscreen/widgets/GdiBorder.h"
#include "deskscreen/widgets/HlsColour.h"
#include "deskscreen/widgets/IsiLcdDisplay.h"

using namespace korvane;
using namespace korvane::test;

namespace {

using Cell = CIsiLcdDisplay::Cell;

// Joins the characters only; the point flags of the cells are left out and must be checked on
// their own.
std::string Chars(const std::vector<Cell>& cells) {
    std::string s;
    for (const Cell& c : cells) s += c.ch;
    return s;
}

}  // namespace

TEST(LcdTest, NumberFormats) {
    struct Case {
        int style, digits, decimals;
        bool sign, hex;
        double value;
        std::string text;
        int cells;
    };
    // Digits include the decimals but not the point, so 4 digits with 1 decimal turn 12.5 into
    // "012.5" on 4 cells. In style 0 a sign adds a cell ("+005"), while in style 3 it takes the
    // place of a digit ("+05"). Hex drops the fraction instead of rounding: 255.9 gives "00ff".
    const Case cases[] = {
        {0, 2, 0, false, false, 7.4, "07", 2},
        {0, 4, 1, false, false, 12.5, "012.5", 4},
        {0, 3, 0, true, false, 5, "+005", 4},
        {0, 3, 0, true, false, -5, "-005", 4},
        {0, 4, 0, false, true, 255.9, "00ff", 4},
        {3, 3, 0, true, false, 5, "+05", 3},
        {1, 5, 2, false, false, 3.14159, "003.14", 5},
    };
    for (const Case& c : cases) {
        CIsiLcdDisplay lcd;
        lcd.SetDisplayStyle(c.style);
        lcd.SetDigits(c.digits, c.decimals, FALSE);
        lcd.SetShowSign(c.sign);
        lcd.SetHex(c.hex);
        lcd.SetValue(c.value);
        EXPECT_EQ(lcd.FormatText(), c.text) << c.value;
        EXPECT_EQ(lcd.CellCount(), c.cells) << c.value;
    }
}

TEST(LcdTest, AValueLongerThanAnyDisplayIsFormattedWhole) {
    CIsiLcdDisplay lcd;
    // The digit count is a least width and not a limit: four are asked for here, and the whole
    // part alone needs 131.
    lcd.SetDigits(4, 1, FALSE);
    lcd.SetValue(1e130);
    const std::string text = lcd.FormatText();
    EXPECT_EQ(text.size(), 133u) << "131 digits, the point and the decimal";
    EXPECT_EQ(text.substr(text.size() - 2), ".0");
}

TEST(LcdTest, APointLightsTheCellBeforeItAndTakesNoCell) {
    CIsiLcdDisplay lcd;
    lcd.SetDigits(4, 1, FALSE);
    lcd.SetValue(12.5);
    const std::vector<Cell> cells = lcd.Cells();
    // A shorter list must stop the test here, before the cells are indexed. In "012.5" the point
    // follows the 2, so it belongs to cell 2.
    ASSERT_EQ(cells.size(), 4U);
    EXPECT_EQ(Chars(cells), "0125");
    EXPECT_TRUE(cells[2].point);
    EXPECT_FALSE(cells[1].point);
    EXPECT_FALSE(cells[3].point);
}

TEST(LcdTest, SegmentGlyphs) {
    struct Case {
        char c;
        std::uint16_t seven;
        std::uint16_t sixteen;
    };
    const Case cases[] = {
        {'0', 0x3F, 0xA0FF}, {'8', 0x7F, 0x0CFF}, {'F', 0x71, 0x04C3}, {'f', 0x71, 0x04C3}, {'-', 0x80, 0x0800},
        {'+', 0x100, 0x0F00}, {'G', 0, 0x08FB}, {'`', 0, 0x09F7} /* '@', 32 lower */, {'/', 0x3F, 0xA000}, {'a', 0x77, 0x0CCF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CIsiLcdDisplay::SevenSegmentGlyph(c.c), c.seven) << c.c;
        EXPECT_EQ(CIsiLcdDisplay::SixteenSegmentGlyph(c.c), c.sixteen) << c.c;
    }
    // Every character between 'F' and 'a' is blank on seven segments, while 'a' itself, right
    // after '`', has a glyph again.
    for (char c = 'G'; c <= '`'; ++c) EXPECT_EQ(CIsiLcdDisplay::SevenSegmentGlyph(c), 0) << c;
}

TEST(LcdTest, TheDotFontLoadsFromItsPictureAndTooSmallOnesFail) {
    // The font is loaded by its id, so the resources are registered before the display asks for
    // it.
    res::RegisterDeskScreenResources();
    CIsiLcdDisplay lcd;
    ASSERT_TRUE(lcd.LoadDotFont(res::IDB_DOT_FONT_5X7));
    EXPECT_EQ(lcd.FontWidth(), 5);
    EXPECT_EQ(lcd.FontHeight(), 7);
    // '1': the middle column all the way down, the foot row full width.
    for (int r = 0; r < 7; ++r) EXPECT_TRUE(lcd.FontDot('1', 2, r)) << r;
    EXPECT_TRUE(lcd.FontDot('1', 1, 6));
    EXPECT_FALSE(lcd.FontDot('1', 0, 0));
    EXPECT_FALSE(lcd.FontDot(' ', 2, 3));

    const QString path = QString::fromStdString(::testing::TempDir() + "/small-font.png");
    QImage small(100, 50, QImage::Format_RGB32);
    small.fill(Qt::black);
    small.setPixel(5, 0, qRgb(0, 0, 255));
    small.setPixel(0, 7, qRgb(0, 0, 255));
    ASSERT_TRUE(small.save(path));
    // The same display already holds the 5 x 7 font. A failed load must drop that one too, so no
    // glyph is drawn from a mix of old and new.
    EXPECT_FALSE(lcd.LoadDotFontFile(path.toStdString().c_str()));
    EXPECT_EQ(lcd.FontWidth(), 0) << "the display is left without a font";
}

TEST(LcdTest, DerivedColoursOfTheDefaultSegmentColour) {
    CIsiLcdDisplay lcd;
    EXPECT_EQ(lcd.UnlitColour(), RGB(18, 0, 0));
    EXPECT_EQ(lcd.HighlightColour(), RGB(255, 45, 45));
    lcd.SetColours(RGB(0, 190, 0), 0, static_cast<COLORREF>(-1));
    EXPECT_EQ(lcd.HighlightColour(), CIsiLcdDisplay::kNoHighlight);
}

TEST(LcdTest, BlinkAndScrollRunOnTheSuiteClockFromIntervalsSetBeforeCreation) {
    // Timers move only when the test advances this clock, so each phase is reached at an exact
    // time.
    testkit::ManualTime time(1000);
    Recorder page;
    CIsiLcdDisplay lcd;
    // No window exists yet, so these intervals have to be remembered and their timers started at
    // creation.
    lcd.SetBlink(500);
    lcd.SetShowText(TRUE);
    lcd.SetScroll(200);
    ASSERT_TRUE(lcd.Create("ABC", WS_CHILD | WS_VISIBLE, CRect(0, 0, 80, 30), &page, 1));
    lcd.SetWindowText("ABC");
    EXPECT_TRUE(lcd.IsVisiblePhase());
    test::AdvanceTimers(time, 500);
    EXPECT_FALSE(lcd.IsVisiblePhase());
    test::AdvanceTimers(time, 500);
    EXPECT_TRUE(lcd.IsVisiblePhase());
    // Blinking stops so that only the scroll timer is left. The 1000 ms spent above were five
    // scroll steps of 200 ms, and setting the interval again takes the text back to its start.
    lcd.SetBlink(0);
    // Scrolling on 4 cells: three spaces lead the text in from the right, then it starts over.
    lcd.SetScroll(200);
    std::vector<std::string> frames;
    // Cells are read before the clock moves, so the first entry is the start position. Three
    // spaces and three letters make six steps, and the seventh entry is the start again.
    for (int i = 0; i < 7; ++i) {
        frames.push_back(Chars(lcd.Cells()));
        test::AdvanceTimers(time, 200);
    }
    // Once the spaces are gone the row gets shorter than the four cells, because nothing is added
    // after the text.
    EXPECT_EQ(frames, (std::vector<std::string>{"   A", "  AB", " ABC", "ABC", "BC", "C", "   A"}));
}

TEST(LcdTest, AValueOverTheCachedBackgroundLightsItsSegments) {
    Recorder page;
    CIsiLcdDisplay lcd;
    lcd.SetDigits(2, 0, FALSE);
    lcd.SetColours(RGB(0, 190, 0), 0, static_cast<COLORREF>(-1));
    // Gloss would tint the pixels, and the exact colour comparisons below need flat colours.
    lcd.SetGloss(0, FALSE);
    ASSERT_TRUE(lcd.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, 60, 40), &page, 1));
    lcd.SetValue(88);
    // Cell 0 is 30 x 40: the middle segment lies at (15, 20).
    EXPECT_EQ(PixelOf(Picture(lcd), 15, 20), RGB(0, 190, 0));
    // The digit 0 leaves the middle segment dark, so the pixel lit by 88 must return to the unlit
    // colour: the background has to be restored before the new value is drawn.
    lcd.SetValue(0);
    const COLORREF unlit = PixelOf(Picture(lcd), 15, 20);
    EXPECT_EQ(unlit, lcd.UnlitColour()) << "the unlit middle segment, from the cache";
    EXPECT_EQ(PixelOf(Picture(lcd), 15, 6), RGB(0, 190, 0)) << "the top segment of 0";
    EXPECT_EQ(PixelOf(Picture(lcd), 1, 1), RGB(0, 0, 0)) << "the face";
}

TEST(HlsColourTest, ConversionsBothWays) {
    CHlsColour red(RGB(255, 0, 0));
    // Red answers 360 and not 0 for its hue, so code that compares hues must allow for that end of
    // the circle.
    EXPECT_FLOAT_EQ(red.GetHue(), 360.0F);
    EXPECT_FLOAT_EQ(red.GetSaturation(), 1.0F);
    EXPECT_FLOAT_EQ(red.GetLuminance(), 0.5F);
    // At full saturation the strongest channel is twice the luminance: 2 x 0.0625 x 255 = 31.875,
    // which is cut to 31 and not rounded to 32.
    red.SetLuminance(0.0625F);
    EXPECT_EQ(red.ToColorRef(), RGB(31, 0, 0));
    struct Case {
        COLORREF colour;
    };
    const COLORREF roundTrips[] = {RGB(0, 255, 0), RGB(0, 0, 255), RGB(128, 128, 128), RGB(255, 255, 255),
                                   RGB(100, 149, 237), RGB(0, 0, 0)};
    for (COLORREF c : roundTrips) {
        CHlsColour colour(c);
        const float h = colour.GetHue();
        CHlsColour back;
        // Luminance comes before saturation in this call. The fraction lost on the way back may
        // cost one step in a channel, hence the tolerance of 1.
        back.SetHls(h, colour.GetLuminance(), colour.GetSaturation());
        const COLORREF got = back.ToColorRef();
        EXPECT_NEAR(GetRValue(got), GetRValue(c), 1) << std::hex << c;
        EXPECT_NEAR(GetGValue(got), GetGValue(c), 1) << std::hex << c;
        EXPECT_NEAR(GetBValue(got), GetBValue(c), 1) << std::hex << c;
    }
}

TEST(HlsColourTest, WebNamesWithTheLaterOfTwoNamesWinning) {
    EXPECT_EQ(CHlsColour::NamedColours().size(), 140U);
    struct Case {
        COLORREF colour;
        const char* name;
    };
    // Cyan and magenta each share their value with another web name, so these rows show which one
    // is kept. A colour without a name answers with '#' and its hex digits, while `GetHex` gives
    // the digits alone.
    const Case cases[] = {{RGB(0, 255, 255), "cyan"},      {RGB(255, 0, 255), "magenta"},
                          {RGB(1, 2, 3), "#010203"},       {RGB(100, 149, 237), "cornflower"},
                          {RGB(211, 211, 211), "lightgrey"}, {RGB(154, 205, 50), "yellowgreen"}};
    for (const Case& c : cases) EXPECT_EQ(CHlsColour(c.colour).GetName(), c.name);
    EXPECT_EQ(CHlsColour(RGB(1, 2, 171)).GetHex(), "0102AB");
    CHlsColour colour(RGB(9, 9, 9));
    EXPECT_FALSE(colour.Clear(0));
    EXPECT_EQ(colour.ToColorRef(), RGB(0, 0, 0));
}

TEST(GdiBorderTest, OutlinesAndTheFrameRing) {
    CGdiBorder none;
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    CRect rect(10, 10, 110, 70);
    none.Draw(painter, rect);
    EXPECT_EQ(rect, CRect(10, 10, 110, 70)) << "style none draws nothing";

    CGdiBorder circle;
    circle.SetRect(0, 0, 100, 60);
    circle.SetShape(CGdiBorder::Circle, 0);
    QPainterPath path;
    circle.BuildPath(path);
    // The diameter is the shorter side, 60, and the circle is centred across the width: (100 - 60)
    // / 2 = 20. The point (5, 30) is therefore inside the rectangle but outside the circle.
    EXPECT_EQ(path.boundingRect(), QRectF(20, 0, 60, 60));
    EXPECT_TRUE(circle.HitTest(50, 30));
    EXPECT_FALSE(circle.HitTest(5, 30));

    const auto arcs = CGdiBorder::RoundRectArcs(0, 0, 100, 50, 20);
    EXPECT_EQ(arcs[0], QRectF(0, 0, 20, 20));
    // The right-hand arc is one unit larger than the left one, and it ends at 78 + 21 = 99, one
    // short of the width.
    EXPECT_EQ(arcs[1], QRectF(78, 0, 21, 21));

    CGdiBorder ring;
    ring.SetStyle(CGdiBorder::Gradient12);
    ring.SetThickness(4);
    // Both ends of the gradient get the same red, so the ring has one known colour at any point.
    ring.SetColour(0, qRgba(255, 0, 0, 255));
    ring.SetColour(1, qRgba(255, 0, 0, 255));
    CRect inside(10, 10, 110, 70);
    // Drawing also moves the rectangle in by the thickness of 4 on each side, which tells the
    // caller where the contents may go. Pixel x = 11 is in the band from 10 to 14, and x = 20 is
    // past it.
    ring.Draw(painter, inside);
    // The painter is ended before the image is read, so that all drawing has reached it.
    painter.end();
    EXPECT_EQ(inside, CRect(14, 14, 106, 66));
    EXPECT_EQ(image.pixel(11, 40), qRgb(255, 0, 0)) << "the ring";
    EXPECT_EQ(image.pixel(20, 40), qRgb(0, 0, 0)) << "the inside";
    EXPECT_TRUE(ring.HasInner());
}
