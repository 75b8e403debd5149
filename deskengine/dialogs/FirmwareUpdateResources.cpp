/*
 * Draws the firmware window's icons and log images with QPainter and hands the drawing functions
 * to CResources under fixed ids. Both picture functions go through DrawSign, which works in
 * 32-unit coordinates and scales them to the size asked for. The log strip then gets a second pass
 * over its pixels, so that its background stays one exact colour. RegisterFirmwareUpdatePictures
 * has to run before a picture is looked up by its id.
 */
#include "deskengine/dialogs/FirmwareUpdateResources.h"

#include <QPainter>
#include <QPainterPath>

#include "framework/drawing/Resources.h"

namespace korvane {

namespace {

const QColor kGreen(46, 170, 60);
const QColor kBlue(40, 110, 200);
const QColor kRed(205, 35, 35);
const QColor kYellow(240, 200, 30);
const QColor kMagenta(255, 0, 255);

enum Sign { Tick, Info, Cross, Warning, Question, Relaunch };

// One sign in the square of side s at (x, y).
void DrawSign(QPainter& p, Sign sign, qreal x, qreal y, qreal s) {
    // Save and restore keep one call's move and scale from adding to the next one's: the log strip
    // draws its four signs with a single painter.
    p.save();
    p.translate(x, y);
    // Pen widths scale too: the 4-unit white stroke is 4 pixels wide in a 32-pixel icon and 2 in a
    // 16-pixel log image.
    p.scale(s / 32.0, s / 32.0);
    p.setRenderHint(QPainter::Antialiasing);
    QPen white(Qt::white, 4.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (sign) {
        case Warning: {
            QPainterPath triangle;
            triangle.moveTo(16, 2);
            triangle.lineTo(31, 29);
            triangle.lineTo(1, 29);
            triangle.closeSubpath();
            p.setPen(QPen(QColor(120, 90, 0), 1.5));
            p.setBrush(kYellow);
            p.drawPath(triangle);
            p.setPen(QPen(Qt::black, 4.0, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(16, 11), QPointF(16, 19));
            p.drawPoint(QPointF(16, 25));
            break;
        }
        default: {
            const QColor face = sign == Tick || sign == Relaunch ? kGreen : sign == Cross ? kRed : kBlue;
            p.setPen(Qt::NoPen);
            p.setBrush(face);
            p.drawEllipse(QRectF(1, 1, 30, 30));
            p.setPen(white);
            p.setBrush(Qt::NoBrush);
            if (sign == Tick) {
                p.drawPolyline(QPolygonF({QPointF(8, 16), QPointF(14, 22), QPointF(24, 10)}));
            } else if (sign == Cross) {
                p.drawLine(QPointF(10, 10), QPointF(22, 22));
                p.drawLine(QPointF(22, 10), QPointF(10, 22));
            } else if (sign == Info) {
                p.drawLine(QPointF(16, 14), QPointF(16, 24));
                p.drawPoint(QPointF(16, 8));
            } else if (sign == Question) {
                QPainterPath hook;
                hook.moveTo(11, 12);
                hook.cubicTo(11, 5, 21, 5, 21, 12);
                hook.cubicTo(21, 16, 16, 16, 16, 20);
                p.drawPath(hook);
                p.drawPoint(QPointF(16, 25));
            } else {
                // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three
                // o'clock. This arc starts at the top and runs 270 degrees past the left and the
                // bottom to the right; the triangle sits on its starting end and points into the
                // open quarter, so the arrow reads as clockwise.
                p.drawArc(QRectF(8, 8, 16, 16), 90 * 16, 270 * 16);
                p.setPen(Qt::NoPen);
                p.setBrush(Qt::white);
                p.drawPolygon(QPolygonF({QPointF(15, 3), QPointF(22, 8), QPointF(15, 13)}));
            }
            break;
        }
    }
    p.restore();
}

}  // namespace

QImage DrawFirmwareIcon(unsigned id) {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // An id not named here gets the tick, which is how 147 comes by its picture.
    const Sign sign = id == 141 ? Question : id == 142 ? Relaunch : id == 143 ? Cross : id == 145 ? Warning : Tick;
    DrawSign(p, sign, 0, 0, 32);
    return image;
}

QImage DrawFirmwareLogStrip() {
    QImage image(64, 16, QImage::Format_RGB32);
    image.fill(kMagenta);
    QPainter p(&image);
    // The order sets each sign's index in the strip: the cross has index 2 and starts at x = 32.
    const Sign signs[] = {Tick, Info, Cross, Warning};
    for (int i = 0; i < 4; ++i) DrawSign(p, signs[i], 16.0 * i, 0, 16);
    p.end();
    // Antialiased edges blend into the magenta; the strip's mask is that one colour exactly, so
    // pixels that are mostly background become background again.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // An edge pixel one fifth covered by green is about (213, 34, 216) and turns back to
            // magenta; at half coverage it is about (150, 85, 158) and stays part of the sign.
            if (c.red() > 200 && c.blue() > 200 && c.green() < 120) image.setPixelColor(x, y, kMagenta);
        }
    return image;
}

void RegisterFirmwareUpdatePictures() {
    static const bool once = [] {
        for (unsigned id : {141u, 142u, 143u, 145u, 147u})
            CResources::AddIcon(id, [id] { return DrawFirmwareIcon(id); });
        CResources::AddBitmap(1507, [] { return DrawFirmwareLogStrip(); });
        return true;
    }();
    (void)once;
}

}  // namespace korvane
