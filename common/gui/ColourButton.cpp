/*
 * Paints a push button in its own text and face colours and turns mouse, keyboard and timer
 * messages into its looks. WindowProc changes the pressed, hover and blink flags and invalidates
 * the window; DrawItem later reads those flags and composes the picture off screen. The font is
 * built at the first paint from the sizes set by then, and the blink timer is also started and
 * stopped while painting. All buttons measure their blink from one shared start, which keeps
 * buttons of the same speed in step.
 */
#include "common/gui/ColourButton.h"

#include <optional>

#include "common/gui/ScreenPlacement.h"
#include "framework/drawing/Bitmap.h"
#include "framework/drawing/Brush.h"
#include "framework/drawing/DC.h"
#include "framework/drawing/HlsColour.h"
#include "framework/windows/InputState.h"
#include "framework/drawing/Pen.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

// One start for the blink of every colour button, taken at the first blink timer of any.
std::optional<std::uint64_t> g_blinkStart;

COLORREF SysColour(int index) { return GetSysColor(index); }

// The end point itself is not drawn, as is usual for LineTo, so callers pass one pixel beyond the
// last they want. The old pen goes back before the local one is destroyed.
void Line(CDC* dc, COLORREF colour, int x1, int y1, int x2, int y2) {
    CPen pen(PS_SOLID, 1, colour);
    CPen* old = dc->SelectObject(&pen);
    dc->MoveTo(x1, y1);
    dc->LineTo(x2, y2);
    dc->SelectObject(old);
}

}  // namespace

// Works on the luminance of the HLS form, which runs from 0 to 240, leaving hue and saturation
// alone. The result is held within that range, so a nearly white colour simply becomes white.
COLORREF LightenColour(COLORREF colour, int amount) {
    WORD h = 0;
    WORD l = 0;
    WORD s = 0;
    ColorRGBToHLS(colour, &h, &l, &s);
    const int lum = std::min(240, static_cast<int>(l) + amount);
    return ColorHLSToRGB(h, static_cast<WORD>(std::max(0, lum)), s);
}

COLORREF DarkenColour(COLORREF colour, int amount) {
    WORD h = 0;
    WORD l = 0;
    WORD s = 0;
    ColorRGBToHLS(colour, &h, &l, &s);
    int lum = static_cast<int>(l) - amount;
    // Must happen before the cast to the unsigned WORD: luminance 10 less 20 is -10, which would
    // otherwise wrap round to a huge value.
    if (lum < 1) lum = 0;
    return ColorHLSToRGB(h, static_cast<WORD>(std::min(240, lum)), s);
}

CColourButton::CColourButton() : m_crText(SysColour(COLOR_BTNTEXT)), m_crFace(SysColour(COLOR_BTNFACE)) {}

CColourButton::~CColourButton() { m_font.DeleteObject(); }

void CColourButton::SetColours(COLORREF text, COLORREF face) {
    m_crText = text;
    m_crFace = face;
    // Colours may be set before the window exists; they are then simply kept for the first paint.
    if (m_hWnd != nullptr) Invalidate();
}

// Sizes count only until the first paint, because MakeFont builds the font once. A height of 1 or
// more is taken as it is and leaves the width alone; otherwise the size comes from the screen's
// scale or is cleared to 0, which means the parent's own size.
void CColourButton::SetFontSize(int height, BOOL bold, BOOL scaleToScreen) {
    m_bBold = bold ? 1 : 0;
    if (height >= 1) {
        m_nFontHeight = height;
    } else if (scaleToScreen) {
        CScreenPlacement placement;
        // At a vertical scale of 1.5 this gives 18, and a horizontal scale of 1.5 gives a width of
        // 7 after the fraction is cut off.
        m_nFontHeight = static_cast<int>(placement.GetScaleY() * 8 * 1.5);
        m_nFontWidth = static_cast<int>(placement.GetScaleX() * 5);
    } else {
        m_nFontHeight = 0;
        m_nFontWidth = 0;
    }
}

void CColourButton::ResetFontSize() {
    m_nFontHeight = 0;
    m_nFontWidth = 0;
}

// Sets only the wish. The repaint it asks for brings DrawItem to start or stop the timer, so this
// works before the window exists as well.
void CColourButton::SetBlink(BOOL blink, BOOL fast) {
    m_bBlink = blink != FALSE;
    m_bFastBlink = fast != FALSE;
    if (m_hWnd != nullptr) Invalidate();
}

// Puts out the lit look at once but leaves the shared start alone, so a blinking button falls back
// into step with the others at its next timer message.
void CColourButton::RestartBlinkPhase() {
    m_bBlinkPhase = false;
    if (m_hWnd != nullptr) Invalidate();
}

void CColourButton::PreSubclassWindow() {
    // Covers a button attached to an existing control, such as one from a dialog template. Without
    // the owner-draw style Windows would paint the button itself and DrawItem would not be called.
    ModifyStyle(0, BS_OWNERDRAW);
    CButton::PreSubclassWindow();
    m_bOwnFont = false;
}

BOOL CColourButton::PreCreateWindow(CREATESTRUCT& cs) {
    cs.style |= BS_OWNERDRAW;
    return CButton::PreCreateWindow(cs);
}

void CColourButton::MakeFont() {
    // Called at every paint, so an existing font is kept; nothing set later about size or weight
    // changes it.
    if (m_font.GetSafeHandle() != nullptr) return;
    LOGFONT lf{};
    if (m_bOwnFont) {
        lf.lfHeight = static_cast<LONG>(m_nFontHeight * 1.4);
        lf.lfWeight = m_bBold ? FW_BOLD : FW_NORMAL;
        lf.lfQuality = CLEARTYPE_NATURAL_QUALITY;
        lf.lfPitchAndFamily = FF_SWISS;
        // The structure was zeroed and the copy stops one short of the field's end, so the name
        // stays terminated.
        std::strncpy(lf.lfFaceName, "Segoe UI", sizeof lf.lfFaceName - 1);
    } else {
        CWnd* parent = GetParent();
        CFont* parentFont = parent != nullptr ? parent->GetFont() : nullptr;
        if (parentFont != nullptr) parentFont->GetLogFont(&lf);
        else std::strncpy(lf.lfFaceName, "MS Shell Dlg", sizeof lf.lfFaceName - 1);
        // Starts from the parent's font and replaces only what was set: a height or width of 0
        // keeps the parent's value.
        if (m_nFontHeight >= 1) lf.lfHeight = m_nFontHeight;
        if (m_nFontWidth >= 1) lf.lfWidth = m_nFontWidth;
        if (m_bBold) lf.lfWeight = 600;
        lf.lfQuality = CLEARTYPE_NATURAL_QUALITY;
    }
    m_font.CreateFontIndirect(&lf);
    // Gives the window the same font that DrawItem selects. The window does not own it, so m_font
    // has to live as long as the button uses it.
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_font.GetSafeHandle()), TRUE);
}

void CColourButton::DrawItem(LPDRAWITEMSTRUCT dis) {
    // Acts only when the wish differs from what was last applied, so ordinary repaints do not
    // restart the 100 ms timer.
    if (m_bBlink != m_bLastBlink) {
        m_bLastBlink = m_bBlink;
        if (m_bBlink) SetTimer(kBlinkTimer, 100);
        else KillTimer(kBlinkTimer);
    }
    MakeFont();
    CDC* target = CDC::FromHandle(dis->hDC);
    const CRect item = dis->rcItem;
    // Everything is drawn into a bitmap of the item's size and copied over in one go, so the
    // half-finished stages do not flicker on screen.
    CDC memory;
    memory.CreateCompatibleDC(target);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(target, item.Width(), item.Height());
    CBitmap* oldBitmap = memory.SelectObject(&bitmap);
    CFont* oldFont = memory.SelectObject(&m_font);

    std::string text;
    GetWindowText(text);
    CRect calc(0, 0, 0, 0);
    // Only measures: with DT_CALCRECT the rectangle grows to the text's size and nothing is drawn.
    memory.DrawText(text, &calc, DT_CALCRECT);
    const int p = m_bPressedLook ? 1 : 0;
    CRect textRect;
    // Centres the text in bitmap coordinates, which is why the item's own left edge is taken off.
    // A text 40 wide in a button 100 wide starts at 30, or at 31 while pressed, since the pressed
    // look moves it one pixel right and down.
    textRect.left = p + (item.right + calc.left - calc.right - item.left) / 2;
    textRect.top = p + (calc.top + item.bottom - calc.bottom - item.top) / 2;
    textRect.right = textRect.left + calc.Width();
    textRect.bottom = textRect.top + calc.Height();

    const bool blinkLook = m_bBlinkPhase && m_bBlink;
    memory.SetBkMode(OPAQUE);
    if (blinkLook) {
        memory.SetBkColor(RGB(255, 255, 255));
        memory.SetTextColor(RGB(0, 0, 0));
    } else {
        memory.SetBkColor(m_crFace);
        memory.SetTextColor(m_crText);
    }
    // Comes after both branches so that a disabled button has grey text in the blink look too.
    if (dis->itemState & ODS_DISABLED) memory.SetTextColor(RGB(128, 128, 128));
    const CRect client(0, 0, item.Width(), item.Height());
    if (!blinkLook) DrawFace(&memory, client);
    if (dis->itemState & ODS_FOCUS) {
        CPen pen(PS_SOLID, 1, RGB(105, 130, 230));
        CPen* old = memory.SelectObject(&pen);
        // The empty brush keeps Rectangle from filling the face that was just drawn.
        CGdiObject* oldBrush = memory.SelectStockObject(NULL_BRUSH);
        memory.Rectangle(client.left + 3, client.top + 3, client.right - 3, client.bottom - 3);
        memory.SelectObject(old);
        if (oldBrush != nullptr) memory.SelectObject(oldBrush);
    }
    // Drawn after the focus rectangle, whose lines it covers when the button has both.
    if (m_bHover) DrawFrame(&memory, client);
    const COLORREF bk = memory.GetBkColor();
    memory.SetBkColor(blinkLook ? RGB(255, 255, 255) : (bk == m_crFace ? m_crFace : bk));
    memory.DrawText(text, &textRect, 0);
    target->BitBlt(item.left, item.top, item.Width(), item.Height(), &memory, 0, 0, SRCCOPY);
    // The font and bitmap are taken out of the memory context before it is deleted and before the
    // local bitmap goes; m_font has to stay usable for the next paint.
    memory.SelectObject(oldFont);
    memory.SelectObject(oldBitmap);
    memory.DeleteDC();
}

void CColourButton::DrawFace(CDC* dc, const CRect& r) {
    const int l = r.left;
    const int t = r.top;
    const int rt = r.right;
    const int b = r.bottom;
    {
        // The border and fill lie one pixel inside the edge, leaving room for the edge lines
        // below. The block ends the life of pen and brush only after the old ones are back in the
        // context.
        CPen pen(PS_SOLID, 1, RGB(0, 60, 116));
        CBrush brush(m_crFace);
        CPen* oldPen = dc->SelectObject(&pen);
        CBrush* oldBrush = dc->SelectObject(&brush);
        dc->Rectangle(l + 1, t + 1, rt - 1, b - 1);
        dc->SelectObject(oldPen);
        dc->SelectObject(oldBrush);
    }
    const COLORREF menu = SysColour(COLOR_MENU);
    const COLORREF edgeDark = DarkenColour(menu, 20);
    const COLORREF edgeLight = LightenColour(menu, 0);
    // Dark lines at the top and left with light ones at the bottom and right make the button look
    // set into the dialog. Starts at -1 fall outside the bitmap and are clipped.
    Line(dc, edgeDark, l - 1, t, rt - 1, t);
    Line(dc, edgeDark, l, t - 1, l, b - 1);
    Line(dc, edgeLight, l - 1, b - 1, rt - 1, b - 1);
    Line(dc, edgeLight, rt - 1, t - 1, rt - 1, b);

    const COLORREF E = edgeLight;
    const COLORREF P1 = RGB(122, 149, 168);
    const COLORREF P2 = RGB(85, 125, 162);
    const COLORREF P3 = RGB(37, 87, 131);
    const COLORREF F = LightenColour(m_crFace, 20);
    struct Dot {
        int dx, dy;
        COLORREF c;
    };
    // Rounds off the corners. The offsets describe the top left one and are mirrored for the other
    // three: in a button 100 wide, a dx of 1 lands on x = 1 and x = 98, both on the border.
    const Dot corner[] = {{1, 1, E}, {2, 1, P1}, {3, 1, P3}, {1, 2, P1}, {2, 2, P2}, {3, 2, F}, {1, 3, P3}, {2, 3, F}};
    for (const Dot& d : corner) {
        dc->SetPixel(l + d.dx, t + d.dy, d.c);
        dc->SetPixel(rt - 1 - d.dx, t + d.dy, d.c);
        dc->SetPixel(l + d.dx, b - 1 - d.dy, d.c);
        dc->SetPixel(rt - 1 - d.dx, b - 1 - d.dy, d.c);
    }
    if (!m_bShading) return;
    const int l1 = l + 1;
    const int t1 = t + 1;
    const int r1 = rt - 1;
    const int b1 = b - 1;
    // Three rows under the top border, lightened by 11, 7 and 3, so the shine fades downwards.
    for (int k = 1; k <= 3; ++k)
        Line(dc, LightenColour(m_crFace, 15 - 4 * k), l1 + 2, t1 + k, r1 - 3 - (k - 1), t1 + k);
    // Darkens by 4, 8, 12 and 16 towards the bottom and right; the darkest row and column lie
    // directly inside the border.
    for (int k = 1; k <= 4; ++k) {
        const COLORREF shade = DarkenColour(m_crFace, 4 * k);
        Line(dc, shade, l1 + 2, b1 - 6 + k, r1 - 2, b1 - 6 + k);
        Line(dc, shade, r1 - 6 + k, t1 + 4, r1 - 6 + k, b1 - 4);
    }
}

// Draws two rings of one pixel each, the second shifted one pixel up and left of the first, which
// together make a glowing frame two pixels wide.
void CColourButton::DrawFrame(CDC* dc, const CRect& r) {
    const int L = r.left + 3;
    const int T = r.top + 3;
    const int R = r.right - 2;
    const int B = r.bottom - 2;
    Line(dc, RGB(253, 240, 207), L, T, R - 1, T);
    Line(dc, RGB(252, 202, 105), R - 1, T, R - 1, B - 1);
    Line(dc, RGB(229, 151, 0), R - 2, B - 1, L, B - 1);
    Line(dc, RGB(252, 210, 122), L, B - 1, L, T);
    Line(dc, RGB(253, 216, 137), L, T - 1, R - 2, T - 1);
    Line(dc, RGB(252, 202, 105), R - 2, T - 1, R - 2, B - 2);
    Line(dc, RGB(248, 179, 48), R - 2, B - 2, L - 1, B - 2);
    Line(dc, RGB(252, 210, 122), L - 1, B - 2, L - 1, T - 1);
}

LRESULT CColourButton::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    // The point has meaning only for mouse messages. Its coordinates are signed, because with the
    // mouse captured the pointer can be left of or above the button.
    const CPoint point(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
    CRect client;
    if (m_hWnd != nullptr) GetClientRect(&client);
    switch (msg) {
        case WM_MOUSEMOVE:
            // Windows has to be asked again for hover and leave messages after each leave. The
            // flag spares a request at every move, and a failed request leaves it false so that
            // the next move tries again.
            if (!m_bTracking) {
                TRACKMOUSEEVENT tme{};
                tme.dwFlags = TME_HOVER | TME_LEAVE;
                tme.hwndTrack = m_hWnd;
                tme.dwHoverTime = 1;
                m_bTracking = TrackMouseEvent(&tme) != FALSE;
            }
            // While the button is held, the pressed look follows the pointer in and out of the
            // button; repainting only on a change avoids needless redraws.
            if (m_bMouseDown) {
                const bool inside = client.PtInRect(point) != FALSE;
                if (inside != m_bPressedLook) {
                    m_bPressedLook = inside;
                    Invalidate();
                }
            }
            break;
        case WM_MOUSEHOVER:
            m_bHover = true;
            Invalidate();
            return 0;
        case WM_MOUSELEAVE:
            m_bHover = false;
            m_bTracking = false;
            Invalidate();
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            // The press is the button's own: the click reaches the parent only as the command
            // posted at the release.
            if (!m_bMouseDown) {
                m_bPressedLook = true;
                // With the mouse captured, a release outside the button still arrives here and
                // ends the press.
                SetCapture();
                m_bMouseDown = true;
                Invalidate();
            }
            return 0;
        case WM_LBUTTONUP:
            // A release whose press began elsewhere is not a click on this button.
            if (!m_bMouseDown) return 0;
            m_bPressedLook = false;
            ReleaseCapture();
            m_bMouseDown = false;
            Invalidate();
            // Letting go outside the button cancels the click. The command is posted, not sent, so
            // the parent handles it after this message is finished, even if it then closes the
            // dialog.
            if (client.PtInRect(point))
                if (CWnd* parent = GetParent())
                    parent->PostMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED),
                                        reinterpret_cast<LPARAM>(m_hWnd));
            return 0;
        case WM_KEYDOWN:
        case WM_KEYUP:
            // The space bar uses the same flags as the mouse, and the key still goes on to the
            // base class below.
            if (wp == static_cast<WPARAM>(VK_SPACE)) {
                m_bMouseDown = msg == WM_KEYDOWN;
                m_bPressedLook = m_bMouseDown;
                Invalidate();
            }
            break;
        case WM_TIMER:
            if (wp == kBlinkTimer) {
                const std::uint64_t now = platform::uptimeMs();
                if (!g_blinkStart) g_blinkStart = now;
                if (m_bBlink) {
                    // The lit look takes the later part of each period. At 1700 ms after the start
                    // a slow button is at 700 of 1000, above 500 and lit; at 1200 ms it is at 200
                    // and unlit. Only a change of phase repaints, although the timer comes far
                    // more often.
                    const std::uint64_t period = m_bFastBlink ? 600 : 1000;
                    const std::uint64_t threshold = m_bFastBlink ? 300 : 500;
                    const bool lit = ((now - *g_blinkStart) % period) > threshold;
                    if (lit != m_bBlinkPhase) {
                        m_bBlinkPhase = lit;
                        Invalidate();
                    }
                }
            }
            break;
        default: break;
    }
    return CButton::WindowProc(msg, wp, lp);
}

}  // namespace korvane
