/*
 * Tests the luminance arithmetic of LightenColour and DarkenColour, then the clicks, blinking and
 * fonts of CColourButton. A Panel stands as parent window and records the commands it receives;
 * since clicks are posted, Pump has to run before they are counted. Blink tests run on a manual
 * clock: switch the blink on, paint once so that the timer starts, then move the time on in steps
 * with AdvanceTimers.
 */
#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "common/gui/ColourButton.h"
#include "framework/drawing/HlsColour.h"

using namespace korvane;
using namespace korvane::test;

namespace {

// Runs on the HLS scale of 0 to 240, not 0 to 255; hue and saturation are fetched only because the
// call returns all three.
WORD Luminance(COLORREF c) {
    WORD h = 0;
    WORD l = 0;
    WORD s = 0;
    ColorRGBToHLS(c, &h, &l, &s);
    return l;
}

// Creates its window in the constructor, so a button can be made on it at once. Each WM_COMMAND is
// noted as a wParam and lParam pair and then still handled as usual.
struct Panel : CWnd {
    std::vector<std::pair<WPARAM, LPARAM>> commands;
    Panel() {
        CreateEx(0, AfxRegisterWndClass(0), "panel", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr);
    }
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
        if (msg == WM_COMMAND) commands.emplace_back(wp, lp);
        return CWnd::WindowProc(msg, wp, lp);
    }
};

// Paints the button now: its blink timer starts at the paint after the blink is switched.
void Paint(CWnd& button) { WidgetOf(button)->grab(); }

LPARAM At(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

}  // namespace

TEST(ColourButtonTest, LightenAndDarkenMoveTheLuminanceWithinItsScale) {
    struct Case {
        COLORREF colour;
        int lighten;
        int darken;
    };
    // The second and third colours reach the ends of the scale: 250 grey has a luminance of about
    // 235, so adding 11 would pass 240, and 10 grey has about 10, so taking 30 away would fall
    // below 0.
    const Case cases[] = {{RGB(181, 199, 214), 20, 20}, {RGB(250, 250, 250), 11, 4}, {RGB(10, 10, 10), 0, 30}};
    for (const Case& c : cases) {
        const int l = Luminance(c.colour);
        // One step of tolerance, because the way through whole RGB values and back rounds.
        EXPECT_NEAR(Luminance(LightenColour(c.colour, c.lighten)), std::min(240, l + c.lighten), 1);
        EXPECT_NEAR(Luminance(DarkenColour(c.colour, c.darken)), std::max(0, l - c.darken), 1);
    }
    EXPECT_EQ(LightenColour(RGB(250, 250, 250), 50), RGB(255, 255, 255)) << "capped at the top";
    EXPECT_EQ(DarkenColour(RGB(3, 3, 3), 50), RGB(0, 0, 0));
    // A negative amount lightens (the top shading lines); a very light face stays on the scale.
    for (const COLORREF light : {RGB(250, 250, 250), RGB(255, 255, 255), RGB(240, 248, 255)}) {
        EXPECT_LE(Luminance(DarkenColour(light, -11)), 240);
        EXPECT_GE(Luminance(DarkenColour(light, -11)), Luminance(light));
    }
    EXPECT_EQ(DarkenColour(RGB(255, 255, 255), -11), RGB(255, 255, 255));
}

TEST(ColourButtonTest, AClickIsPostedOnlyWhenReleasedInside) {
    Panel panel;
    CColourButton button;
    ASSERT_TRUE(button.Create("Exit", WS_CHILD | WS_VISIBLE, CRect(10, 10, 90, 40), &panel, 1040));
    // This style was not among those passed to Create, so the button has to bring it itself.
    EXPECT_TRUE(button.GetStyle() & BS_OWNERDRAW);
    struct Case {
        std::vector<CPoint> moves;
        CPoint release;
        std::size_t commands;
    };
    // The button is 80 x 30, and points count from its own corner: (5, 5) and (10, 10) are inside,
    // (200, 5) is outside. Only the place of release decides, so dragging out and back in still
    // gives a click.
    const Case cases[] = {
        {{}, CPoint(5, 5), 1},
        {{CPoint(200, 5)}, CPoint(200, 5), 0},
        {{CPoint(200, 5), CPoint(10, 10)}, CPoint(10, 10), 1},
    };
    for (const Case& c : cases) {
        panel.commands.clear();
        button.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(5, 5));
        EXPECT_TRUE(button.IsPressedLook());
        for (CPoint p : c.moves) button.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(p.x, p.y));
        button.SendMessage(WM_LBUTTONUP, 0, At(c.release.x, c.release.y));
        // The pressed look ends with every release, also with one outside that posts nothing.
        EXPECT_FALSE(button.IsPressedLook());
        Pump();
        // Must stop the test on a mismatch, since the checks below read the first entry.
        ASSERT_EQ(panel.commands.size(), c.commands);
        if (c.commands == 1) {
            EXPECT_EQ(panel.commands[0].first, MAKEWPARAM(1040, BN_CLICKED));
            EXPECT_EQ(panel.commands[0].second, reinterpret_cast<LPARAM>(button.m_hWnd));
        }
    }
}

TEST(ColourButtonTest, EveryBlinkingButtonShowsTheSamePhase) {
    testkit::ManualTime time(1000);
    Panel panel;
    CColourButton first;
    CColourButton second;
    ASSERT_TRUE(first.Create("A", WS_CHILD | WS_VISIBLE, CRect(0, 0, 60, 30), &panel, 1));
    // Switched on before its first paint, a button still blinks.
    ASSERT_TRUE(second.Create("B", WS_CHILD | WS_VISIBLE, CRect(0, 40, 60, 70), &panel, 2));
    first.SetBlink(TRUE);
    Paint(first);
    // The second starts 300 ms later, so both timers run at the same instants.
    test::AdvanceTimers(time, 300);
    second.SetBlink(TRUE);
    Paint(second);
    int lit = 0;
    for (int i = 0; i < 30; ++i) {
        test::AdvanceTimers(time, 100);
        EXPECT_EQ(first.IsBlinkLit(), second.IsBlinkLit()) << i;
        lit += first.IsBlinkLit() ? 1 : 0;
    }
    // The 30 samples cover three seconds. Between 11 and 19 lit means that both phases came up in
    // roughly equal shares, without depending on where in the cycle the counting began.
    EXPECT_GT(lit, 10);
    EXPECT_LT(lit, 20);
}

TEST(ColourButtonTest, TheFaceShowsItsColourAndTheBlinkLookIsBlackAndWhite) {
    testkit::ManualTime time(1000);
    Panel panel;
    CColourButton button;
    ASSERT_TRUE(button.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 10, 90, 40), &panel, 1));
    button.SetColours(RGB(49, 56, 57), RGB(181, 199, 214));
    Pump();
    QImage image = WidgetOf(button)->grab().toImage();
    // The middle of the 80 x 30 button; the empty label keeps text from covering the face colour
    // there.
    EXPECT_EQ(image.pixel(40, 15), qRgb(181, 199, 214)) << "the face";
    button.SetBlink(TRUE);
    Paint(button);
    // Stops at the first lit phase; the limit of 20 steps, two seconds, keeps a button that never
    // lights from hanging the test.
    for (int i = 0; i < 20 && !button.IsBlinkLit(); ++i) test::AdvanceTimers(time, 100);
    ASSERT_TRUE(button.IsBlinkLit());
    Pump();
    image = WidgetOf(button)->grab().toImage();
    EXPECT_NE(image.pixel(40, 15), qRgb(181, 199, 214)) << "no face in the blink look";
}

TEST(ColourButtonTest, TheOwnFontIsSegoeUiAtOnePointFourTimesTheHeight) {
    Panel panel;
    CColourButton button;
    ASSERT_TRUE(button.Create("Run", WS_CHILD | WS_VISIBLE, CRect(0, 0, 60, 30), &panel, 1));
    button.m_bOwnFont = true;
    button.SetFontSize(10, TRUE, FALSE);
    Pump();
    Paint(button);
    LOGFONT lf{};
    button.ButtonFont()->GetLogFont(&lf);
    // 10 * 1.4 = 14.
    EXPECT_EQ(lf.lfHeight, 14);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_STREQ(lf.lfFaceName, "Segoe UI");
}

TEST(ColourButtonTest, ANewBlinkingStateStartsInTheDarkPhase) {
    testkit::ManualTime time(1000);
    Panel panel;
    CColourButton button;
    ASSERT_TRUE(button.Create("S", WS_CHILD | WS_VISIBLE, CRect(10, 10, 90, 40), &panel, 1));
    button.SetBlink(TRUE, TRUE);
    Paint(button);
    for (int i = 0; i < 20 && !button.IsBlinkLit(); ++i) test::AdvanceTimers(time, 100);
    ASSERT_TRUE(button.IsBlinkLit());
    button.SetBlink(FALSE);
    Paint(button);
    EXPECT_TRUE(button.IsBlinkLit()) << "switching the blink off keeps the phase";
    // Because the phase outlives the blink, a state that must begin dark needs this call;
    // SetBlink(FALSE) alone leaves the button lit.
    button.RestartBlinkPhase();
    EXPECT_FALSE(button.IsBlinkLit());
}

TEST(ColourButtonTest, FontSizesFromTheOwnerOrTheScreen) {
    InstalledLayout layout(MonitorLayout::Single(1280, 960));
    // Has no window: the sizes can be set and asked for before Create.
    CColourButton button;
    button.SetFontSize(12, TRUE, FALSE);
    EXPECT_EQ(button.FontHeight(), 12);
    // With -1 and the last argument TRUE the size comes from the screen; 24 and 10 hold for the
    // 1280 x 960 installed above.
    button.SetFontSize(-1, TRUE, TRUE);
    EXPECT_EQ(button.FontHeight(), 24);
    EXPECT_EQ(button.FontWidth(), 10);
    button.ResetFontSize();
    EXPECT_EQ(button.FontHeight(), 0);
    EXPECT_EQ(button.FontWidth(), 0);

    Panel panel;
    CFont parentFont;
    parentFont.CreatePointFont(90, "Tahoma");
    panel.SetFont(&parentFont);
    // Leaves m_bOwnFont alone, so the face is the panel's Tahoma. The height is the 12 asked for,
    // neither multiplied by 1.4 nor taken from the panel's 9 points, and bold is 600 here instead
    // of FW_BOLD.
    CColourButton bold;
    ASSERT_TRUE(bold.Create("OK", WS_CHILD | WS_VISIBLE, CRect(0, 0, 60, 30), &panel, 1));
    bold.SetFontSize(12, TRUE, FALSE);
    Pump();
    LOGFONT lf{};
    bold.ButtonFont()->GetLogFont(&lf);
    EXPECT_EQ(lf.lfHeight, 12);
    EXPECT_EQ(lf.lfWeight, 600);
    EXPECT_STREQ(lf.lfFaceName, "Tahoma");
}
