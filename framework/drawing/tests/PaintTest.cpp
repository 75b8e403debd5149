/*
 * Checks painting through real windows: each test creates a window, lets its messages run, grabs
 * the widget as an image and compares single pixels with expected colours. The small window
 * classes play the usual parts: one draws with pens, brushes and an off-screen bitmap, one colours
 * its child controls, one is an owner-drawn button and one copies its background before drawing on
 * it. Their handlers are reached through message maps or virtual calls, so the tests cover the
 * dispatch as well as the drawing.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "framework/windows/tests/FrameworkTestSupport.h"
#include "framework/drawing/Bitmap.h"
#include "framework/drawing/Brush.h"
#include "framework/controls/Button.h"
#include "framework/drawing/PaintDC.h"
#include "framework/drawing/Pen.h"
#include "framework/controls/Static.h"
#include "framework/windows/Wnd.h"

using namespace korvane;
using korvane::test::Pump;
using korvane::test::WidgetOf;

namespace {

// Turns a Qt colour into a COLORREF and drops its alpha, so that it can be compared with the
// constants below.
COLORREF PixelAt(const QImage& image, int x, int y) {
    const QColor c = image.pixelColor(x, y);
    return RGB(c.red(), c.green(), c.blue());
}

QImage Picture(const CWnd& wnd) {
    // Waiting messages run first, so the picture shows the window's latest state; grab then
    // renders the widget together with its children.
    Pump();
    return WidgetOf(wnd)->grab().toImage();
}

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kGrey = RGB(90, 90, 90);

// Paints with the device context the way the suite's OnPaint handlers do.
class Canvas : public CWnd {
public:
    int paints = 0;

protected:
    // Fills the client area with white, against which the probes for excluded pixels are checked.
    // TRUE reports the background as erased.
    BOOL OnEraseBkgnd(CDC* dc) {
        CRect r;
        GetClientRect(&r);
        dc->FillSolidRect(&r, kWhite);
        return TRUE;
    }
    void OnPaint() {
        ++paints;
        CPaintDC dc(this);
        CPen pen(PS_SOLID, 1, kRed);
        CBrush brush(kBlue);
        // The previous pen and brush are kept and selected again below, because the local ones are
        // destroyed before dc is.
        CPen* oldPen = dc.SelectObject(&pen);
        CBrush* oldBrush = dc.SelectObject(&brush);
        dc.Rectangle(10, 10, 20, 20);
        dc.MoveTo(30, 5);
        dc.LineTo(40, 5);
        dc.SelectObject(oldPen);
        dc.SelectObject(oldBrush);

        // Off-screen drawing in the target's coordinates, copied back in one blit.
        CDC memory;
        memory.CreateCompatibleDC(&dc);
        CBitmap bitmap;
        bitmap.CreateCompatibleBitmap(&dc, 10, 10);
        CBitmap* oldBitmap = memory.SelectObject(&bitmap);
        // Logical (50, 50) becomes pixel (0, 0) of the 10 by 10 bitmap. Without this the fill and
        // the pixel below would land outside it.
        memory.SetWindowOrg(50, 50);
        memory.FillSolidRect(50, 50, 10, 10, kGreen);
        memory.SetPixel(55, 55, kRed);
        // The source position is in the memory context's logical coordinates too, so it is (50,
        // 50) and not (0, 0).
        dc.BitBlt(50, 50, 10, 10, &memory, 50, 50, SRCCOPY);
        // The bitmap is destroyed before the memory context, so it is deselected first.
        memory.SelectObject(oldBitmap);

        // The arguments are position and size, so the frame's last pixel is (79, 19), in the
        // second colour.
        dc.Draw3dRect(70, 10, 10, 10, kBlue, kRed);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Canvas, CWnd)
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
END_MESSAGE_MAP()

}  // namespace

TEST(PaintTest, OnPaintDrawsWithTheOriginalPixelRules) {
    Canvas canvas;
    ASSERT_TRUE(canvas.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 80, nullptr, 0));
    const QImage image = Picture(canvas);
    EXPECT_GT(canvas.paints, 0);
    struct Probe {
        int x;
        int y;
        COLORREF colour;
        const char* what;
    };
    // The probes come in pairs around each edge: a 10 to 20 rectangle must own pixel 19 and leave
    // pixel 20 white.
    const Probe probes[] = {
        {10, 10, kRed, "rectangle's top-left corner is on the frame"},
        {19, 19, kRed, "its last pixel is one short of right/bottom"},
        {20, 20, kWhite, "right and bottom are excluded"},
        {15, 15, kBlue, "the inside is the brush"},
        {30, 5, kRed, "a line starts on its first point"},
        {39, 5, kRed, "and covers the pixel before its end"},
        {40, 5, kWhite, "but not its end point"},
        {50, 50, kGreen, "the blit lands where the memory DC drew"},
        {59, 59, kGreen, "over its whole size"},
        {55, 55, kRed, "with a pixel set through the window origin"},
        {60, 60, kWhite, "and no further"},
        {70, 10, kBlue, "3-D frame: top-left colour"},
        {79, 19, kRed, "3-D frame: bottom-right colour"},
        {75, 15, kWhite, "3-D frame: hollow"},
    };
    for (const auto& p : probes) EXPECT_EQ(PixelAt(image, p.x, p.y), p.colour) << p.what;
}

TEST(PaintTest, InvalidateRepaintsWithTheNewState) {
    Canvas canvas;
    ASSERT_TRUE(canvas.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 80, nullptr, 0));
    Pump();
    // Creation may paint more than once, so the test compares with the count so far and not with a
    // fixed number.
    const int before = canvas.paints;
    canvas.Invalidate();
    // Invalidate only asks for a repaint, which comes with a later message, so the test pumps
    // until the count grows.
    EXPECT_TRUE(test::PumpUntil([&] { return canvas.paints > before; }));
}

namespace {

// A parent that colours its static controls, as the skinned dialogs do with WM_CTLCOLOR.
class ColourParent : public CWnd {
public:
    bool hollow = false;
    // The brush is a member because the control uses its handle after OnCtlColor has returned.
    CBrush brush{kBlue};

protected:
    BOOL OnEraseBkgnd(CDC* dc) {
        CRect r;
        GetClientRect(&r);
        dc->FillSolidRect(&r, kGrey);
        return TRUE;
    }
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind) {
        // The base class runs first and its brush is dropped; the text settings that follow are
        // the ones that stay in the context.
        CWnd::OnCtlColor(dc, wnd, kind);
        dc->SetTextColor(kWhite);
        dc->SetBkMode(TRANSPARENT);
        // The hollow brush paints nothing, so the grey the parent erased with shows through the
        // control.
        return hollow ? static_cast<HBRUSH>(GetStockObject(HOLLOW_BRUSH)) : static_cast<HBRUSH>(brush.m_hObject);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(ColourParent, CWnd)
    ON_WM_ERASEBKGND()
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

}  // namespace

TEST(PaintTest, AStaticTakesItsBackgroundFromItsParent) {
    struct Case {
        bool hollow;
        COLORREF background;
    };
    for (const Case c : {Case{false, kBlue}, Case{true, kGrey}}) {
        ColourParent parent;
        parent.hollow = c.hollow;
        ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 0, 0, 120, 60, nullptr, 0));
        CStatic label;
        // The label has no text, so a probe inside it can only meet background: (12, 12) lies in
        // the label and (2, 2) in the parent alone.
        ASSERT_TRUE(label.Create("", WS_CHILD | WS_VISIBLE | SS_LEFT, CRect(10, 10, 110, 40), &parent, 1));
        const QImage image = Picture(parent);
        EXPECT_EQ(PixelAt(image, 12, 12), c.background) << "hollow=" << c.hollow;
        EXPECT_EQ(PixelAt(image, 2, 2), kGrey);
    }
}

namespace {

class PaintedButton : public CButton {
public:
    int draws = 0;
    UINT lastState = 0;

    // Reached by way of the parent, which gets the request to draw and passes it back to the
    // button. The fill shows the state: red while pressed, green otherwise.
    void DrawItem(LPDRAWITEMSTRUCT dis) override {
        ++draws;
        lastState = dis->itemState;
        CDC* dc = CDC::FromHandle(dis->hDC);
        dc->FillSolidRect(&dis->rcItem, (dis->itemState & ODS_SELECTED) ? kRed : kGreen);
    }

protected:
    void PreSubclassWindow() override {
        // The button is created as a plain push button, and this hook turns it into an owner-drawn
        // one. Only the type bits are replaced; the other style bits stay.
        ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
        CButton::PreSubclassWindow();
    }
};

}  // namespace

TEST(PaintTest, AnOwnerDrawnButtonDrawsItselfThroughItsParent) {
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 0, 0, 120, 60, nullptr, 0));
    PaintedButton button;
    ASSERT_TRUE(button.Create("", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 60, 40), &parent, 3));
    EXPECT_EQ(button.GetStyle() & BS_TYPEMASK, BS_OWNERDRAW);
    const QImage up = Picture(parent);
    EXPECT_GT(button.draws, 0);
    EXPECT_EQ(PixelAt(up, 30, 20), kGreen);
    // Changes only the pressed state, with no click, so the next picture must come from a draw
    // with ODS_SELECTED set.
    button.SetState(TRUE);
    const QImage down = Picture(parent);
    EXPECT_TRUE(button.lastState & ODS_SELECTED);
    EXPECT_EQ(PixelAt(down, 30, 20), kRed);
}

namespace {

// Draws off screen over a copy of what lies under it, as the double-buffered widgets do.
class Overlay : public CWnd {
protected:
    // Claims the background is erased without touching it, so the parent's pixels are still there
    // for OnPaint to copy.
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnPaint() {
        CPaintDC dc(this);
        CRect r;
        GetClientRect(&r);
        CDC memory;
        memory.CreateCompatibleDC(&dc);
        CBitmap bitmap;
        bitmap.CreateCompatibleBitmap(&dc, r.Width(), r.Height());
        CBitmap* old = memory.SelectObject(&bitmap);
        // This copy has to come before the red square: the final blit replaces the whole client
        // area, so what was not copied here would be lost.
        memory.BitBlt(0, 0, r.Width(), r.Height(), &dc, 0, 0, SRCCOPY);
        memory.FillSolidRect(4, 4, 4, 4, kRed);
        dc.BitBlt(0, 0, r.Width(), r.Height(), &memory, 0, 0, SRCCOPY);
        memory.SelectObject(old);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Overlay, CWnd)
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
END_MESSAGE_MAP()

}  // namespace

TEST(PaintTest, AWindowCanCopyWhatLiesUnderItIntoItsOffScreenPicture) {
    ColourParent parent;
    ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 0, 0, 60, 60, nullptr, nullptr));
    Overlay overlay;
    ASSERT_TRUE(overlay.Create(AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, CRect(20, 20, 40, 40), &parent, 9));
    Pump();
    QWidget* top = WidgetOf(parent);
    // The same window is drawn a second way, into an image of the test's own, since copying what
    // lies beneath must work for whichever surface is being painted.
    QImage rendered(top->size(), QImage::Format_RGB32);
    top->render(&rendered);
    for (const QImage& image : {Picture(parent), rendered}) {
        // The overlay starts at (20, 20), so this is its pixel (1, 1), outside the red square on 4
        // to 7. The next probe is its pixel (5, 5), inside the square, and the last one its far
        // corner, (19, 19).
        EXPECT_EQ(PixelAt(image, 21, 21), kGrey) << "the parent's paint shows through";
        EXPECT_EQ(PixelAt(image, 25, 25), kRed);
        EXPECT_EQ(PixelAt(image, 39, 39), kGrey);
    }
}
