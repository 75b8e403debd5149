/*
 * Checks the size grip that SubclassSizeGripWindow puts on a window's bottom-right corner. Open
 * creates each Canvas at 200 x 150, and the coordinates in the tests are worked out from that
 * size. Subclassing puts another receiver in front of the Canvas, so whatever the Canvas still
 * records, answers or paints has been passed on by the grip.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <vector>

#include "GuiTestSupport.h"
#include "common/gui/SizeGripWindowProc.h"
#include "framework/drawing/Brush.h"
#include "framework/drawing/PaintDC.h"

using namespace korvane;
using korvane::test::InstalledLayout;
using korvane::test::Pump;
using korvane::test::WidgetOf;

namespace {

constexpr COLORREF kCanvas = RGB(90, 90, 90);
constexpr LRESULT kHtClient = 1;
constexpr UINT kAsk = WM_USER + 7;

// A window that paints itself grey, answers every hit test as client area and a question of
// its own with 42.
class Canvas : public CWnd {
public:
    int paints = 0;
    std::vector<UINT> seen;
    CWnd* receiverAtNcDestroy = nullptr;

    // Records the message before choosing an answer, so the ones answered here appear in seen too.
    // The receiver is looked up before the base class handles WM_NCDESTROY, because that handling
    // detaches the handle and clears m_hWnd.
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
        seen.push_back(msg);
        if (msg == WM_NCDESTROY) receiverAtNcDestroy = CWnd::FromHandlePermanent(m_hWnd);
        if (msg == WM_NCHITTEST) return kHtClient;
        if (msg == kAsk) return 42;
        return CWnd::WindowProc(msg, wp, lp);
    }

protected:
    BOOL OnEraseBkgnd(CDC* dc) {
        CRect r;
        GetClientRect(&r);
        dc->FillSolidRect(&r, kCanvas);
        return TRUE;
    }
    void OnPaint() {
        ++paints;
        CPaintDC dc(this);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Canvas, CWnd)
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
END_MESSAGE_MAP()

void Open(Canvas& canvas, int x, int y, bool visible = false) {
    ASSERT_TRUE(canvas.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | (visible ? WS_VISIBLE : 0), x, y, 200, 150,
                                nullptr, 0));
}

LRESULT HitTest(CWnd& wnd, int x, int y) {
    // MAKELPARAM keeps the low 16 bits of each value, so -301 travels as 0xFED3 and has to be read
    // back as a signed number.
    return wnd.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(static_cast<DWORD>(x), static_cast<DWORD>(y)));
}

bool Contains(const std::vector<UINT>& seen, UINT msg) {
    return std::find(seen.begin(), seen.end(), msg) != seen.end();
}

}  // namespace

TEST(SizeGripTest, TheBottomRightCornerAnswersAsTheSizingCornerAlsoLeftOfAndAboveThePrimary) {
    InstalledLayout installed(MonitorLayout::Several({{0, 0, 1280, 1024}, {-1280, -200, 0, 824}}));
    Canvas canvas;
    Open(canvas, -500, -400);  // the window is (-500, -400) - (-300, -250); the grip 17 x 17
    ASSERT_TRUE(SubclassSizeGripWindow(canvas.m_hWnd));
    struct Case {
        const char* name;
        int x;
        int y;
        LRESULT expected;
    };
    // The right and bottom edges are exclusive, so the grip spans x from -300 - 17 = -317 to -301
    // and y from -267 to -251. The kHtClient rows expect the Canvas's own answer, which shows the
    // question being passed on.
    const Case cases[] = {
        {"the last pixel of the window", -301, -251, HTBOTTOMRIGHT},
        {"the grip's top-left pixel", -317, -267, HTBOTTOMRIGHT},
        {"one pixel left of the grip", -318, -251, kHtClient},
        {"one pixel above the grip", -301, -268, kHtClient},
        {"the window's right edge is outside", -300, -251, kHtClient},
        {"the middle of the window", -400, -325, kHtClient},
    };
    for (const auto& c : cases) EXPECT_EQ(HitTest(canvas, c.x, c.y), c.expected) << c.name;
}

TEST(SizeGripTest, EveryMessageStillReachesThePreviousProcedure) {
    Canvas canvas;
    Open(canvas, 10, 10);
    EXPECT_EQ(SizeGripWindowProc(canvas.m_hWnd, kAsk, 0, 0), 0) << "not subclassed: the class's own handling";
    ASSERT_TRUE(SubclassSizeGripWindow(canvas.m_hWnd));
    EXPECT_FALSE(SubclassSizeGripWindow(canvas.m_hWnd)) << "once per window";
    // The Canvas's 42 still comes back although the handle now maps to another object.
    EXPECT_EQ(canvas.SendMessage(kAsk), 42);
    EXPECT_EQ(CWnd::FromHandlePermanent(canvas.m_hWnd) != &canvas, true) << "the grip receives the messages now";
    EXPECT_FALSE(SubclassSizeGripWindow(nullptr));
}

TEST(SizeGripTest, TheGripIsPaintedOverTheWindowsOwnPainting) {
    Canvas canvas;
    Open(canvas, 0, 0, true);
    ASSERT_TRUE(SubclassSizeGripWindow(canvas.m_hWnd));
    canvas.Invalidate();
    Pump();
    const QImage image = WidgetOf(canvas)->grab().toImage();
    EXPECT_GT(canvas.paints, 0) << "the window painted itself";
    auto colour = [&image](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return RGB(c.red(), c.green(), c.blue());
    };
    // The grip starts at x = 200 - 17 = 183 and y = 150 - 17 = 133, so column 182 is the last one
    // outside it.
    EXPECT_EQ(colour(100, 75), kCanvas);
    EXPECT_EQ(colour(182, 149), kCanvas) << "left of the grip";
    EXPECT_EQ(colour(184, 134), GetSysColor(COLOR_BTNFACE)) << "the grip's face";
    int shadow = 0;
    int highlight = 0;
    for (int y = 133; y < 150; ++y) {
        for (int x = 183; x < 200; ++x) {
            // Each comparison adds 0 or 1. The totals only have to pass a lower bound, which
            // leaves the exact ridge pattern free.
            shadow += colour(x, y) == GetSysColor(COLOR_BTNSHADOW);
            highlight += colour(x, y) == GetSysColor(COLOR_BTNHIGHLIGHT);
        }
    }
    EXPECT_GT(shadow, 6) << "the ridges' shadows";
    EXPECT_GT(highlight, 3) << "and their light edges";
}

TEST(SizeGripTest, DestroyingTheWindowGivesItsPreviousProcedureBackAndForgetsIt) {
    Canvas canvas;
    Open(canvas, 10, 10);
    // Copied because m_hWnd is null once the window is destroyed.
    const HWND hwnd = canvas.m_hWnd;
    ASSERT_TRUE(SubclassSizeGripWindow(hwnd));
    EXPECT_TRUE(HasSizeGrip(hwnd));
    // Drops the messages from creation and subclassing, so those found below come from
    // DestroyWindow.
    canvas.seen.clear();
    ASSERT_TRUE(canvas.DestroyWindow());
    EXPECT_FALSE(HasSizeGrip(hwnd));
    EXPECT_TRUE(Contains(canvas.seen, WM_DESTROY)) << "through the grip";
    EXPECT_TRUE(Contains(canvas.seen, WM_NCDESTROY));
    EXPECT_EQ(canvas.receiverAtNcDestroy, &canvas) << "the window's messages go straight to it again";
    EXPECT_EQ(canvas.m_hWnd, nullptr);

    Canvas next;
    Open(next, 10, 10);
    EXPECT_TRUE(SubclassSizeGripWindow(next.m_hWnd)) << "a new window takes its own grip";
}
