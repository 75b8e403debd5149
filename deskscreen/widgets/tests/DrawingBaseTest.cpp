/*
 * Checks the drawing helpers by drawing through them and reading single pixels back. The static
 * control and the custom windows are captured as an image with `Picture`, while the memory DC and
 * the blitter draw on a bitmap selected into a compatible DC. The custom window `Layered` counts
 * how often each of its two drawing hooks runs, which tells a cached background from a redrawn
 * one. Its text tests also send raw window messages, because buffer sizes and a null text are part
 * of the behaviour.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <array>
#include <cstring>

#include "WidgetTestSupport.h"
#include "deskscreen/widgets/BitmapBlt.h"
#include "deskscreen/widgets/DoubleBufferedStatic.h"
#include "deskscreen/widgets/FillInts.h"
#include "deskscreen/widgets/GdiPlusWnd.h"
#include "deskscreen/widgets/MemDC.h"
#include "framework/drawing/Bitmap.h"
#include "framework/drawing/GdiObject.h"

using namespace korvane;
using namespace korvane::test;

namespace {

// The caller owns the returned bitmap: it must delete it or attach it to an object that will.
HBITMAP Solid(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return CreateBitmapFromImage(image);
}

// Counts its background draws; the background is blue, the value a red square.
class Layered : public CGdiPlusWnd<CWnd> {
public:
    int backgrounds = 0;
    int values = 0;
    void MarkDirty() {
        m_bDirty = TRUE;
        Invalidate();
    }

protected:
    // Shrinking `rect` moves the area the value is drawn in. The value's square starts at (0, 0)
    // of that area, so it lands at (5, 5) of the window: pixel (6, 6) is red and pixel (2, 2)
    // stays blue.
    BOOL DrawBackground(QPainter& g, CRect& rect) override {
        ++backgrounds;
        g.fillRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()), QColor(0, 0, 255));
        rect.DeflateRect(5, 5);
        return TRUE;
    }
    void DrawValue(QPainter& g, CRect&) override {
        ++values;
        g.fillRect(QRect(0, 0, 10, 10), QColor(255, 0, 0));
    }
};

}  // namespace

TEST(DrawingBaseTest, AStaticShowsItsBitmapAndNothingOnceTheBitmapIsCleared) {
    Recorder parent;
    CDoubleBufferedStatic shown;
    ASSERT_TRUE(shown.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(10, 10, 40, 40), &parent, 5));
    HBITMAP red = Solid(30, 30, QColor(255, 0, 0));
    HBITMAP green = Solid(30, 30, QColor(0, 255, 0));
    shown.SetBitmap(red);
    EXPECT_EQ(PixelOf(Picture(shown), 15, 15), RGB(255, 0, 0));
    EXPECT_TRUE(shown.HasMemoryDC()) << "the first erase made the memory DC";
    EXPECT_EQ(shown.SetBitmap(green), red);
    EXPECT_EQ(PixelOf(Picture(shown), 15, 15), RGB(0, 255, 0));
    // The same handle again still reaches the control and answers with the current image.
    EXPECT_EQ(shown.SetBitmap(green), green);
    shown.SetBitmap(nullptr);
    EXPECT_EQ(shown.GetShownBitmap(), nullptr);
    shown.DestroyWindow();
    EXPECT_FALSE(shown.HasMemoryDC());
    // The control does not take over bitmaps it is given, so the test deletes both once the window
    // is gone.
    DeleteObject(red);
    DeleteObject(green);
}

TEST(DrawingBaseTest, MemDCDrawsInTheTargetsCoordinatesAndCopiesBack) {
    CDC target;
    target.CreateCompatibleDC(nullptr);
    CBitmap surface;
    surface.CreateCompatibleBitmap(&target, 50, 50);
    target.SelectObject(&surface);
    target.FillSolidRect(0, 0, 50, 50, RGB(0, 0, 255));
    {
        // The inner block matters: the copy back to the target happens when `memory` goes out of
        // scope. Points keep the target's coordinates, so (12, 12) means the target's pixel and
        // not an offset from the corner (10, 10).
        MemDC memory(&target, CRect(10, 10, 30, 30), TRUE);
        EXPECT_EQ(memory.GetPixel(12, 12), RGB(0, 0, 255)) << "the background was copied in";
        memory.FillSolidRect(20, 20, 5, 5, RGB(255, 0, 0));
        EXPECT_EQ(target.GetPixel(22, 22), RGB(0, 0, 255)) << "nothing reaches the target before the end";
    }
    EXPECT_EQ(target.GetPixel(22, 22), RGB(255, 0, 0));
    EXPECT_EQ(target.GetPixel(12, 12), RGB(0, 0, 255));
}

TEST(DrawingBaseTest, BlitterKeepsItsFirstScaledDestinationAndMovesIt) {
    CBitmapBlt blt(5, 6);
    // The call answers FALSE without a destination but still stores the origin, and the first draw
    // starts from there.
    EXPECT_FALSE(blt.MoveTo(8, 9)) << "an empty destination stays empty";
    EXPECT_TRUE(blt.Destination().IsRectEmpty());
    EXPECT_EQ(blt.Origin(), CPoint(8, 9));

    CDC target;
    target.CreateCompatibleDC(nullptr);
    CBitmap surface;
    surface.CreateCompatibleBitmap(&target, 100, 100);
    target.SelectObject(&surface);
    CBitmap picture;
    picture.Attach(Solid(10, 4, QColor(0, 255, 0)));
    blt.m_pDC = &target;
    blt.SetScale(2.0F);
    EXPECT_TRUE(blt.Draw(&picture));
    // The 10 x 4 picture at scale 2 covers 20 x 8, so from (8, 9) it ends at (28, 17). The right
    // and bottom edges are exclusive, which makes (27, 16) the last pixel painted.
    EXPECT_EQ(blt.Destination(), CRect(8, 9, 28, 17));
    EXPECT_EQ(target.GetPixel(27, 16), RGB(0, 255, 0)) << "stretched to twice the size";
    // A fresh destination at scale 1 would end at (18, 13); the one from the first draw must
    // survive instead.
    blt.SetScale(1.0F);
    blt.Draw(&picture);
    EXPECT_EQ(blt.Destination(), CRect(8, 9, 28, 17)) << "later draws leave it";
    EXPECT_TRUE(blt.MoveTo(10, 10));
    EXPECT_EQ(blt.Destination(), CRect(10, 10, 30, 18));
    EXPECT_EQ(CBitmapBlt::GetBitmapSize(&picture).cx, 10);
    CBitmap none;
    EXPECT_EQ(CBitmapBlt::GetBitmapSize(&none).cx, 0);
}

TEST(DrawingBaseTest, FillIntsFillsWholeIntsOnly) {
    std::array<int, 3> ints{0, 0, 0};
    // The length counts bytes, not elements. Seven bytes hold one whole 4-byte int, and the three
    // left over are not written; the three bytes of the next call hold no int, so the 9 stays.
    FillInts(ints.data(), 7, 9);
    EXPECT_EQ(ints, (std::array<int, 3>{9, 0, 0}));
    FillInts(ints.data(), 3, 5);
    EXPECT_EQ(ints[0], 9);
}

TEST(DrawingBaseTest, TheBackgroundIsDrawnOnceAndTheValueAtEveryPaint) {
    Recorder parent;
    Layered wnd;
    ASSERT_TRUE(wnd.Create(AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 60, 40), &parent, 1));
    QImage image = Picture(wnd);
    EXPECT_EQ(wnd.backgrounds, 1);
    EXPECT_EQ(PixelOf(image, 2, 2), RGB(0, 0, 255));
    EXPECT_EQ(PixelOf(image, 6, 6), RGB(255, 0, 0)) << "the value is drawn inside the rectangle the background left";
    // Only a rise is asked for below, so the test does not depend on how many paints one picture
    // takes.
    const int values = wnd.values;
    wnd.Invalidate();
    image = Picture(wnd);
    EXPECT_EQ(wnd.backgrounds, 1);
    EXPECT_GT(wnd.values, values);
    EXPECT_EQ(PixelOf(image, 2, 2), RGB(0, 0, 255)) << "copied from the cache";
    wnd.MoveWindow(0, 0, 70, 40);
    Picture(wnd);
    EXPECT_EQ(wnd.backgrounds, 2) << "a resize redraws the background";
}

TEST(DrawingBaseTest, TheWindowKeepsItsTextAndAnswersEveryBufferSize) {
    Recorder parent;
    Layered wnd;
    ASSERT_TRUE(wnd.Create(AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 60, 40), &parent, 1));
    // Painting clears the dirty state of a new window, so the dirty answer below can come only
    // from the text change.
    Picture(wnd);
    wnd.SetTextRedrawsBackground(TRUE);
    wnd.SetWindowText("ABCD");
    EXPECT_TRUE(wnd.IsBackgroundDirty());
    Picture(wnd);
    wnd.SetWindowText("ABCD");
    EXPECT_FALSE(wnd.IsBackgroundDirty()) << "the same text changes nothing";
    EXPECT_EQ(wnd.SendMessage(WM_SETTEXT, 0, 0), FALSE) << "a null text is refused";
    EXPECT_EQ(wnd.Text(), "ABCD");

    struct Case {
        WPARAM size;
        LRESULT answer;
        const char* copied;
    };
    // The size includes the terminator: 5 takes all four characters, 4 cuts the text to three, and
    // 1 leaves room for the terminator alone. The answer counts the characters without it.
    const Case cases[] = {{5, 4, "ABCD"}, {4, 3, "ABC"}, {1, 0, ""}};
    for (const Case& c : cases) {
        char buffer[8];
        // With every byte set to 'x', a terminator that was not written would show up in the
        // string comparison.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(wnd.SendMessage(WM_GETTEXT, c.size, reinterpret_cast<LPARAM>(buffer)), c.answer) << c.size;
        EXPECT_STREQ(buffer, c.copied) << c.size;
    }
    char untouched[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(wnd.SendMessage(WM_GETTEXT, 0, reinterpret_cast<LPARAM>(untouched)), 0);
    EXPECT_EQ(untouched[0], 'x') << "a zero-size buffer gets nothing written";
    EXPECT_EQ(wnd.GetWindowTextLength(), 4);
}
