// The "System Diagnostics" dialog's button faces (a raised slate-blue key with its caption, sunk
// when pressed, grey when disabled) and the updater notices' icon.

#include <QFontMetrics>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <array>

#include "deskscreen/res/DiagnosticsPictureIds.h"
#include "framework/drawing/Font.h"
#include "framework/drawing/Resources.h"

namespace korvane::res {

namespace {

// One row of the button table. The width differs by button, while the height is shared in kHeight.
struct Face {
    const char* caption;
    int width;
};

// The sizes of the dialog's button rectangles.
constexpr std::array<Face, kDiagButtonPictures> kFaces{{{"Update Firmware", 91},
                                                        {"Revision Notes", 91},
                                                        {"Panel Display", 91},
                                                        {"Check for Updates", 91},
                                                        {"User Manual", 91},
                                                        {"Restart Software", 91},
                                                        {"Restart PC", 61},
                                                        {"Turn Off Console", 70},
                                                        {"Exit to Windows", 70},
                                                        {"Close", 61}}};
constexpr int kHeight = 23;

// Any look other than disabled or pressed is drawn as normal. The size comes from the face, so all
// three looks of a button match and can replace one another in place.
QImage Key(const Face& face, int look) {
    QImage image(face.width, kHeight, QImage::Format_RGB32);
    image.fill(QColor(171, 187, 201));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, kHeight);
    if (look == kDiagLookDisabled) {
        g.setColorAt(0, QColor(150, 156, 160));
        g.setColorAt(1, QColor(118, 124, 128));
    } else if (look == kDiagLookPressed) {
        g.setColorAt(0, QColor(36, 70, 104));
        g.setColorAt(1, QColor(66, 120, 162));
    } else {
        g.setColorAt(0, QColor(96, 150, 196));
        g.setColorAt(1, QColor(42, 84, 124));
    }
    p.setBrush(g);
    p.setPen(QPen(QColor(30, 52, 74), 1));
    p.drawRoundedRect(QRectF(0.5, 0.5, face.width - 1, kHeight - 1), 4, 4);
    QFont font(QString::fromStdString(detail::MapFontFace("Verdana")));
    font.setBold(true);
    // The largest of 10, 9 ... 7 pixels at which the caption fits with a margin.
    for (int pixels = 10; pixels >= 7; --pixels) {
        font.setPixelSize(pixels);
        // Keeps 4 pixels free on each side: a face 61 wide allows 53 for its caption. If no size
        // fits, the loop ends with the font at 7 pixels and the caption is drawn at that size.
        if (QFontMetrics(font).horizontalAdvance(QString::fromUtf8(face.caption)) <= face.width - 8) break;
    }
    p.setFont(font);
    p.setPen(look == kDiagLookDisabled ? QColor(190, 194, 198) : QColor(255, 255, 255));
    // Only the pressed caption moves, one pixel right and down; the disabled one stays where the
    // normal one is.
    const int shift = look == kDiagLookPressed ? 1 : 0;
    p.drawText(QRect(shift, shift, face.width, kHeight), Qt::AlignCenter, face.caption);
    return image;
}

QImage UpdatesIcon() {
    QImage image(32, 32, QImage::Format_ARGB32);
    // A new image holds undefined pixels, and the corners around the disc must be see-through.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(40, 110, 200));
    p.setPen(QPen(Qt::white, 2));
    // The 2-pixel pen straddles this edge, so the ring reaches from 1 to 31 and stays inside the
    // 32-pixel icon.
    p.drawEllipse(QRectF(2, 2, 28, 28));
    // A downward arrow: something to fetch.
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(16, 8), QPointF(16, 22));
    // Both barbs end at the shaft's tip, (16, 22), and the round caps close the joint.
    p.drawLine(QPointF(10, 16), QPointF(16, 22));
    p.drawLine(QPointF(22, 16), QPointF(16, 22));
    return image;
}

}  // namespace

void RegisterDiagnosticsPictures() {
    // Ten buttons with three looks each take 30 consecutive numbers: button 0 normal is 4710 and
    // button 9 disabled is 4710 + 27 + 2 = 4739. The index b picks both the number and the face,
    // so kFaces must stay in the dialog's button order, or a button would show another's caption.
    for (int b = 0; b < kDiagButtonPictures; ++b)
        for (int look = 0; look < 3; ++look)
            CResources::AddBitmap(DiagButtonPicture(b, look), [b, look] { return Key(kFaces[static_cast<std::size_t>(b)], look); });
    CResources::AddIcon(IDI_UPDATES, [] { return UpdatesIcon(); });
}

}  // namespace korvane::res
