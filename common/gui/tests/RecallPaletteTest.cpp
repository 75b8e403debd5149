/*
 * Checks the fixed pens and brushes of three shared palettes by painting with them and reading the
 * pixels back. Each table row is an Entry that Check sends down one of two paths: a pen is
 * measured by Draw as a stroke on a blank canvas, a brush is compared by its description and by
 * the colour Fill gets from it. The palettes are reached through Get, and the entries point
 * straight into them, so the objects under test are the very ones the program paints with.
 */
#include <gtest/gtest.h>

#include <string>

#include "GuiTestSupport.h"
#include "common/gui/MessageSectionPens.h"
#include "common/gui/RecallFaderPens.h"
#include "common/gui/RecallPanelPalette.h"
#include "framework/drawing/Bitmap.h"
#include "framework/drawing/DC.h"

using namespace korvane;

namespace {

// The canvas colour marks a pixel as untouched, so it must differ from every colour in the tables;
// a stroke in this colour would count as 0 rows.
constexpr COLORREF kPaper = RGB(1, 2, 3);

// Exactly one of pen and brush is set, and Check picks its path by whether pen is null. Brush rows
// carry a width of 0, which is not read.
struct Entry {
    const char* name;
    CPen* pen;
    CBrush* brush;
    int width;  // pens only
    COLORREF colour;
};

// What a pen draws: a horizontal line across a fresh canvas, as the rows it covers in the middle
// column and their colour.
struct Stroke {
    // These defaults are also the answer for a pen that draws nothing: 0 rows in the paper colour.
    int rows = 0;
    COLORREF colour = kPaper;
};

Stroke Draw(CPen* pen) {
    CBitmap canvas;
    // EXPECT is used because the ASSERT macros return without a value and so do not compile in a
    // function that returns one.
    EXPECT_TRUE(canvas.CreateCompatibleBitmap(nullptr, 40, 40));
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap* oldBitmap = dc.SelectObject(&canvas);
    dc.FillSolidRect(0, 0, 40, 40, kPaper);
    CPen* oldPen = dc.SelectObject(pen);
    // The line runs from x = 5 to 35 and is measured at x = 20, far from both ends, so the shape
    // of the line's ends cannot change the row count.
    dc.MoveTo(5, 20);
    dc.LineTo(35, 20);
    // The pen belongs to a shared palette, so it is taken out of the context before the context
    // goes away.
    dc.SelectObject(oldPen);
    Stroke stroke;
    // All 40 rows are scanned, so it does not matter on which side of y = 20 a pen of even width
    // puts its extra row: a width of 4 gives 4 rows either way.
    for (int y = 0; y < 40; ++y) {
        const COLORREF c = dc.GetPixel(20, y);
        if (c == kPaper) continue;
        ++stroke.rows;
        stroke.colour = c;
    }
    dc.SelectObject(oldBitmap);
    return stroke;
}

// Fills the whole canvas and samples one pixel in the middle; for a solid brush any pixel would
// give the same colour.
COLORREF Fill(CBrush* brush) {
    CBitmap canvas;
    EXPECT_TRUE(canvas.CreateCompatibleBitmap(nullptr, 10, 10));
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap* old = dc.SelectObject(&canvas);
    const CRect all(0, 0, 10, 10);
    dc.FillRect(&all, brush);
    const COLORREF c = dc.GetPixel(5, 5);
    dc.SelectObject(old);
    return c;
}

void Check(const Entry& e) {
    if (e.pen != nullptr) {
        const Stroke stroke = Draw(e.pen);
        EXPECT_EQ(stroke.rows, e.width) << e.name;
        EXPECT_EQ(stroke.colour, e.colour) << e.name;
    } else {
        LOGBRUSH lb;
        // A failed ASSERT leaves Check alone, so the caller's loop still goes on to the remaining
        // entries.
        ASSERT_NE(e.brush->GetLogBrush(&lb), 0) << e.name;
        EXPECT_EQ(lb.lbStyle, BS_SOLID) << e.name;
        EXPECT_EQ(lb.lbColor, e.colour) << e.name;
        EXPECT_EQ(Fill(e.brush), e.colour) << e.name;
    }
}

}  // namespace

TEST(RecallPaletteTest, TheRecallPanelsPaintWithTheirFixedPalette) {
    RecallPanelPalette& p = RecallPanelPalette::Get();
    // Comparing the addresses shows that Get gives the same object on each call and not an equal
    // copy.
    EXPECT_EQ(&p, &RecallPanelPalette::Get()) << "one palette for the program";
    const Entry entries[] = {
        {"RecallPenNone draws black", &p.RecallPenNone, nullptr, 1, RGB(0, 0, 0)},
        {"RecallPenBlack", &p.RecallPenBlack, nullptr, 1, RGB(0, 0, 0)},
        {"RecallPenBlackWide", &p.RecallPenBlackWide, nullptr, 4, RGB(0, 0, 0)},
        {"RecallPenDarkGrey", &p.RecallPenDarkGrey, nullptr, 1, RGB(53, 53, 53)},
        {"RecallBrushMagenta", nullptr, &p.RecallBrushMagenta, 0, RGB(255, 0, 255)},
        {"RecallPenMagenta", &p.RecallPenMagenta, nullptr, 1, RGB(255, 0, 255)},
        {"RecallPenGrey", &p.RecallPenGrey, nullptr, 1, RGB(150, 150, 150)},
        {"RecallBrushSlate", nullptr, &p.RecallBrushSlate, 0, RGB(29, 80, 98)},
        {"RecallPenSlateWide", &p.RecallPenSlateWide, nullptr, 5, RGB(29, 80, 98)},
        {"RecallPenLightGrey", &p.RecallPenLightGrey, nullptr, 1, RGB(229, 229, 229)},
        {"RecallPenMagentaWide", &p.RecallPenMagentaWide, nullptr, 4, RGB(255, 0, 255)},
        {"RecallBrushBackground", nullptr, &p.RecallBrushBackground, 0, RGB(39, 80, 98)},
        {"RecallBrushBlack", nullptr, &p.RecallBrushBlack, 0, RGB(0, 0, 0)},
        {"RecallBrushBlack2", nullptr, &p.RecallBrushBlack2, 0, RGB(0, 0, 0)},
        {"RecallBrushGreen", nullptr, &p.RecallBrushGreen, 0, RGB(0, 255, 0)},
        {"RecallBrushBlue", nullptr, &p.RecallBrushBlue, 0, RGB(0, 0, 255)},
        {"RecallBrushDarkGreen", nullptr, &p.RecallBrushDarkGreen, 0, RGB(0, 75, 0)},
        {"RecallBrushDarkGrey", nullptr, &p.RecallBrushDarkGrey, 0, RGB(53, 53, 53)},
        {"RecallBrushDarkRed", nullptr, &p.RecallBrushDarkRed, 0, RGB(100, 0, 0)},
        {"RecallBrushMidGreen", nullptr, &p.RecallBrushMidGreen, 0, RGB(0, 153, 51)},
        {"RecallBrushPaleBlue", nullptr, &p.RecallBrushPaleBlue, 0, RGB(140, 191, 229)},
        {"RecallBrushGrey", nullptr, &p.RecallBrushGrey, 0, RGB(153, 153, 153)},
        {"RecallBrushOlive", nullptr, &p.RecallBrushOlive, 0, RGB(96, 96, 0)},
        {"RecallBrushLightGrey", nullptr, &p.RecallBrushLightGrey, 0, RGB(229, 229, 229)},
        {"RecallBrushOrange", nullptr, &p.RecallBrushOrange, 0, RGB(255, 153, 51)},
        {"RecallBrushRed", nullptr, &p.RecallBrushRed, 0, RGB(255, 0, 0)},
        {"RecallBrushBrick", nullptr, &p.RecallBrushBrick, 0, RGB(181, 73, 57)},
        {"RecallBrushYellow", nullptr, &p.RecallBrushYellow, 0, RGB(255, 255, 0)},
        {"RecallBrushWhite", nullptr, &p.RecallBrushWhite, 0, RGB(255, 255, 255)},
        {"RecallPenWhite", &p.RecallPenWhite, nullptr, 1, RGB(255, 255, 255)},
        {"RecallPenLightGreyWide", &p.RecallPenLightGreyWide, nullptr, 4, RGB(229, 229, 229)},
    };
    // Every message carries the entry's name, since one loop checks all rows and the line number
    // alone would not tell them apart.
    for (const auto& e : entries) Check(e);
}

TEST(RecallPaletteTest, TheFaderAndMessageSectionPens) {
    RecallFaderPens& f = RecallFaderPens::Get();
    MessageSectionPens& m = MessageSectionPens::Get();
    // These pens come in widths of 2, 3 and 1, measured as painted rows like the ones above.
    const Entry entries[] = {
        {"ExtMonHighlightPen", &f.ExtMonHighlightPen, nullptr, 2, RGB(250, 252, 83)},
        {"RecallFaderPenWhite", &f.RecallFaderPenWhite, nullptr, 3, RGB(255, 255, 255)},
        {"RecallFaderPenGreen", &f.RecallFaderPenGreen, nullptr, 3, RGB(0, 255, 0)},
        {"RecallFaderPenMagenta", &f.RecallFaderPenMagenta, nullptr, 3, RGB(255, 0, 255)},
        {"MessageBrushBlack", nullptr, &m.MessageBrushBlack, 0, RGB(0, 0, 0)},
        {"MessageBrushBackground", nullptr, &m.MessageBrushBackground, 0, RGB(39, 80, 98)},
        {"MessagePenWhite", &m.MessagePenWhite, nullptr, 1, RGB(255, 255, 255)},
    };
    for (const auto& e : entries) Check(e);
}
