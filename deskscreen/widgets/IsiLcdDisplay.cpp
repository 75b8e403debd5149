/*
 * Draws a number or text as seven-segment, sixteen-segment or dot-matrix cells. DrawBackground
 * works out the cell size, has BuildShapes prepare the outlines and positions, and paints the face
 * and the unlit segments; DrawValue then reuses those results to paint the lit cells and the
 * gloss. The text takes the path FormatText, Cells, DrawCell, and CellCount ties the layout and
 * the text together. Setters that change the layout go through Dirty so that the background is
 * rebuilt. Blinking and scrolling run on window timers, which alter a flag or a position and
 * repaint.
 */
#include "deskscreen/widgets/IsiLcdDisplay.h"

#include <fmt/printf.h>

#include <QLinearGradient>
#include <QRadialGradient>
#include <QTransform>

#include <cmath>
#include <map>
#include <sstream>

#include "deskscreen/widgets/HlsColour.h"
#include "framework/drawing/Bitmap.h"
#include "framework/drawing/GdiHandles.h"
#include "framework/drawing/GdiObject.h"

namespace korvane {

namespace {

// Indexes into m_shapes. The glow entries are enlarged outlines that DrawShape fills with a fading
// highlight over the plain shape.
enum ShapeIndex {
    kHorizontal, kVertical, kHorizontalGlow, kVerticalGlow, kMinus, kPlus, kMinusGlow, kPlusGlow, kDot, kDotGlow,
    kDiagonalDown, kDiagonalUp, kDiagonalDownGlow, kDiagonalUpGlow
};

// Seven-segment positions: segments 0-6, minus, plus, decimal point, the two colon dots.
enum SevenPosition { kSevenMinus = 7, kSevenPlus = 8, kSevenPoint = 9, kSevenColon1 = 10, kSevenColon2 = 11 };
// Sixteen-segment positions: segments 0-15, minus, plus, point, two colon dots.
enum SixteenPosition { kSixteenMinus = 16, kSixteenPlus = 17, kSixteenPoint = 18, kSixteenColon1 = 19, kSixteenColon2 = 20 };

// Turns a list such as "0-5 11" into a mask with those bits set: bits 0 to 5 and 11 give 0x83F.
// Ranges include both ends. Parts must be numbers, as std::stoi throws on anything else.
std::uint16_t Bits(const char* spec) {
    std::uint16_t bits = 0;
    std::istringstream in(spec);
    std::string part;
    while (in >> part) {
        // Without a dash, find returns npos, so substr takes the whole part and the range is a
        // single segment.
        const auto dash = part.find('-');
        const int from = std::stoi(part.substr(0, dash));
        const int to = dash == std::string::npos ? from : std::stoi(part.substr(dash + 1));
        for (int s = from; s <= to; ++s) bits = static_cast<std::uint16_t>(bits | (1U << s));
    }
    return bits;
}

// Built once, on the first call, and shared from then on. It holds capitals, digits and signs;
// small letters are folded before the lookup. A character without a row, such as a space, lights
// nothing.
const std::map<char, std::uint16_t>& SixteenTable() {
    static const std::map<char, std::uint16_t> table = [] {
        const std::pair<char, const char*> rows[] = {
            {'!', "8 9"}, {'"', "7 8"}, {'$', "0 1 3-5 7-11"}, {'%', "0 3 4 7-11 13 15"}, {'&', "1 3-5 8 9 13 15"},
            {'\'', "13"}, {'(', "0 5-7"}, {')', "1-4"}, {'*', "8-15"}, {'+', "8-11"}, {',', "15"}, {'-', "11"},
            {'/', "13 15"}, {'0', "0-7 13 15"}, {'1', "2 3"}, {'2', "0-2 4-6 10 11"}, {'3', "0-5 11"},
            {'4', "2 3 7 10 11"}, {'5', "0 1 4 5 7 10 14"}, {'6', "0 1 3-7 10 11"}, {'7', "0-3"}, {'8', "0-7 10 11"},
            {'9', "0-5 7 10 11"}, {':', "12 15"}, {';', "12 15"}, {'<', "12 15"}, {'=', "0 1 4 5"}, {'>', "12 14"},
            {'?', "1 2 9 11"}, {'@', "0-2 4-8 11"}, {'A', "0-3 6 7 10 11"}, {'B', "0-5 8 9 11"}, {'C', "0 1 4-7"},
            {'D', "0-5 8 9"}, {'E', "0 1 4-7 10 11"}, {'F', "0 1 6 7 10"}, {'G', "0 1 3-7 11"},
            {'H', "2 3 6 7 10 11"}, {'I', "8 9"}, {'J', "2-6"}, {'K', "6 7 10 13 14"}, {'L', "4-7"},
            {'M', "2 3 6 7 12 13"}, {'N', "2 3 6 7 12 14"}, {'O', "0-7"}, {'P', "0-2 6 7 10 11"}, {'Q', "0-7 14"},
            {'R', "0-2 6 7 10 11 14"}, {'S', "0 1 3-5 7 10 11"}, {'T', "0 1 8 9"}, {'U', "2-7"}, {'V', "6 7 13 15"},
            {'W', "2 3 6 7 14 15"}, {'X', "12-15"}, {'Y', "9 12 13"}, {'Z', "0 1 4 5 13 15"}, {'[', "1 4 8 9"},
            {'\\', "13 15"}, {']', "0 5 8 9"}, {'_', "4 5"},
        };
        std::map<char, std::uint16_t> t;
        for (const auto& [c, spec] : rows) t[c] = Bits(spec);
        return t;
    }();
    return table;
}

// The explicit close is needed because addPolygon leaves the last point unjoined to the first.
QPainterPath Polygon(std::initializer_list<QPointF> points) {
    QPainterPath path;
    QPolygonF polygon(points);
    path.addPolygon(polygon);
    path.closeSubpath();
    return path;
}

// Scales about the origin. The shapes are built centred on (0, 0), so they stay centred on their
// position when shrunk or enlarged.
QPainterPath Scaled(const QPainterPath& path, double sx, double sy) {
    return QTransform::fromScale(sx, sy).map(path);
}

// Reads through the handle without a check, so the bitmap must not be null; both font loaders test
// it first.
QImage ImageOf(HBITMAP bitmap) {
    return static_cast<detail::BitmapData*>(static_cast<detail::GdiObjectData*>(bitmap))->image;
}

QColor Colour(COLORREF c, int alpha = 255) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c), alpha); }

}  // namespace

// Bits 0 to 6 are the segments, clockwise from the top with 6 as the middle bar; bit 7 is the
// minus and bit 8 the plus. '1' is 0x06, the two right-hand bars. Characters not listed are blank.
std::uint16_t CIsiLcdDisplay::SevenSegmentGlyph(char c) {
    switch (c) {
        case '0': case '/': return 0x3F;
        case '1': return 0x06;
        case '2': return 0x5B;
        case '3': return 0x4F;
        case '4': return 0x66;
        case '5': return 0x6D;
        case '6': return 0x7D;
        case '7': return 0x07;
        case '8': return 0x7F;
        case '9': return 0x6F;
        case 'A': case 'a': return 0x77;
        case 'B': case 'b': return 0x7C;
        case 'C': case 'c': case '(': return 0x39;
        case ')': return 0x0F;
        case 'D': case 'd': return 0x5E;
        case 'E': case 'e': return 0x79;
        case 'F': case 'f': return 0x71;
        case '-': return 0x80;
        case '+': return 0x100;
        default: return 0;
    }
}

std::uint16_t CIsiLcdDisplay::SixteenSegmentGlyph(char c) {
    int code = static_cast<unsigned char>(c);
    // Folds small letters onto capitals: 'a' is 97 and becomes 65, 'A'. The same step turns '{'
    // into '['. Codes from 128 up land at 96 or higher, where the table has no rows, so they stay
    // blank.
    if (code >= 96) code -= 32;
    const auto& table = SixteenTable();
    const auto it = table.find(static_cast<char>(code));
    return it == table.end() ? 0 : it->second;
}

CIsiLcdDisplay::CIsiLcdDisplay() {
    m_nDigits = 4;
    m_crBack = RGB(0, 0, 0);
    // The two zeros ask for an unlit colour and a highlight derived from the segment colour. There
    // is no window yet, so the Dirty call inside only sets the flag.
    SetColours(RGB(150, 0, 0), 0, 0);
}

CIsiLcdDisplay::~CIsiLcdDisplay() = default;

// The cell size, shapes and dot positions are computed while the background is drawn, so a change
// that affects them must set m_bDirty and not just repaint.
void CIsiLcdDisplay::Dirty() {
    m_bDirty = TRUE;
    if (m_hWnd != nullptr) Invalidate(FALSE);
}

void CIsiLcdDisplay::SetDisplayStyle(int style, BOOL) {
    m_nStyle = style;
    Dirty();
}
void CIsiLcdDisplay::SetShowText(BOOL on, BOOL) {
    m_bShowText = on;
    Dirty();
}
void CIsiLcdDisplay::SetShowSign(BOOL on, BOOL) {
    m_bShowSign = on;
    Dirty();
}
void CIsiLcdDisplay::SetHex(BOOL on, BOOL) {
    m_bHex = on;
    Dirty();
}
void CIsiLcdDisplay::SetColours(COLORREF segment, COLORREF unlit, COLORREF highlight) {
    m_crSegment = segment;
    m_crUnlit = unlit;
    m_crHighlight = highlight;
    Dirty();
}
// The value belongs to the foreground, so a repaint is enough and the background is kept.
void CIsiLcdDisplay::SetShowValue(BOOL on) {
    m_bShowValue = on;
    if (m_hWnd != nullptr) Invalidate(FALSE);
}
void CIsiLcdDisplay::SetShowUnlit(BOOL on, BOOL redraw) {
    m_bShowUnlit = on;
    if (redraw && m_hWnd != nullptr) Invalidate(FALSE);
}
void CIsiLcdDisplay::SetSegmentWidth(float factor, BOOL) {
    m_fSegmentWidth = factor;
    if (m_hWnd != nullptr) Invalidate(FALSE);
}
void CIsiLcdDisplay::Redraw(BOOL) { Dirty(); }

void CIsiLcdDisplay::SetBlink(int intervalMs) {
    // The interval is stored before the window test so that a call made ahead of creation is not
    // lost; WM_CREATE passes it in again.
    m_nBlink = intervalMs;
    if (m_hWnd == nullptr) return;
    if (intervalMs != 0) {
        SetTimer(kBlinkTimer, static_cast<UINT>(intervalMs));
    } else {
        KillTimer(kBlinkTimer);
        // Blinking may stop in its dark half, so the value is switched back on here or it would
        // stay hidden.
        m_bVisible = TRUE;
        Invalidate(FALSE);
    }
}

void CIsiLcdDisplay::SetScroll(int intervalMs) {
    m_nScroll = intervalMs;
    // Each call starts the text from the beginning again, including the one made at WM_CREATE.
    m_nScrollPos = 0;
    if (m_hWnd == nullptr) return;
    if (intervalMs != 0) {
        SetTimer(kScrollTimer, static_cast<UINT>(intervalMs));
    } else {
        KillTimer(kScrollTimer);
        Invalidate(FALSE);
    }
}

COLORREF CIsiLcdDisplay::UnlitColour() const {
    // 0 means "derive", so plain black cannot be set as an explicit unlit colour. The derived one
    // has an eighth of the luminance: RGB(150, 0, 0) gives RGB(18, 0, 0).
    if (m_crUnlit != 0) return m_crUnlit;
    CHlsColour c(m_crSegment);
    c.SetLuminance(c.GetLuminance() * 0.125F);
    return c.ToColorRef();
}

COLORREF CIsiLcdDisplay::HighlightColour() const {
    // Two values switch the glow off, kNoHighlight and all bits set; both are reported as
    // kNoHighlight, the one value DrawShape tests for.
    if (m_crHighlight == kNoHighlight || m_crHighlight == static_cast<COLORREF>(-1)) return kNoHighlight;
    if (m_crHighlight != 0) return m_crHighlight;
    CHlsColour c(m_crSegment);
    // Doubles the luminance and caps it at 1, which would be white. RGB(150, 0, 0) goes from about
    // 0.29 to 0.59 and becomes a light red of roughly (255, 45, 45).
    c.SetLuminance(std::min(1.0F, c.GetLuminance() * 2.0F));
    return c.ToColorRef();
}

// --- Font ------------------------------------------------------------------------------------

BOOL CIsiLcdDisplay::LoadDotFont(UINT bitmapId) {
    HBITMAP bitmap = LoadBitmap(bitmapId);
    if (bitmap == nullptr) {
        // Loading an empty image clears the old font, so after a failed load no characters from
        // the former one are drawn.
        LoadFontImage(QImage());
        return FALSE;
    }
    const BOOL ok = LoadFontImage(ImageOf(bitmap));
    // The dots have been copied into m_masks by now, so the bitmap is no longer needed.
    DeleteObject(bitmap);
    return ok;
}

BOOL CIsiLcdDisplay::LoadDotFontFile(const char* path) {
    HBITMAP bitmap = LoadBitmapFromFile(path != nullptr ? path : "");
    if (bitmap == nullptr) {
        LoadFontImage(QImage());
        return FALSE;
    }
    const BOOL ok = LoadFontImage(ImageOf(bitmap));
    DeleteObject(bitmap);
    return ok;
}

// Reads a sheet of 256 characters, 32 across and 8 down, with one pixel between neighbouring
// cells. The old font is dropped before the checks, so a FALSE return leaves no font. Success
// fills m_masks; the dot positions follow when the background is next drawn.
BOOL CIsiLcdDisplay::LoadFontImage(const QImage& image) {
    m_masks.clear();
    m_dots.clear();
    m_nFontWidth = 0;
    m_nFontHeight = 0;
    Dirty();
    if (image.isNull() || image.width() < 2 || image.height() < 2) return FALSE;
    // The top-left pixel defines the background. The mask removes alpha, so only the colour is
    // compared.
    const QRgb background = image.pixel(0, 0) & 0xFFFFFF;
    auto differs = [&](int x, int y) { return (image.pixel(x, y) & 0xFFFFFF) != background; };
    // The first differing pixel along the top edge marks the cell width: if it is at x = 5, cells
    // are 5 wide and start every 6 pixels. The scan can't tell a separator from a dot, so the
    // first character must leave its top row and left column empty. With no mark within 20 pixels
    // the width is 20.
    int width = 20;
    for (int x = 1; x <= 20 && x < image.width(); ++x)
        if (differs(x, 0)) {
            width = x;
            break;
        }
    int height = 20;
    for (int y = 1; y <= 20 && y < image.height(); ++y)
        if (differs(0, y)) {
            height = y;
            break;
        }
    // All cells must fit before any pixel is read: a 5 by 7 font needs an image of at least 192 by
    // 64.
    if (image.width() < 32 * (width + 1) || image.height() < 8 * (height + 1)) return FALSE;
    m_nFontWidth = width;
    m_nFontHeight = height;
    // One byte per dot, ordered by character, then row, then column. In a 5 by 7 font, column 2 of
    // row 3 of code 65 is at (65 * 7 + 3) * 5 + 2 = 2292; FontDot uses the same formula.
    m_masks.assign(static_cast<std::size_t>(256 * width * height), 0);
    for (int code = 0; code < 256; ++code) {
        // Code 65 is in column 1 of row 2, so in a 5 by 7 font its pixels start at (6, 16).
        const int col = code % 32;
        const int row = code / 32;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (differs(col * (width + 1) + x, row * (height + 1) + y))
                    m_masks[static_cast<std::size_t>((code * height + y) * width + x)] = 1;
    }
    return TRUE;
}

bool CIsiLcdDisplay::FontDot(int code, int column, int row) const {
    // Anything outside the font, or no font at all, counts as an unlit dot.
    if (m_masks.empty() || code < 0 || code > 255 || column < 0 || column >= m_nFontWidth || row < 0 ||
        row >= m_nFontHeight)
        return false;
    return m_masks[static_cast<std::size_t>((code * m_nFontHeight + row) * m_nFontWidth + column)] != 0;
}

// --- Text ------------------------------------------------------------------------------------

int CIsiLcdDisplay::CellCount() const {
    // At least 1, because DrawBackground divides the width by this number.
    int n = std::max(std::max(m_nDigits, m_nDecimals), 1);
    // The segment styles give the sign a cell of its own: 4 digits with the sign on make 5 cells.
    // Text and hex have no sign cell, and in the dot styles the sign uses up a digit.
    if ((m_nStyle == SevenSegment || m_nStyle == SixteenSegment) && m_bShowSign && !m_bShowText && !m_bHex) ++n;
    return n;
}

std::string CIsiLcdDisplay::FormatText() const {
    if (m_bShowText) return Text();
    const int digits = std::max(std::max(m_nDigits, m_nDecimals), 1);
    // The inner call builds the format, the outer one applies it: 4 digits give "%04x", and 255
    // shows as 00ff. The fraction is dropped.
    if (m_bHex) return fmt::sprintf(fmt::sprintf("%%0%dx", digits), static_cast<int>(m_dValue));
    const bool segments = m_nStyle == SevenSegment || m_nStyle == SixteenSegment;
    // The printf width counts the minus sign and the point. Segment styles add a place for a
    // minus, so -5 in 4 digits is -0005. Dot styles give up a place for the plus inserted below,
    // so 5 becomes +005 and still fills 4 cells.
    int w = digits;
    if (segments && m_dValue < 0) ++w;
    if (!segments && m_dValue >= 0 && m_bShowSign) --w;
    std::string result = fmt::sprintf(fmt::sprintf("%%0%d.%df", w, m_nDecimals), m_dValue);
    if (m_bShowSign && m_dValue >= 0) result.insert(result.begin(), '+');
    // Cells recognises just '.' as the decimal point, so a comma is replaced.
    for (char& c : result)
        if (c == ',') c = '.';
    // In the segment styles the point shares a cell with the digit before it, which leaves a cell
    // free. A zero after any sign fills it: 12.5 in 4 digits with 1 decimal becomes 012.5, shown
    // as 0, 1, 2 with point, 5.
    if (segments && result.find('.') != std::string::npos && static_cast<int>(result.size()) <= CellCount()) {
        if (!result.empty() && (result[0] == '-' || result[0] == '+')) result.insert(1, "0");
        else result.insert(0, "0");
    }
    return result;
}

std::vector<CIsiLcdDisplay::Cell> CIsiLcdDisplay::Cells() const {
    std::string text = FormatText();
    if (m_nScroll != 0) {
        // Blanks in front let the text enter from the right. With 4 cells, position 0 shows three
        // blanks and the first character, and later positions move it to the left.
        text.insert(0, static_cast<std::size_t>(std::max(0, CellCount() - 1)), ' ');
        // The timer just counts up; the wrap happens here, where the text length is known.
        if (m_nScrollPos >= static_cast<int>(text.size())) m_nScrollPos = 0;
    }
    const bool segments = m_nStyle == SevenSegment || m_nStyle == SixteenSegment;
    std::vector<Cell> cells;
    const int n = CellCount();
    for (std::size_t i = static_cast<std::size_t>(m_nScroll != 0 ? m_nScrollPos : 0);
         i < text.size() && static_cast<int>(cells.size()) < n; ++i) {
        Cell cell;
        cell.ch = text[i];
        if (segments) {
            // Folds points and colons into the cell before them, so "12.5" takes three cells. One
            // at the very start of the visible text has no cell before it and takes its own.
            while (i + 1 < text.size() && (text[i + 1] == '.' || text[i + 1] == ':')) {
                (text[i + 1] == '.' ? cell.point : cell.colon) = true;
                ++i;
            }
        }
        cells.push_back(cell);
    }
    return cells;
}

// --- Drawing ---------------------------------------------------------------------------------

void CIsiLcdDisplay::BuildShapes(int cells, double f, double g) {
    (void)cells;
    // Works for one cell of width f and height g. Outlines are built around the origin and the
    // position lists say where each goes, so one outline serves many segments.
    for (auto& s : m_shapes) s = QPainterPath();
    const bool dotsOnly = m_nStyle == DotRound || m_nStyle == DotSquare;
    double o;
    double m;
    double e;
    if (dotsOnly) {
        o = 0.15 * f * m_fSegmentWidth;
        m = 0.15 * f;
        e = 0.2 * g;
    } else {
        // o is the bar thickness, m the side margin and e the top and bottom margin. For seven
        // segments with f = 100, g = 200 and a width factor of 1 they are 15, 20 and 20.
        o = f * (m_nStyle == SevenSegment ? 0.15 : 0.07) * m_fSegmentWidth;
        m = 0.2 * f;
        e = 0.1 * g;
    }
    const double t = o / 2.0;
    // Sixteen segments put two horizontal bars side by side, so each gets half the inner width.
    const double s = m_nStyle == SixteenSegment ? (f - 2 * m) / 2.0 : f - 2 * m;
    // Chosen so that e + t + v is exactly g / 2: an upright bar runs from the centre line of the
    // top bar to that of the middle bar. In the example above v is 72.5, and 20 + 7.5 + 72.5 =
    // 100.
    const double v = (g - 2 * e - 2 * o) / 2.0 + t;
    const double D = s - o;
    const double k = v - o;

    // Bars are six-sided with pointed ends, so that neighbours meet at a slant. Drawing them at 95
    // percent leaves a thin gap between them.
    const QPainterPath horizontal = Polygon({{-s / 2, 0}, {-D / 2, -t}, {D / 2, -t}, {s / 2, 0}, {D / 2, t}, {-D / 2, t}});
    const QPainterPath vertical = Polygon({{0, -v / 2}, {t, -k / 2}, {t, k / 2}, {0, v / 2}, {-t, k / 2}, {-t, -k / 2}});
    m_shapes[kHorizontal] = Scaled(horizontal, 0.95, 0.95);
    m_shapes[kVertical] = Scaled(vertical, 0.95, 0.95);
    // The glow reaches further across the bar than along it, three times against one and a half.
    m_shapes[kHorizontalGlow] = Scaled(horizontal, 1.5, 3.0);
    m_shapes[kVerticalGlow] = Scaled(vertical, 3.0, 1.5);
    if (m_nStyle == SixteenSegment) {
        const double p = D / 2;
        const double q = k / 2;
        const QPainterPath down = Polygon({{-p, -q}, {t - p, -q}, {p, q - t}, {p, q}, {p - t, q}, {-p, t - q}});
        const QPainterPath up = Polygon({{p, -q}, {p - t, -q}, {-p, q - t}, {-p, q}, {t - p, q}, {p, t - q}});
        m_shapes[kDiagonalDown] = Scaled(down, 0.95, 0.95);
        m_shapes[kDiagonalUp] = Scaled(up, 0.95, 0.95);
        // Unequal scaling would tilt a diagonal's glow away from its bar. The turn is the angle
        // the scaling adds at the point last, and it is taken back out. Qt applies the transform
        // set last first, so points are scaled and then rotated.
        auto glow = [](const QPainterPath& path, QPointF last) {
            const QPointF scaledLast(last.x() * 3.0, last.y() * 1.2);
            const double turn = (std::atan2(last.y(), last.x()) - std::atan2(scaledLast.y(), scaledLast.x())) * 180.0 / M_PI;
            QTransform transform;
            transform.rotate(turn);
            transform.scale(3.0, 1.2);
            return transform.map(path);
        };
        m_shapes[kDiagonalDownGlow] = glow(down, QPointF(-p, t - q));
        m_shapes[kDiagonalUpGlow] = glow(up, QPointF(p, t - q));
    }
    QPainterPath dot;
    if (m_nStyle == DotSquare) dot.addRect(-o / 2, -o / 2, o, o);
    else dot.addEllipse(QPointF(0, 0), o / 2, o / 2);
    m_shapes[kDot] = dot;
    QPainterPath dotGlow;
    // A radius of 0.75 times the dot size makes the glow half as wide again as the dot.
    dotGlow.addEllipse(QPointF(0, 0), o * 0.75, o * 0.75);
    m_shapes[kDotGlow] = dotGlow;
    // The sign shapes are kept in every style, so a negative value always shows its minus.
    QPainterPath minus;
    minus.addRect(-D / 2, -t, D, 2 * t);
    m_shapes[kMinus] = minus;
    m_shapes[kMinusGlow] = Scaled(minus, 1.5, 3.0);
    const double a = D / 2;
    // Makes the arms of the plus a third as thick as the sign is long: with D = 45 it is 45 across
    // and 15 thick.
    const double b = D / 6;
    m_shapes[kPlus] = Polygon({{-a, -b}, {-b, -b}, {-b, -a}, {b, -a}, {b, -b}, {a, -b}, {a, b}, {b, b}, {b, a}, {-b, a},
                               {-b, b}, {-a, b}});
    m_shapes[kPlusGlow] = Scaled(m_shapes[kPlus], 1.5, 1.5);

    if (dotsOnly) {
        m_dots.clear();
        // The minimum of 2 avoids a division by zero below for a font one dot wide or high. Dots
        // spread over 0.15 to 0.85 of the width and 0.2 to 0.8 of the height, in the row order
        // that DrawCell indexes.
        const int fw = std::max(m_nFontWidth, 2);
        const int fh = std::max(m_nFontHeight, 2);
        for (int r = 0; r < m_nFontHeight; ++r)
            for (int c = 0; c < m_nFontWidth; ++c)
                m_dots.emplace_back(0.15 * f + c * 0.7 * f / (fw - 1), 0.2 * g + r * 0.6 * g / (fh - 1));
        return;
    }
    // The order must match SevenPosition and the glyph bits: top, upper right, lower right,
    // bottom, lower left, upper left, middle, then the signs. The point and colon dots sit at x =
    // f, on the border with the next cell.
    m_seven = {QPointF(f / 2, e + t),          QPointF(f - m, e + t + v / 2), QPointF(f - m, g / 2 + v / 2),
               QPointF(f / 2, g - e - t),      QPointF(m, g / 2 + v / 2),     QPointF(m, e + t + v / 2),
               QPointF(f / 2, g / 2),          QPointF(f / 2, g / 2 + v / 2), QPointF(f / 2, e / 2 + g / 4),
               QPointF(f, g - e),              QPointF(f, e + t + v / 2),     QPointF(f, g / 2 + v / 2)};
    // Order as in the sixteen-segment table: 0 to 7 clockwise around the edge from top left, 8 and
    // 9 the centre uprights, 10 and 11 the middle bars, 12 to 15 the diagonals from upper left
    // clockwise. The signs and dots are copied from m_seven, which must be filled first.
    m_sixteen = {QPointF(m + s / 2, e + t),         QPointF(m + 3 * s / 2, e + t),     QPointF(f - m, e + t + v / 2),
                 QPointF(f - m, g / 2 + v / 2),     QPointF(m + 3 * s / 2, g - e - t), QPointF(m + s / 2, g - e - t),
                 QPointF(m, g / 2 + v / 2),         QPointF(m, e + t + v / 2),         QPointF(f / 2, e + t + v / 2),
                 QPointF(f / 2, g / 2 + v / 2),     QPointF(m + s / 2, g / 2),         QPointF(m + 3 * s / 2, g / 2),
                 QPointF(m + s / 2, e + t + v / 2), QPointF(m + 3 * s / 2, e + t + v / 2),
                 QPointF(m + 3 * s / 2, g / 2 + v / 2), QPointF(m + s / 2, g / 2 + v / 2),
                 m_seven[kSevenMinus],              m_seven[kSevenPlus],               m_seven[kSevenPoint],
                 m_seven[kSevenColon1],             m_seven[kSevenColon2]};
}

void CIsiLcdDisplay::DrawShape(QPainter& g, const QPainterPath& shape, const QPainterPath& glow, QPointF at,
                               COLORREF colour, bool withHighlight) const {
    // Each shape is drawn relative to the cell's transform, so that transform is put back at the
    // end for the next shape.
    const QTransform saved = g.transform();
    g.translate(at);
    g.fillPath(shape, Colour(colour));
    const COLORREF highlight = HighlightColour();
    // An empty glow path also turns the highlight off; the unlit segments pass one.
    if (withHighlight && highlight != kNoHighlight && !glow.isEmpty()) {
        const QRectF box = glow.boundingRect();
        // The radius is half the longer side of the glow, so the highlight fades to nothing at its
        // far ends.
        QRadialGradient gradient(QPointF(0, 0), std::max(box.width(), box.height()) / 2.0);
        gradient.setColorAt(0.0, Colour(highlight, 255));
        gradient.setColorAt(0.2, Colour(highlight, 102));
        gradient.setColorAt(0.5, Colour(highlight, 64));
        gradient.setColorAt(1.0, Colour(highlight, 0));
        g.fillPath(glow, gradient);
    }
    g.setTransform(saved);
}

// Rebuilds the layout that DrawValue depends on, then paints whatever does not change with the
// value, and clears m_bDirty at the end.
BOOL CIsiLcdDisplay::DrawBackground(QPainter& graphics, CRect& rect) {
    m_border.Draw(graphics, rect);
    if (m_nBackStyle == 0) {
        QPainterPath face;
        m_border.BuildPath(face);
        // When the border supplies no outline, the whole rectangle is filled instead.
        if (face.isEmpty()) face.addRect(rect.left, rect.top, rect.Width(), rect.Height());
        graphics.fillPath(face, Colour(m_crBack));
    }
    const int n = CellCount();
    QRectF area(rect.left, rect.top, rect.Width(), rect.Height());
    // In a round frame the cells go into a centred box that stays clear of the curve. An outline
    // 90 wide gives a box 60 wide and about 42 high.
    if (m_border.GetStyle() != CGdiBorder::None &&
        (m_border.GetShape() == CGdiBorder::Circle || m_border.GetShape() == CGdiBorder::Ellipse)) {
        const CRect outline = m_border.GetRect();
        const double c = outline.Width();
        const double w = c - c / 3;
        const double h = std::sqrt(8.0 / 9.0 * (c / 2) * (c / 2));
        area = QRectF(outline.left + (outline.Width() - w) / 2, outline.top + (outline.Height() - h) / 2, w, h);
    }
    m_f = area.width() / n;
    m_g = area.height();
    m_nCells = n;
    BuildShapes(n, m_f, m_g);
    if (m_bShowUnlit) {
        const COLORREF unlit = UnlitColour();
        // The same condition as in CellCount, so the first cell is treated as the sign cell
        // exactly when one was added.
        const bool signCell = (m_nStyle == SevenSegment || m_nStyle == SixteenSegment) && m_bShowSign && !m_bShowText &&
                              !m_bHex;
        const QTransform base = graphics.transform();
        for (int i = 0; i < n; ++i) {
            // The cell offset is combined with the starting transform and not with the last
            // cell's, so offsets do not add up.
            graphics.setTransform(QTransform::fromTranslate(i * m_f + area.left(), area.top()) * base);
            const bool sign = signCell && i == 0;
            if (m_nStyle == SevenSegment || m_nStyle == SixteenSegment) {
                const bool seven = m_nStyle == SevenSegment;
                // The sign cell shows the faint plus and minus in place of digit segments.
                if (sign) {
                    DrawShape(graphics, m_shapes[kMinus], {}, seven ? m_seven[kSevenMinus] : m_sixteen[kSixteenMinus],
                              unlit, false);
                    DrawShape(graphics, m_shapes[kPlus], {}, seven ? m_seven[kSevenPlus] : m_sixteen[kSixteenPlus],
                              unlit, false);
                } else {
                    const int segments = seven ? 7 : 16;
                    for (int sgm = 0; sgm < segments; ++sgm) {
                        const QPainterPath* shape;
                        QPointF at;
                        if (seven) {
                            shape = (sgm == 0 || sgm == 3 || sgm == 6) ? &m_shapes[kHorizontal] : &m_shapes[kVertical];
                            at = m_seven[static_cast<std::size_t>(sgm)];
                        } else {
                            if (sgm == 0 || sgm == 1 || sgm == 4 || sgm == 5 || sgm == 10 || sgm == 11) shape = &m_shapes[kHorizontal];
                            else if (sgm == 12 || sgm == 14) shape = &m_shapes[kDiagonalDown];
                            else if (sgm == 13 || sgm == 15) shape = &m_shapes[kDiagonalUp];
                            else shape = &m_shapes[kVertical];
                            at = m_sixteen[static_cast<std::size_t>(sgm)];
                        }
                        DrawShape(graphics, *shape, {}, at, unlit, false);
                    }
                }
                // The dots lie on the right edge of a cell, so the last cell gets none; half of
                // each would fall outside.
                if (i < n - 1) {
                    DrawShape(graphics, m_shapes[kDot], {}, m_seven[kSevenPoint], unlit, false);
                    DrawShape(graphics, m_shapes[kDot], {}, m_seven[kSevenColon1], unlit, false);
                    DrawShape(graphics, m_shapes[kDot], {}, m_seven[kSevenColon2], unlit, false);
                }
            } else {
                for (const QPointF& dot : m_dots) DrawShape(graphics, m_shapes[kDot], {}, dot, unlit, false);
            }
        }
        graphics.setTransform(base);
    }
    m_bDirty = FALSE;
    return TRUE;
}

void CIsiLcdDisplay::DrawCell(QPainter& g, const Cell& cell, bool) const {
    const COLORREF lit = m_crSegment;
    // Lights the segments whose bits are set. The loop covers bits 0 to 6, and the signs in bits 7
    // and 8 follow separately, as they have shapes of their own.
    if (m_nStyle == SevenSegment) {
        const std::uint16_t bits = SevenSegmentGlyph(cell.ch);
        for (int sgm = 0; sgm < 7; ++sgm) {
            if (!(bits & (1U << sgm))) continue;
            const bool horizontal = sgm == 0 || sgm == 3 || sgm == 6;
            DrawShape(g, m_shapes[horizontal ? kHorizontal : kVertical],
                      m_shapes[horizontal ? kHorizontalGlow : kVerticalGlow], m_seven[static_cast<std::size_t>(sgm)],
                      lit, true);
        }
        if (bits & 0x80) DrawShape(g, m_shapes[kMinus], m_shapes[kMinusGlow], m_seven[kSevenMinus], lit, true);
        if (bits & 0x100) DrawShape(g, m_shapes[kPlus], m_shapes[kPlusGlow], m_seven[kSevenPlus], lit, true);
    } else if (m_nStyle == SixteenSegment) {
        // All 16 bits are segments here, so plus and minus are made of ordinary bars and not of
        // the sign shapes.
        const std::uint16_t bits = SixteenSegmentGlyph(cell.ch);
        for (int sgm = 0; sgm < 16; ++sgm) {
            if (!(bits & (1U << sgm))) continue;
            int shape;
            int glow;
            if (sgm == 0 || sgm == 1 || sgm == 4 || sgm == 5 || sgm == 10 || sgm == 11) {
                shape = kHorizontal;
                glow = kHorizontalGlow;
            } else if (sgm == 12 || sgm == 14) {
                shape = kDiagonalDown;
                glow = kDiagonalDownGlow;
            } else if (sgm == 13 || sgm == 15) {
                shape = kDiagonalUp;
                glow = kDiagonalUpGlow;
            } else {
                shape = kVertical;
                glow = kVerticalGlow;
            }
            DrawShape(g, m_shapes[static_cast<std::size_t>(shape)], m_shapes[static_cast<std::size_t>(glow)],
                      m_sixteen[static_cast<std::size_t>(sgm)], lit, true);
        }
    } else {
        // Going through unsigned char keeps codes from 128 up positive, so they reach the upper
        // half of the font.
        int code = static_cast<unsigned char>(cell.ch);
        if (code >= 256 && code <= 287) code -= 32;
        for (int r = 0; r < m_nFontHeight; ++r)
            for (int c = 0; c < m_nFontWidth; ++c)
                if (FontDot(code, c, r))
                    DrawShape(g, m_shapes[kDot], m_shapes[kDotGlow],
                              m_dots[static_cast<std::size_t>(r * m_nFontWidth + c)], lit, true);
        // The dot styles draw a point or colon as a character of the font, and Cells leaves their
        // flags unset.
        return;
    }
    if (cell.point) DrawShape(g, m_shapes[kDot], m_shapes[kDotGlow], m_seven[kSevenPoint], lit, true);
    if (cell.colon) {
        DrawShape(g, m_shapes[kDot], m_shapes[kDotGlow], m_seven[kSevenColon1], lit, true);
        DrawShape(g, m_shapes[kDot], m_shapes[kDotGlow], m_seven[kSevenColon2], lit, true);
    }
}

void CIsiLcdDisplay::DrawGloss(QPainter& g) const {
    if (m_nGlossAlpha <= 0) return;
    CRect outline = m_border.GetRect();
    const bool round = m_border.GetStyle() != CGdiBorder::None &&
                       (m_border.GetShape() == CGdiBorder::Circle || m_border.GetShape() == CGdiBorder::Ellipse);
    // A circle is taken as the largest centred square of the outline, so the gloss stays round in
    // an oblong window.
    if (round && m_border.GetShape() == CGdiBorder::Circle) {
        const int side = std::min(outline.Width(), outline.Height());
        outline = CRect(outline.left + (outline.Width() - side) / 2, outline.top + (outline.Height() - side) / 2, 0, 0);
        outline.right = outline.left + side;
        outline.bottom = outline.top + side;
    }
    const double x = outline.left;
    const double y = outline.top;
    const double w = outline.Width();
    const double h = outline.Height();
    QPainterPath gloss;
    QRectF over;
    if (round) {
        over = QRectF(x + 0.1 * w, y + 0.03 * h, 0.8 * w, 0.7 * h);
        gloss.addEllipse(over);
    } else {
        // Insets the gloss by a quarter of the corner size in whole pixels: 5 gives 1. Without a
        // corner it is 2.
        const int b = m_nGlossCorner > 0 ? m_nGlossCorner / 4 : 2;
        over = QRectF(x + b, y + b, w - 2 * b, 0.6 * h);
        gloss.addRoundedRect(over, m_nGlossCorner / 2.0, m_nGlossCorner / 2.0);
    }
    // Stretches the gradient a pixel beyond the shape, so its end colours do not fall on the
    // visible edge.
    over.adjust(-1, -1, 1, 1);
    QLinearGradient gradient(over.topLeft(), over.bottomLeft());
    gradient.setColorAt(0, QColor(255, 255, 255, std::clamp(m_nGlossAlpha, 0, 255)));
    gradient.setColorAt(1, QColor(255, 255, 255, 0));
    g.fillPath(gloss, gradient);
}

void CIsiLcdDisplay::DrawValue(QPainter& graphics, CRect& rect) {
    // No cells means that the background has not set up the layout yet. When the value is hidden
    // or blinked off, the gloss is left out too.
    if (!m_bVisible || !m_bShowValue || m_nCells == 0) return;
    // The painter comes translated to rect's corner; cells are placed from the client origin.
    const QTransform base = QTransform::fromTranslate(-rect.left, -rect.top) * graphics.transform();
    const std::vector<Cell> cells = Cells();
    for (std::size_t i = 0; i < cells.size(); ++i) {
        graphics.setTransform(QTransform::fromTranslate(static_cast<double>(i) * m_f + rect.left, rect.top) * base);
        DrawCell(graphics, cells[i], false);
    }
    graphics.setTransform(base);
    // Comes last, with the cell offset removed, so the shine lies over the lit segments.
    DrawGloss(graphics);
}

LRESULT CIsiLcdDisplay::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CREATE) {
        // The base runs first so that the window exists. The stored intervals are then passed in
        // again, which starts the timers requested before creation.
        const LRESULT result = CIsiCompBase::WindowProc(msg, wp, lp);
        if (result == -1) return -1;
        m_bDirty = TRUE;
        SetBlink(m_nBlink);
        SetScroll(m_nScroll);
        return result;
    }
    if (msg == WM_TIMER) {
        if (wp == kBlinkTimer) {
            // Flips visibility at each tick, so a full blink lasts two intervals.
            m_bVisible = !m_bVisible;
            Invalidate(FALSE);
        } else if (wp == kScrollTimer) {
            ++m_nScrollPos;
            Invalidate(FALSE);
        }
        return 0;
    }
    return CIsiCompBase::WindowProc(msg, wp, lp);
}

}  // namespace korvane
