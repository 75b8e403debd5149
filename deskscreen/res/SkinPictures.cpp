// DeskScreen's pictures, drawn in one style: dark slate faces, a pale blue skin for the boxes,
// light text, rings and LEDs in clear signal colours.

#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <mutex>
#include <string>

#include "deskscreen/res/BitmapIds.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "deskscreen/res/DotFont5x7.h"
#include "deskscreen/res/PictureDrawing.h"
#include "framework/drawing/Font.h"
#include "framework/drawing/Resources.h"

namespace korvane::res {

// Draws the program's common pictures with QPainter and registers them, then has the other picture
// sets register theirs. RegisterDeskScreenResources is the way in and does its work once per
// process. RegisterPictures pairs each id with a lambda that calls a drawing function with its
// size, colour and state fixed; the three Add helpers do this for whole families of ids. The
// drawing functions keep no state between calls, so a picture depends on its arguments alone. The
// register functions declared here are defined in other source files, and their signatures must
// match at link time.
void RegisterDialogTemplates();
void RegisterMainDialogPictures();
void RegisterCorePictures();
void RegisterEqPictures();
void RegisterRecallPictures();
void RegisterFilingPictures();
void RegisterModulePictures();
void RegisterDawPreampPictures();
void RegisterConverterPictures();
void RegisterSettingsPictures();
void RegisterDiagnosticsPictures();
void RegisterUsbSerialPictures();

namespace {

const QColor kSlate(49, 56, 57);
const QColor kSlateLight(84, 96, 100);
const QColor kGreen(60, 220, 70);
const QColor kRed(235, 45, 40);
const QColor kText(230, 236, 240);

QImage Blank(int w, int h, const QColor& fill) { return BlankPicture(w, h, fill); }

// Sizes are in pixels, not points, so the text keeps its proportion to the fixed-size pictures
// whatever the screen's resolution setting.
QFont UiFont(int pixels, bool bold = true) {
    QFont f(QString::fromStdString(detail::MapFontFace("Tahoma")));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// A box button face, 55 x 19: pressed sinks and darkens, focus adds an orange frame.
QImage BoxButton(const char* label, int look) {
    // look is 0 for normal, 1 for pressed and 2 for focus, in the order AddBoxButton registers
    // them. The pale blue fill stays visible in the corners outside the rounded face.
    QImage image = Blank(55, 19, QColor(177, 216, 246));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 19);
    g.setColorAt(0, look == 1 ? QColor(40, 80, 125) : QColor(92, 146, 200));
    g.setColorAt(1, look == 1 ? QColor(70, 120, 170) : QColor(30, 72, 118));
    p.setBrush(g);
    p.setPen(QPen(look == 2 ? QColor(255, 170, 40) : QColor(20, 44, 70), look == 2 ? 2 : 1));
    // The inset of 1 leaves room for the two-pixel focus pen, which reaches one pixel outward on
    // each side: 1 + 53 + 1 is the full width of 55, and 1 + 17 + 1 the height of 19.
    p.drawRoundedRect(QRectF(1, 1, 53, 17), 4, 4);
    p.setPen(kText);
    p.setFont(UiFont(10));
    p.drawText(QRect(look == 1 ? 1 : 0, look == 1 ? 1 : 0, 55, 19), Qt::AlignCenter, label);
    return image;
}

QImage Caption(bool active) {
    QImage image = Blank(310, 15, Qt::black);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, 15);
    g.setColorAt(0, active ? QColor(70, 130, 195) : QColor(150, 165, 178));
    g.setColorAt(1, active ? QColor(20, 60, 110) : QColor(105, 118, 130));
    p.fillRect(image.rect(), g);
    p.setPen(active ? QColor(140, 190, 240) : QColor(185, 195, 205));
    // Drawn after the gradient, as a light edge along the top row.
    p.drawLine(0, 0, 309, 0);
    return image;
}

QImage CloseBox(bool pressed) {
    QImage image = Blank(11, 11, pressed ? QColor(150, 40, 30) : QColor(200, 70, 55));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 1.6));
    p.drawLine(QPointF(3, 3), QPointF(8, 8));
    p.drawLine(QPointF(8, 3), QPointF(3, 8));
    p.setPen(QColor(90, 20, 15));
    // The frame comes last, so it must be an outline: a filled rectangle would cover the cross.
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, 10, 10);
    return image;
}

QImage MessageArea() {
    QImage image = Blank(308, 69, QColor(177, 216, 246));
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, 69);
    g.setColorAt(0, QColor(205, 230, 250));
    g.setColorAt(1, QColor(160, 200, 236));
    // The gradient covers the whole picture, so the colour given to Blank does not show in the
    // result.
    p.fillRect(image.rect(), g);
    return image;
}

// A triangle arrow in a w x h cell pointing up (0), down (1), left (2) or right (3).
QImage Arrow(int w, int h, int direction, int look) {
    // look 1 changes the face and look 2 greys the triangle, so the two cases are told apart by
    // different parts of the picture.
    const QColor face = look == 1 ? QColor(40, 90, 140) : kSlateLight;
    QImage image = Blank(w, h, face);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(20, 26, 28));
    // The frame is drawn before a brush is set, so it stays an outline. The pen is then switched
    // off to leave the triangle without a border.
    p.drawRect(0, 0, w - 1, h - 1);
    p.setPen(Qt::NoPen);
    p.setBrush(look == 2 ? QColor(120, 130, 134) : kText);
    const double cx = w / 2.0;
    const double cy = h / 2.0;
    // The shorter side sets the size, so the triangle fits both the upright and the lying cells.
    // In an 11 x 17 cell r is 3.52: the up arrow's tip is at y 4.98, its base at about 10.96, and
    // it spans x 1.28 to 9.72.
    const double r = std::min(w, h) * 0.32;
    QPolygonF tri;
    switch (direction) {
        case 0: tri << QPointF(cx, cy - r) << QPointF(cx + r * 1.2, cy + r * 0.7) << QPointF(cx - r * 1.2, cy + r * 0.7); break;
        case 1: tri << QPointF(cx, cy + r) << QPointF(cx + r * 1.2, cy - r * 0.7) << QPointF(cx - r * 1.2, cy - r * 0.7); break;
        case 2: tri << QPointF(cx - r, cy) << QPointF(cx + r * 0.7, cy - r * 1.2) << QPointF(cx + r * 0.7, cy + r * 1.2); break;
        // Any direction other than 0, 1 or 2 ends up here and points right.
        default: tri << QPointF(cx + r, cy) << QPointF(cx - r * 0.7, cy - r * 1.2) << QPointF(cx - r * 0.7, cy + r * 1.2); break;
    }
    p.drawPolygon(tri);
    return image;
}

QImage Track(int w, int h) {
    QImage image = Blank(w, h, QColor(30, 35, 36));
    QPainter p(&image);
    p.setPen(QColor(62, 70, 72));
    // The longer side tells the orientation; a square would count as horizontal.
    if (h > w) {
        p.drawLine(w / 2, 0, w / 2, h - 1);
    } else {
        p.drawLine(0, h / 2, w - 1, h / 2);
    }
    return image;
}

QImage Thumb(int w, int h) {
    QImage image = Blank(w, h, QColor(120, 160, 195));
    QPainter p(&image);
    p.setPen(QColor(190, 215, 235));
    if (h > w) {
        // Grip lines three pixels apart, kept two pixels from either side: an 11-pixel-wide thumb
        // has them from x 2 to 8. The ribs cover the full length, so the pattern repeats every
        // three pixels.
        for (int y = 2; y < h; y += 3) p.drawLine(2, y, w - 3, y);
    } else {
        for (int x = 2; x < w; x += 3) p.drawLine(x, 2, x, h - 3);
    }
    return image;
}

QImage Led(const QColor& colour, bool lit) {
    QImage image = Blank(9, 9, kSlate);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient's centre lies one pixel up and left of the disc's centre at 4.5, which makes
    // the light seem to come from the upper left.
    QRadialGradient g(3.5, 3.5, 5);
    // A lit LED goes from a brightened colour to the plain one, an unlit LED from the plain colour
    // to a darkened one. The same colour thus gives two clearly different looks.
    g.setColorAt(0, lit ? colour.lighter(160) : colour);
    g.setColorAt(1, lit ? colour : colour.darker(150));
    p.setBrush(g);
    p.setPen(QColor(15, 18, 19));
    p.drawEllipse(QRectF(0.5, 0.5, 8, 8));
    return image;
}

// Selects what is drawn on the scale ring; the pointer on the knob's body appears with each of
// them. Knob treats Pointer like ArcFromStart, so a knob with a bare pointer must also pass empty
// as true, as the EQ families do.
enum class KnobMark { Pointer, Dot, ArcFromStart, ArcFromCentre };

// A knob: a dark body, a ring of scale ticks and a lit arc or dot in the ring's colour, and a
// pointer. fraction 0 is the counter-clockwise end (-135 degrees), 1 the clockwise end.
QImage Knob(int w, int h, double fraction, const QColor& ring, KnobMark mark, bool empty) {
    QImage image = Blank(w, h, kSlate);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(w / 2.0, h / 2.0);
    // All radii derive from the shorter side less a two-pixel margin. For 97 x 93, outer is 44.5,
    // the body about 27.6 and the ring about 37.4, so the ring clears the body at any size.
    const double outer = std::min(w, h) / 2.0 - 2;
    const double body = outer * 0.62;
    const double ringR = outer * 0.84;
    // Degrees here are clockwise from twelve o'clock: 0 gives -135, 0.5 gives 0, straight up, and
    // 1 gives 135. The range is not clamped, so a fraction above 1 carries the pointer on past the
    // end.
    const double angle = -135.0 + 270.0 * fraction;
    // Turns such an angle and a radius into a point. Sine goes with x and cosine is subtracted
    // from y, because zero is at the top and y grows downward.
    auto at = [&](double degrees, double radius) {
        const double rad = degrees * M_PI / 180.0;
        return QPointF(c.x() + radius * std::sin(rad), c.y() - radius * std::cos(rad));
    };
    p.setPen(QPen(QColor(80, 90, 94), std::max(1.0, outer * 0.08), Qt::SolidLine, Qt::RoundCap));
    // Eleven ticks 27 degrees apart span the 270-degree travel. The pen's round cap turns each
    // point into a round dot.
    for (int i = 0; i <= 10; ++i) p.drawPoint(at(-135.0 + 27.0 * i, ringR));
    const QRectF arcRect(c.x() - ringR, c.y() - ringR, 2 * ringR, 2 * ringR);
    // empty leaves out the coloured mark alone; ticks, body and pointer are still drawn.
    if (!empty) {
        p.setPen(QPen(ring, std::max(2.0, outer * 0.12), Qt::SolidLine, Qt::RoundCap));
        // Qt's angles: 0 at three o'clock, counter-clockwise, in sixteenths.
        auto qtAngle = [](double degrees) { return static_cast<int>((90.0 - degrees) * 16.0); };
        switch (mark) {
            case KnobMark::ArcFromStart:
            case KnobMark::Pointer:
                // The third argument is a span, not an end angle, and a negative span runs
                // clockwise. At fraction 0.5 the start is 3600, the end 1440 and the span -2160,
                // which is 135 degrees clockwise.
                p.drawArc(arcRect, qtAngle(-135.0), qtAngle(angle) - qtAngle(-135.0));
                break;
            // Starts at the top and goes either way: fraction 1 gives a span of -720 - 1440 =
            // -2160, clockwise, while fractions below 0.5 give a positive one. At exactly 0.5 the
            // span is zero.
            case KnobMark::ArcFromCentre: p.drawArc(arcRect, qtAngle(0.0), qtAngle(angle) - qtAngle(0.0)); break;
            case KnobMark::Dot: p.drawPoint(at(angle, ringR)); break;
        }
    }
    // The gradient is centred a third of the body radius up and left, so the knob looks lit from
    // the same side as the LEDs.
    QRadialGradient g(c.x() - body / 3, c.y() - body / 3, body * 1.4);
    g.setColorAt(0, QColor(120, 130, 136));
    g.setColorAt(1, QColor(28, 32, 34));
    p.setBrush(g);
    p.setPen(QPen(QColor(12, 14, 15), 1));
    p.drawEllipse(c, body, body);
    p.setPen(QPen(kText, std::max(1.5, outer * 0.07), Qt::SolidLine, Qt::RoundCap));
    // The pointer stays on the body, from a quarter of its radius to nine tenths, so it must be
    // drawn after the ellipse that would hide it.
    p.drawLine(at(angle, body * 0.25), at(angle, body * 0.9));
    return image;
}

// A 50 x 30 (or 40 x 24) holder button: lit legend when on, sunk when pressed.
QImage HolderButton(int w, int h, const char* legend, int state) {
    // state follows the order of ids in AddHolderButton: 0 on, 1 off, 2 on and pressed, 3 off and
    // pressed. Both flags are decoded from that order, so the two places must change together.
    const bool on = state == 0 || state == 2;
    const bool pressed = state >= 2;
    QImage image = Blank(w, h, kSlate);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, pressed ? QColor(40, 46, 48) : QColor(100, 112, 116));
    g.setColorAt(1, pressed ? QColor(70, 80, 84) : QColor(44, 50, 52));
    p.setBrush(g);
    p.setPen(QColor(15, 18, 19));
    p.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), 4, 4);
    const QColor ink = on ? QColor(255, 200, 40) : QColor(150, 158, 160);
    const QRectF box(pressed ? 1 : 0, pressed ? 1 : 0, w, h);
    // As a std::string the legend is compared by its characters; == on the raw pointers would
    // compare addresses.
    const std::string text = legend;
    if (text == ">" || text == ">>") {
        p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const double cy = box.center().y();
        // The arrow's length follows the width, but its heads have fixed sizes. Unpressed at width
        // 50, the shaft runs from x 15 to 35, the first head from 30 to 35 and the second, for
        // ">>", from 24 to 29.
        const double x0 = box.left() + w * 0.3;
        const double x1 = box.left() + w * 0.7;
        p.drawLine(QPointF(x0, cy), QPointF(x1, cy));
        p.drawLine(QPointF(x1 - 5, cy - 5), QPointF(x1, cy));
        p.drawLine(QPointF(x1 - 5, cy + 5), QPointF(x1, cy));
        if (text == ">>") {
            p.drawLine(QPointF(x1 - 11, cy - 5), QPointF(x1 - 6, cy));
            p.drawLine(QPointF(x1 - 11, cy + 5), QPointF(x1 - 6, cy));
        }
    } else {
        p.setPen(ink);
        // Integer arithmetic: a height of 30 gives 12 pixels and 24 gives 9. Multiplying first
        // matters, since 2 / 5 alone would be 0.
        p.setFont(UiFont(h * 2 / 5));
        p.drawText(box, Qt::AlignCenter, legend);
    }
    return image;
}

QImage SpinArrow(bool up, int look) {
    QImage image = Blank(12, 8, look == 1 ? QColor(40, 90, 140) : kSlateLight);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(look == 2 ? QColor(110, 118, 120) : kText);
    QPolygonF tri;
    // The up and down triangles mirror each other: both are 8 wide and 5 high, with y 1.5 and 6.5
    // exchanged.
    if (up) tri << QPointF(6, 1.5) << QPointF(10, 6.5) << QPointF(2, 6.5);
    else tri << QPointF(6, 6.5) << QPointF(10, 1.5) << QPointF(2, 1.5);
    p.drawPolygon(tri);
    return image;
}

// 32 x 8 cells of 6 x 8 pixels; a grid line in another colour closes each cell, which is how
// the loader learns the character size.
QImage DotFont() {
    constexpr int cw = 6;
    constexpr int ch = 8;
    // The picture measures 192 x 64. It is set pixel by pixel, without a painter, so that no
    // smoothing adds shades between the dot, grid and background colours.
    QImage image = Blank(32 * cw, 8 * ch, Qt::black);
    const QRgb dot = qRgb(255, 255, 255);
    const QRgb grid = qRgb(0, 0, 128);
    for (int row = 0; row < 8; ++row) {
        for (int col = 0; col < 32; ++col) {
            const int x0 = col * cw;
            const int y0 = row * ch;
            // The grid takes the last column and last row of each cell. Dots use columns 0 to 4
            // and rows 0 to 6, so a glyph cannot overwrite it.
            for (int y = 0; y < ch; ++y) image.setPixel(x0 + cw - 1, y0 + y, grid);
            for (int x = 0; x < cw; ++x) image.setPixel(x0 + x, y0 + ch - 1, grid);
            // The cell's position is the character code: 'A', 65, is row 2, column 1, with its top
            // left corner at x 6, y 16.
            const auto rows = DotGlyph5x7(row * 32 + col);
            for (int y = 0; y < 7; ++y)
                for (int x = 0; x < 5; ++x)
                    if (rows[static_cast<std::size_t>(y)] & (0x10 >> x)) image.setPixel(x0 + x, y0 + y, dot);
        }
    }
    return image;
}

// 16 cells of 17 x 27: 0-9 : ; . - T R as seven-segment style digits.
QImage DigitStrip(const QColor& colour) {
    QImage image = Blank(272, 27, Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    static constexpr unsigned char kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    // Draws one cell's digit from a bit mask, one bit per bar, so that the digits and the letter
    // shapes share the same geometry.
    auto segments = [&](int cell, unsigned bits) {
        // The 3-pixel offset and the 11-pixel width leave 3 pixels free on either side of the
        // 17-pixel cell.
        const double x = cell * 17 + 3;
        const double w = 11;
        const double top = 2;
        const double mid = 13.5;
        const double bottom = 25;
        QPen pen(colour, 2.4, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        // Each bar stops one pixel short of the corners, because the pen's round caps lengthen it
        // at both ends.
        if (bits & 0x01) p.drawLine(QPointF(x + 1, top), QPointF(x + w - 1, top));
        if (bits & 0x02) p.drawLine(QPointF(x + w, top + 1), QPointF(x + w, mid - 1));
        if (bits & 0x04) p.drawLine(QPointF(x + w, mid + 1), QPointF(x + w, bottom - 1));
        if (bits & 0x08) p.drawLine(QPointF(x + 1, bottom), QPointF(x + w - 1, bottom));
        if (bits & 0x10) p.drawLine(QPointF(x, mid + 1), QPointF(x, bottom - 1));
        if (bits & 0x20) p.drawLine(QPointF(x, top + 1), QPointF(x, mid - 1));
        if (bits & 0x40) p.drawLine(QPointF(x + 1, mid), QPointF(x + w - 1, mid));
    };
    for (int d = 0; d < 10; ++d) segments(d, kSegments[d]);
    // The dots are filled discs without an outline. A later segments call sets its own pen again,
    // so switching it off here does not affect the last three cells.
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QPointF(10 * 17 + 8.5, 8), 1.8, 1.8);   // ':'
    p.drawEllipse(QPointF(10 * 17 + 8.5, 19), 1.8, 1.8);
    p.drawEllipse(QPointF(11 * 17 + 8.5, 8), 1.8, 1.8);   // ';'
    p.drawEllipse(QPointF(11 * 17 + 8.5, 19), 1.8, 1.8);
    p.drawEllipse(QPointF(12 * 17 + 8.5, 24), 1.8, 1.8);  // '.'
    segments(13, 0x40);                                    // '-'
    // 0x78 combines 0x40, 0x20, 0x10 and 0x08: the middle bar, both left bars and the bottom one.
    segments(14, 0x78);                                    // 't'
    segments(15, 0x50);                                    // 'r'
    return image;
}

QImage LabelStrip() {
    static const char* kLabels[9] = {"HRS", "MINS", "SECS", "FRMS", "FEET", "HRS", "MINS", "SECS", "1/100"};
    QImage image = Blank(9 * 40, 10, Qt::black);
    QPainter p(&image);
    p.setPen(QColor(190, 200, 205));
    p.setFont(UiFont(8));
    // Label i has the 40 pixels from i * 40, so "FEET", index 4, starts at x 160. The order of the
    // array is the order of the cells, and code that cuts the strip depends on it.
    for (int i = 0; i < 9; ++i) p.drawText(QRect(i * 40, 0, 40, 10), Qt::AlignCenter, kLabels[i]);
    return image;
}

QImage MessageIcon(const QColor& colour, const char* glyph) {
    // Needs alpha, as the area around the disc must stay transparent.
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    // This pen serves twice: it outlines the disc and, as drawText uses the pen's colour, also
    // makes the glyph white.
    p.setPen(QPen(Qt::white, 2));
    p.drawEllipse(QRectF(2, 2, 28, 28));
    p.setFont(UiFont(20));
    p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, glyph);
    return image;
}

// Registers frames from to to, both inclusive, under the ids first + i. frames is the size of the
// whole scale, not the number registered, so a family that starts at 1 keeps the same angles as
// one that starts at 0.
void AddKnobFamily(UINT first, int from, int to, int frames, int w, int h, const QColor& ring, KnobMark mark) {
    for (int i = from; i <= to; ++i) {
        // The last frame must reach 1, hence frames - 1: frame 3 of 10 gives 3 / 9, an angle of
        // -45 degrees. The test avoids dividing by zero for a single frame.
        const double fraction = frames > 1 ? static_cast<double>(i) / (frames - 1) : 0.0;
        // Frame 0 of an arc family shows a bare ring. A dot family keeps its mark there, since the
        // dot at the counter-clockwise end is a position like the others.
        const bool empty = i == 0 && mark != KnobMark::Dot;
        CResources::AddBitmap(first + static_cast<UINT>(i),
                              [=] { return Knob(w, h, fraction, ring, mark, empty); });
    }
}

// The ids must come in the order off, pressed, focus. They share one type, so the compiler does
// not notice a swap.
void AddBoxButton(UINT off, UINT pressed, UINT focus, const char* label) {
    CResources::AddBitmap(off, [=] { return BoxButton(label, 0); });
    CResources::AddBitmap(pressed, [=] { return BoxButton(label, 1); });
    CResources::AddBitmap(focus, [=] { return BoxButton(label, 2); });
}

void AddHolderButton(UINT on, UINT off, UINT onPressed, UINT offPressed, int w, int h, const char* legend) {
    // The index into this array becomes HolderButton's state, so the order carries meaning.
    const UINT ids[4] = {on, off, onPressed, offPressed};
    for (int state = 0; state < 4; ++state)
        CResources::AddBitmap(ids[state], [=] { return HolderButton(w, h, legend, state); });
}

void RegisterPictures() {
    CResources::AddBitmap(IDB_MESSAGE_AREA, [] { return MessageArea(); });
    CResources::AddBitmap(IDB_CLOSE, [] { return CloseBox(false); });
    CResources::AddBitmap(IDB_CLOSE_PRESSED, [] { return CloseBox(true); });
    CResources::AddBitmap(IDB_CAPTION_ACTIVE, [] { return Caption(true); });
    CResources::AddBitmap(IDB_CAPTION_INACTIVE, [] { return Caption(false); });
    AddBoxButton(IDB_OK, IDB_OK_PRESSED, IDB_OK_FOCUS, "OK");
    AddBoxButton(IDB_YES, IDB_YES_PRESSED, IDB_YES_FOCUS, "Yes");
    AddBoxButton(IDB_NO, IDB_NO_PRESSED, IDB_NO_FOCUS, "No");
    AddBoxButton(IDB_CANCEL, IDB_CANCEL_PRESSED, IDB_CANCEL_FOCUS, "Cancel");
    AddBoxButton(IDB_ABORT, IDB_ABORT_PRESSED, IDB_ABORT_FOCUS, "Abort");
    AddBoxButton(IDB_RETRY, IDB_RETRY_PRESSED, IDB_RETRY_FOCUS, "Retry");
    AddBoxButton(IDB_IGNORE, IDB_IGNORE_PRESSED, IDB_IGNORE_FOCUS, "Ignore");
    AddBoxButton(IDB_YESTOALL, IDB_YESTOALL_PRESSED, IDB_YESTOALL_FOCUS, "Yes To All");
    // The tick pair has ids of its own but the same faces as "Yes" and "No" above.
    AddBoxButton(IDB_TICK_YES, IDB_TICK_YES_PRESSED, IDB_TICK_YES_FOCUS, "Yes");
    AddBoxButton(IDB_TICK_NO, IDB_TICK_NO_PRESSED, IDB_TICK_NO_FOCUS, "No");

    CResources::AddBitmap(IDB_SPIN_UP, [] { return SpinArrow(true, 0); });
    CResources::AddBitmap(IDB_SPIN_UP_PRESSED, [] { return SpinArrow(true, 1); });
    CResources::AddBitmap(IDB_SPIN_UP_DIM, [] { return SpinArrow(true, 2); });
    CResources::AddBitmap(IDB_SPIN_DOWN, [] { return SpinArrow(false, 0); });
    CResources::AddBitmap(IDB_SPIN_DOWN_PRESSED, [] { return SpinArrow(false, 1); });
    CResources::AddBitmap(IDB_SPIN_DOWN_DIM, [] { return SpinArrow(false, 2); });

    // Being constexpr, it can be used in the lambdas below without a capture.
    constexpr int kArrow = 17;  // the system's scroll-arrow size
    CResources::AddBitmap(IDB_VSCROLL_TRACK, [] { return Track(11, 100); });
    CResources::AddBitmap(IDB_VSCROLL_THUMB, [] { return Thumb(11, 480); });
    CResources::AddBitmap(IDB_VSCROLL_UP, [] { return Arrow(11, kArrow, 0, 0); });
    CResources::AddBitmap(IDB_VSCROLL_UP_PRESSED, [] { return Arrow(11, kArrow, 0, 1); });
    CResources::AddBitmap(IDB_VSCROLL_DOWN, [] { return Arrow(11, kArrow, 1, 0); });
    CResources::AddBitmap(IDB_VSCROLL_DOWN_PRESSED, [] { return Arrow(11, kArrow, 1, 1); });
    CResources::AddBitmap(IDB_HSCROLL_TRACK, [] { return Track(640, 11); });
    CResources::AddBitmap(IDB_HSCROLL_THUMB, [] { return Thumb(640, 11); });
    CResources::AddBitmap(IDB_HSCROLL_LEFT, [] { return Arrow(kArrow, 11, 2, 0); });
    CResources::AddBitmap(IDB_HSCROLL_LEFT_PRESSED, [] { return Arrow(kArrow, 11, 2, 1); });
    CResources::AddBitmap(IDB_HSCROLL_RIGHT, [] { return Arrow(kArrow, 11, 3, 0); });
    CResources::AddBitmap(IDB_HSCROLL_RIGHT_PRESSED, [] { return Arrow(kArrow, 11, 3, 1); });

    CResources::AddBitmap(IDB_LED_RED, [] { return Led(kRed, true); });
    CResources::AddBitmap(IDB_LED_GREEN, [] { return Led(kGreen, true); });
    // Passing false gives the darkened edge. The dim yellow below is made the same way, from a
    // darker base colour.
    CResources::AddBitmap(IDB_LED_OFF, [] { return Led(QColor(70, 76, 78), false); });
    CResources::AddBitmap(IDB_LED_WHITE, [] { return Led(QColor(235, 235, 235), true); });
    CResources::AddBitmap(IDB_LED_YELLOW, [] { return Led(QColor(250, 210, 30), true); });
    CResources::AddBitmap(IDB_LED_DIM_YELLOW, [] { return Led(QColor(120, 100, 20), false); });

    // Aux knobs: 10 frames, frame 0 the empty ring; the red families start at frame 1.
    AddKnobFamily(IDB_AUX_GREEN, 0, 9, 10, 97, 93, kGreen, KnobMark::ArcFromStart);
    // The alternative families repeat the same frames at 68 x 65; Knob scales its radii and most
    // pen widths to the size.
    AddKnobFamily(IDB_AUX_GREEN_ALT, 0, 9, 10, 68, 65, kGreen, KnobMark::ArcFromStart);
    // As these begin at frame 1, the id IDB_AUX_RED itself gets no picture here; the first one
    // registered is IDB_AUX_RED + 1.
    AddKnobFamily(IDB_AUX_RED, 1, 9, 10, 97, 93, kRed, KnobMark::ArcFromStart);
    AddKnobFamily(IDB_AUX_RED_ALT, 1, 9, 10, 68, 65, kRed, KnobMark::ArcFromStart);
    // Pan knobs: 11 frames, centre frame 5; dot or arc from the centre.
    AddKnobFamily(IDB_PAN_DOT_GREEN, 0, 10, 11, 97, 93, kGreen, KnobMark::Dot);
    AddKnobFamily(IDB_PAN_DOT_GREEN_ALT, 0, 10, 11, 68, 65, kGreen, KnobMark::Dot);
    AddKnobFamily(IDB_PAN_DOT_RED, 0, 10, 11, 97, 93, kRed, KnobMark::Dot);
    AddKnobFamily(IDB_PAN_DOT_RED_ALT, 0, 10, 11, 68, 65, kRed, KnobMark::Dot);
    AddKnobFamily(IDB_PAN_ARC_GREEN, 0, 10, 11, 97, 93, kGreen, KnobMark::ArcFromCentre);
    AddKnobFamily(IDB_PAN_ARC_GREEN_ALT, 0, 10, 11, 68, 65, kGreen, KnobMark::ArcFromCentre);
    // The red arcs also leave out frame 0, unlike the red dots above.
    AddKnobFamily(IDB_PAN_ARC_RED, 1, 10, 11, 97, 93, kRed, KnobMark::ArcFromCentre);
    AddKnobFamily(IDB_PAN_ARC_RED_ALT, 1, 10, 11, 68, 65, kRed, KnobMark::ArcFromCentre);
    // The EQ strip: 73 pictures of a pointer going round; the knobs use 61 of them from the
    // 31st on, wrapping to the strip's start, so frame 0 is the counter-clockwise end.
    const int stripLength = static_cast<int>(IDB_EQ_STRIP_LAST - IDB_EQ_STRIP_FIRST + 1);
    for (int pos = 0; pos < stripLength; ++pos) {
        // Adding stripLength before the remainder keeps the value from going negative for
        // positions before the offset. With 73 pictures and frame 0 at the 31st, position 30 gives
        // frame 0, position 72 gives 42, position 0 gives 43 and position 17 gives 60.
        const int frame = (pos - kEqStripOffset + stripLength) % stripLength;
        // Sixty steps of 4.5 degrees cover the knob's travel. Frames above 60 exceed 1 and carry
        // the pointer on round the gap at the bottom: frame 72 gives 1.2, or 189 degrees.
        const double fraction = frame / 60.0;
        CResources::AddBitmap(IDB_EQ_STRIP_FIRST + static_cast<UINT>(pos),
                              [=] { return Knob(68, 69, fraction, QColor(70, 170, 255), KnobMark::Pointer, true); });
    }
    // Here 49 frames make 48 steps of 5.625 degrees, without wrapping; frame 24 points straight
    // up.
    for (int i = 0; i < 49; ++i) {
        const double fraction = i / 48.0;
        CResources::AddBitmap(IDB_EQ_ALT + static_cast<UINT>(i),
                              [=] { return Knob(48, 49, fraction, QColor(70, 170, 255), KnobMark::Pointer, true); });
    }

    AddHolderButton(IDB_HIQ_ON, IDB_HIQ_OFF, IDB_HIQ_ON_PRESSED, IDB_HIQ_OFF_PRESSED, 50, 30, "HIQ");
    AddHolderButton(IDB_EXP_ON, IDB_EXP_OFF, IDB_EXP_ON_PRESSED, IDB_EXP_OFF_PRESSED, 50, 30, "Exp");
    AddHolderButton(IDB_ARROW_ON, IDB_ARROW_OFF, IDB_ARROW_ON_PRESSED, IDB_ARROW_OFF_PRESSED, 50, 30, ">");
    AddHolderButton(IDB_DARROW_ON, IDB_DARROW_OFF, IDB_DARROW_ON_PRESSED, IDB_DARROW_OFF_PRESSED, 50, 30, ">>");

    CResources::AddBitmap(IDB_DOT_FONT_5X7, [] { return DotFont(); });
    CResources::AddBitmap(IDB_DIGITS_RED, [] { return DigitStrip(QColor(240, 30, 25)); });
    CResources::AddBitmap(IDB_DIGITS_GREEN, [] { return DigitStrip(QColor(50, 230, 60)); });
    CResources::AddBitmap(IDB_LABEL_STRIP, [] { return LabelStrip(); });

    CResources::AddIcon(IDI_NOTICE, [] { return MessageIcon(QColor(40, 110, 200), "i"); });
    CResources::AddIcon(IDI_WARNING, [] { return MessageIcon(QColor(210, 60, 40), "!"); });
    CResources::AddIcon(IDI_RESOLUTION, [] { return MessageIcon(QColor(60, 150, 90), "#"); });
    CResources::AddIcon(IDI_QUESTION, [] { return MessageIcon(QColor(40, 110, 200), "?"); });
    CResources::AddIcon(IDI_CHOICE, [] { return MessageIcon(QColor(120, 90, 180), "?"); });
    // The check mark lies outside ASCII. Qt reads a char pointer as UTF-8, so the compiler must
    // encode this literal that way.
    CResources::AddIcon(IDI_SUCCESS, [] { return MessageIcon(QColor(50, 160, 70), "\u2713"); });
}

}  // namespace

void RegisterDeskScreenResources() {
    static std::once_flag once;
    // call_once makes repeated calls harmless: later ones return at once, and a call made during
    // the first waits until it has finished. If a registration throws, the flag stays unset and
    // the next call starts again from the first function.
    std::call_once(once, [] {
        RegisterPictures();
        RegisterMainDialogPictures();
        RegisterDialogTemplates();
        RegisterCorePictures();
        RegisterEqPictures();
        RegisterRecallPictures();
        RegisterFilingPictures();
        RegisterModulePictures();
        RegisterDawPreampPictures();
        RegisterConverterPictures();
        RegisterSettingsPictures();
        RegisterDiagnosticsPictures();
        RegisterUsbSerialPictures();
    });
}

}  // namespace korvane::res
