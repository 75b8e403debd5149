// The DAW page's and the preamplifier page's pictures, drawn here.

#include <QFontMetrics>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <string>

#include "deskscreen/res/DawPreampPictureIds.h"
#include "deskscreen/res/PictureDrawing.h"
#include "framework/drawing/Font.h"
#include "framework/drawing/Resources.h"

namespace korvane::res {

namespace {

const QColor kDark(35, 36, 36);
const QColor kInk(200, 204, 208);
const QColor kGreen(12, 164, 23);

QFont Face(int pixels, bool bold = true) { return PictureFace("Arial", pixels, bold); }

QImage Blank(int w, int h, const QColor& fill) { return BlankPicture(w, h, fill); }

// Vertical blend from top to bottom; the gradient spans the full height h, so both end colours are
// reached at the edges.
QImage Gradient(int w, int h, const QColor& top, const QColor& bottom) {
    QImage image = Blank(w, h, top);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(image.rect(), g);
    return image;
}

QImage DawBackground(int h) {
    QImage image = Gradient(640, h, QColor(52, 54, 60), QColor(28, 30, 34));
    QPainter p(&image);
    p.setPen(QColor(80, 84, 92));
    // Qt's outline takes one pixel more than the size given, so 639 and h - 1 put the frame on the
    // last column and row.
    p.drawRect(0, 0, 639, h - 1);
    // Of the two heights registered, 161 and 370, only the taller page has room for the panel,
    // which reaches down to y = 319.
    if (h > 200) {
        // the display panel behind the six ports' texts and the control row at the bottom
        p.fillRect(QRect(4, 30, 586, 290), QColor(18, 20, 22));
        p.fillRect(QRect(592, 44, 44, 100), QColor(18, 20, 22));
        p.setPen(QColor(70, 74, 80));
        // Drawn after the panel, whose last rows it crosses; in the other order the panel would
        // cover it.
        p.drawLine(0, 314, 639, 314);
    }
    return image;
}

QImage KnobWindow(bool pan) {
    QImage image = Gradient(135, 101, QColor(46, 48, 54), QColor(30, 32, 36));
    QPainter p(&image);
    p.setPen(QColor(90, 94, 100));
    p.drawRect(0, 0, 134, 100);
    p.setFont(Face(9));
    p.setPen(kInk);
    // The caption takes rows 86 to 99, just inside the frame's bottom line at row 100.
    p.drawText(QRect(0, 86, 135, 14), Qt::AlignCenter, pan ? "PAN" : "SEND");
    return image;
}

// A gain knob at one of eleven positions: a dark cap with a white pointer from -135 to +135 degrees.
QImage GainKnob(int frame) {
    QImage image = Blank(47, 47, kDark);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 92, 96));
    // This disc and the smaller one drawn over it leave a lighter ring 5 pixels wide around the
    // cap.
    p.drawEllipse(QPointF(23.5, 23.5), 22, 22);
    p.setBrush(QColor(40, 42, 46));
    p.drawEllipse(QPointF(23.5, 23.5), 17, 17);
    // Ten steps of 27 degrees make the 270-degree sweep: frame 0 is at -135, frame 5 at 0 and
    // frame 10 at +135.
    const double angle = (-135.0 + 27.0 * frame) * M_PI / 180.0;
    p.setPen(QPen(QColor(250, 250, 250), 3));
    // The angle counts clockwise from straight up, so x takes the sine and y subtracts the cosine,
    // as y grows downwards. Frame 5 ends at (23.5, 8.5), and frame 10 at about (34.1, 34.1), to
    // the lower right.
    p.drawLine(QPointF(23.5, 23.5), QPointF(23.5 + 15 * std::sin(angle), 23.5 - 15 * std::cos(angle)));
    return image;
}

QImage Labelled(int w, int h, const QColor& fill, const QColor& ink, const QString& text, int pixels = 10) {
    QImage image = Blank(w, h, fill);
    QPainter p(&image);
    // The frame is the ink colour at two thirds of its brightness, so it follows whatever ink is
    // passed.
    p.setPen(ink.darker(150));
    p.drawRect(0, 0, w - 1, h - 1);
    // Smaller where the text would not clear the frame at the size asked for.
    QFont font = Face(pixels);
    // Leaves 2 pixels free on each side; a 39-pixel label allows 35 pixels of text. Shrinking
    // stops at 6 pixels even if the text is still too wide, so pixels is an upper limit and not a
    // promise.
    while (font.pixelSize() > 6 && QFontMetrics(font).horizontalAdvance(text) > w - 4)
        font.setPixelSize(font.pixelSize() - 1);
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QRect(0, 0, w, h), Qt::AlignCenter, text);
    return image;
}

QImage Switch(const QColor& lamp) {
    QImage image = Blank(20, 20, kDark);
    QPainter p(&image);
    p.setPen(QColor(110, 112, 116));
    p.setBrush(QColor(60, 62, 66));
    p.drawRect(1, 1, 17, 17);
    // Without a pen the lamp is exactly 10 x 10; an outline would add a pixel each way.
    p.setPen(Qt::NoPen);
    p.setBrush(lamp);
    p.drawRect(5, 5, 10, 10);
    return image;
}

QImage PreampBackground() {
    QImage image = Blank(640, 370, kDark);
    QPainter p(&image);
    const char* captions[2][3] = {{"48V", "-20", "Lo Z"}, {"MIC", "\u00d8", "INS"}};
    // Eight strips at a pitch of 80 fill the 640-pixel width. h is the strip's left edge for its
    // texts: strip 2 has h = 168 and its panel starts at 164.
    for (int s = 0; s < 8; ++s) {
        const int h = 8 + 80 * s;
        p.setPen(QColor(70, 72, 74));
        p.setBrush(QColor(46, 48, 48));
        p.drawRect(h - 4, 30, 76, 272);
        // the printed meter, lit from the bottom: green, then yellow, then red at the top
        QLinearGradient g(0, 113, 0, 34);
        g.setColorAt(0, QColor(20, 200, 40));
        g.setColorAt(0.7, QColor(230, 220, 30));
        g.setColorAt(1, QColor(230, 30, 30));
        // 7 x 79, the same size as the meter cover picture, so a cover placed on this spot hides
        // the meter entirely. A change to one size needs the other changed too.
        p.fillRect(QRect(67 + 80 * s, 34, 7, 79), g);
        p.setFont(Face(9, false));
        p.setPen(kGreen);
        // Two rows of three captions, 23 pixels apart; in strip 0 the boxes start at x = 6, 29 and
        // 52.
        for (int row = 0; row < 2; ++row)
            for (int i = 0; i < 3; ++i)
                p.drawText(QRect(h + 23 * i - 2, row == 0 ? 198 : 236, 24, 12), Qt::AlignCenter, captions[row][i]);
        // Ends at h + 56, short of the meter at h + 59, which is still being drawn at this height.
        p.drawText(QRect(h, 96, 56, 14), Qt::AlignCenter, "GAIN");
    }
    p.setPen(QColor(90, 92, 94));
    // Divides the strip panels, which end at y = 302, from the area below them.
    p.drawLine(0, 310, 639, 310);
    return image;
}

}  // namespace

void RegisterDawPreampPictures() {
    CResources::AddBitmap(IDB_DAW_HUI_BACKGROUND, [] { return DawBackground(161); });
    CResources::AddBitmap(IDB_DAW_BACKGROUND, [] { return DawBackground(370); });
    CResources::AddBitmap(IDB_DAW_AUX_KNOB_WINDOW, [] { return KnobWindow(false); });
    CResources::AddBitmap(IDB_DAW_PAN_KNOB_WINDOW, [] { return KnobWindow(true); });

    CResources::AddBitmap(IDB_Q290_BACKGROUND, [] { return PreampBackground(); });
    // f is captured by value, since the picture may be drawn when the loop is long over.
    for (int f = 0; f < 11; ++f) CResources::AddBitmap(IDB_Q290_KNOB_FIRST + f, [f] { return GainKnob(f); });
    CResources::AddBitmap(IDB_Q290_OFF_COVER, [] { return Labelled(52, 30, QColor(20, 20, 20), QColor(200, 40, 40), "OFF", 14); });
    CResources::AddBitmap(IDB_Q290_METER_COVER, [] { return Blank(7, 79, QColor(14, 14, 14)); });
    for (int d = 0; d < 10; ++d)
        CResources::AddBitmap(IDB_Q290_DIGIT_FIRST + d, [d] {
            return Labelled(12, 27, kDark, QColor(230, 60, 40), QString::number(d), 18);
        });
    // Index 0 is labelled R1 and index 15 R16, so the picture number is the first number plus the
    // rack number less one.
    for (int r = 0; r < 16; ++r)
        CResources::AddBitmap(IDB_Q290_RACK_LABEL_FIRST + r, [r] {
            return Labelled(40, 27, kDark, kGreen, "R" + QString::number(r + 1), 16);
        });
    CResources::AddBitmap(IDB_Q290_RACK_OFFLINE, [] { return Labelled(39, 16, QColor(60, 20, 20), kInk, "OFF-LINE", 8); });
    CResources::AddBitmap(IDB_Q290_RACK_ONLINE, [] { return Labelled(39, 16, QColor(20, 110, 30), kInk, "ON-LINE", 8); });
    const struct {
        UINT off, pressed;
        const char* text;
    } buttons[] = {{IDB_Q290_ASSIGN, IDB_Q290_ASSIGN_PRESSED, "Korvane Ch Assign"},
                   {IDB_Q290_PRE_SETUP, IDB_Q290_PRE_SETUP_PRESSED, "Pro Tools PRE Setup"},
                   {IDB_Q290_USB, IDB_Q290_USB_PRESSED, "USB Serial Options"}};
    for (const auto& b : buttons) {
        // The table lives on this function's stack, so the closures take their own copy of the
        // text instead of a reference to b.
        const QString text = b.text;
        CResources::AddBitmap(b.off, [text] { return Labelled(110, 20, QColor(70, 90, 110), kInk, text, 10); });
        CResources::AddBitmap(b.pressed, [text] { return Labelled(110, 20, QColor(40, 60, 80), kInk, text, 10); });
    }
    // The three switch pictures differ only in lamp colour: dim red, yellow, green.
    CResources::AddBitmap(IDB_Q290_SWITCH_OFF, [] { return Switch(QColor(50, 30, 30)); });
    CResources::AddBitmap(IDB_Q290_SWITCH_ON, [] { return Switch(QColor(240, 200, 40)); });
    CResources::AddBitmap(IDB_Q290_SWITCH_ON_ASSIGNED, [] { return Switch(QColor(40, 220, 60)); });
}

}  // namespace korvane::res
