// The digit display, judged by its pictures: each character's box lit from its glyph cell, the
// narrow separators, the black gap of a space and the labels below the digit groups.

#include <gtest/gtest.h>

#include <QImage>

#include <string>

#include "WidgetTestSupport.h"
#include "deskscreen/res/BitmapIds.h"
#include "deskscreen/widgets/TimeCodeDisplayWnd.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;
using namespace korvane::test;

namespace {

constexpr int kWidth = 250;
constexpr int kHeight = 66;

// True when some pixel of the box is not black.
bool Lit(const QImage& image, int x, int y, int w, int h) {
    for (int i = x; i < x + w; ++i)
        for (int j = y; j < y + h; ++j)
            if (PixelOf(image, i, j) != RGB(0, 0, 0)) return true;
    return false;
}

class TimeCodeDisplayTest : public ::testing::Test {
protected:
    TimeCodeDisplayTest() : parent(CRect(0, 0, kWidth + 20, kHeight + 20)) {
        display.Create(AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, CRect(10, 10, 10 + kWidth, 10 + kHeight),
                       &parent, 1039);
    }

    // The boxes of the characters shown, left to right, as a paint lays them out.
    std::vector<std::pair<int, int>> Boxes() {
        std::vector<std::pair<int, int>> boxes;
        int x = display.GetFirstPosition().x;
        for (const char16_t c : display.ShownText()) {
            const bool narrow = c == u':' || c == u';' || c == u'.' || c == u' ';
            const int w = narrow ? display.GetSeparatorWidth() : display.GetCellWidth();
            boxes.emplace_back(x, w);
            x += w;
        }
        return boxes;
    }

    testkit::ScopedSuite suite;
    Recorder parent;
    CTimeCodeDisplayWnd display;
};

TEST_F(TimeCodeDisplayTest, ANewDisplayShowsZeroTimeInTextMode) {
    ASSERT_TRUE(display.LoadDigitBitmaps(res::IDB_DIGITS_RED, res::IDB_DIGITS_GREEN));
    EXPECT_EQ(display.GetDisplayMode(), CTimeCodeDisplayWnd::kDawText);
    EXPECT_EQ(display.ShownText(), u"00:00:00:00");
    // 272-pixel strips of 16 cells fitted 14 times into the width.
    EXPECT_EQ(display.GetCellWidth(), static_cast<int>(17 * (kWidth / (14.0F * 17))));
    EXPECT_EQ(display.GetSeparatorWidth(), static_cast<int>(12 * (kWidth / (14.0F * 17))));
    EXPECT_EQ(display.SetDisplayMode(CTimeCodeDisplayWnd::kDawText), 0);
    EXPECT_EQ(display.GetCharacterCount(), 11);
}

TEST_F(TimeCodeDisplayTest, AValueIsDrawnGlyphByGlyphWithTheSpaceLeftBlack) {
    ASSERT_TRUE(display.LoadDigitBitmaps(res::IDB_DIGITS_RED, res::IDB_DIGITS_GREEN));
    ASSERT_EQ(display.SetDisplayMode(CTimeCodeDisplayWnd::kValueB), 1);
    display.SetValueB(0);
    ASSERT_EQ(display.ShownText(), u"00:00:00 00");
    EXPECT_EQ(display.GetSeparatorCount(), 3);

    const QImage picture = Picture(display);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 11u);
    const int y = display.GetFirstPosition().y;
    const int h = display.GetCharacterHeight();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const bool space = i == 8;
        EXPECT_EQ(Lit(picture, boxes[i].first, y, boxes[i].second, h), !space) << "character " << i;
    }
    // The second strip is the one drawn: green, never red.
    bool green = false;
    for (int x = boxes[0].first; x < boxes[0].first + boxes[0].second; ++x)
        for (int j = y; j < y + h; ++j) {
            const COLORREF c = PixelOf(picture, x, j);
            EXPECT_FALSE(GetRValue(c) > 150 && GetGValue(c) < 100) << "red at " << x << "," << j;
            green = green || GetGValue(c) > 150;
        }
    EXPECT_TRUE(green);
    // Nothing left or right of the characters, nor above or below them.
    EXPECT_FALSE(Lit(picture, 0, 0, boxes.front().first, kHeight));
    const int end = boxes.back().first + boxes.back().second;
    EXPECT_FALSE(Lit(picture, end, 0, kWidth - end, kHeight));
    EXPECT_FALSE(Lit(picture, 0, y + h, kWidth, kHeight - y - h));
}

TEST_F(TimeCodeDisplayTest, ATextWithAPointIsCentredOnItsCellsAndSeparators) {
    ASSERT_TRUE(display.LoadDigitBitmaps(res::IDB_DIGITS_RED, 0));
    display.SetText(u"12.34", 5);
    EXPECT_EQ(display.GetCharacterCount(), 5);
    EXPECT_EQ(display.GetSeparatorCount(), 2);
    const int cell = display.GetCellWidth();
    const int separator = display.GetSeparatorWidth();
    EXPECT_EQ(display.GetFirstPosition().x, (kWidth - 3 * cell - 2 * separator) / 2);

    const QImage picture = Picture(display);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 5u);
    EXPECT_EQ(boxes[2].second, separator) << "the point is narrow";
    const int y = display.GetFirstPosition().y;
    const int h = display.GetCharacterHeight();
    for (const auto& box : boxes) EXPECT_TRUE(Lit(picture, box.first, y, box.second, h));
    // The point lights only the bottom of its box; the digits light their top.
    EXPECT_FALSE(Lit(picture, boxes[2].first, y, boxes[2].second, h / 2));
    EXPECT_TRUE(Lit(picture, boxes[1].first, y, boxes[1].second, h / 4));

    // A longer text is cut to thirteen characters.
    display.SetText(u"0123456789012345", 16);
    EXPECT_EQ(display.ShownText(), u"0123456789012");
}

TEST_F(TimeCodeDisplayTest, CharacterModeShowsTwoCharactersThenThree) {
    ASSERT_TRUE(display.LoadDigitBitmaps(res::IDB_DIGITS_RED, 0));
    display.SetWide(true);
    EXPECT_EQ(display.GetCharacterCount(), 2);
    EXPECT_EQ(display.GetSeparatorCount(), 0);
    EXPECT_EQ(display.GetCellWidth(), static_cast<int>(17 * (kWidth / (3.0F * 17))));
    display.SetWide(true);
    EXPECT_EQ(display.GetCharacterCount(), 3);
    display.SetChars(u"R12", true);
    EXPECT_EQ(display.ShownText(), u"R12");
    display.SetWide(false);
    EXPECT_EQ(display.ShownText(), u"R1");
    EXPECT_EQ(display.GetFirstPosition().x, (kWidth - 2 * display.GetCellWidth()) / 2);
}

TEST_F(TimeCodeDisplayTest, LabelsNameTheDigitGroupsBelowThem) {
    ASSERT_TRUE(display.LoadDigitBitmaps(res::IDB_DIGITS_RED, res::IDB_DIGITS_GREEN));
    display.SetDisplayMode(CTimeCodeDisplayWnd::kValueA);
    display.SetValueA(0);
    ASSERT_TRUE(display.LoadDigitBitmap(res::IDB_LABEL_STRIP));
    const QImage picture = Picture(display);
    const auto boxes = Boxes();
    const int labelsTop = display.GetFirstPosition().y + display.GetCharacterHeight() + 1;
    const auto& labels = display.GetLabelPositions();
    for (int i = 0; i < 4; ++i) {
        // Each label is centred over its group of two digits.
        const auto& first = boxes[static_cast<std::size_t>(3 * i)];
        const auto& second = boxes[static_cast<std::size_t>(3 * i + 1)];
        const int groupCentre = (first.first + second.first + second.second) / 2;
        EXPECT_NEAR(labels[static_cast<std::size_t>(i)] + 20, groupCentre, 1) << i;
        EXPECT_TRUE(Lit(picture, labels[static_cast<std::size_t>(i)], labelsTop, 40, 10)) << i;
    }
    // Feet and frames: two labels, feet over the first six cells.
    display.SetFeetAndFrames(true);
    EXPECT_EQ(display.GetCharacterCount(), 9);
    EXPECT_EQ(labels[0], display.GetFirstPosition().x + (6 * display.GetCellWidth() - 40) / 2);
    EXPECT_EQ(labels[2], 0);
}

}  // namespace
