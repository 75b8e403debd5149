// The settings dialogs' pictures, drawn here in the skin's style.

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include "deskscreen/res/SettingsPictureIds.h"
#include "framework/drawing/Font.h"
#include "framework/drawing/Resources.h"

namespace korvane::res {

namespace {

enum class Look { Up, Down, Disabled };

// A rounded "OK" face: blue and raised, darker and sunk when down, grey when disabled.
QImage OkButton(Look look) {
    QImage image(61, 23, QImage::Format_RGB32);
    image.fill(QColor(49, 56, 57));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 23);
    if (look == Look::Disabled) {
        g.setColorAt(0, QColor(120, 124, 126));
        g.setColorAt(1, QColor(90, 94, 96));
    } else {
        g.setColorAt(0, look == Look::Down ? QColor(40, 80, 125) : QColor(92, 146, 200));
        g.setColorAt(1, look == Look::Down ? QColor(70, 120, 170) : QColor(30, 72, 118));
    }
    p.setBrush(g);
    p.setPen(QPen(QColor(177, 216, 246), 1));
    p.drawRoundedRect(QRectF(0.5, 0.5, 60, 22), 5, 5);
    QFont font(QString::fromStdString(detail::MapFontFace("Tahoma")));
    font.setPixelSize(12);
    font.setBold(true);
    p.setFont(font);
    p.setPen(look == Look::Disabled ? QColor(160, 164, 166) : QColor(255, 255, 255));
    p.drawText(QRect(look == Look::Down ? 1 : 0, look == Look::Down ? 1 : 0, 61, 23), Qt::AlignCenter, "OK");
    return image;
}

QImage RestartIcon() {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(40, 110, 200));
    p.setPen(QPen(Qt::white, 2));
    p.drawEllipse(QRectF(2, 2, 28, 28));
    p.setPen(QPen(Qt::white, 3));
    p.drawArc(QRectF(9, 9, 14, 14), 100 * 16, 290 * 16);
    return image;
}

}  // namespace

void RegisterSettingsPictures() {
    CResources::AddBitmap(IDB_MAPPING_OK_DOWN, [] { return OkButton(Look::Down); });
    CResources::AddBitmap(IDB_MAPPING_OK_UP, [] { return OkButton(Look::Up); });
    CResources::AddBitmap(IDB_MAPPING_OK_DISABLED, [] { return OkButton(Look::Disabled); });
    CResources::AddIcon(IDI_MAPPING_RESTART, [] { return RestartIcon(); });
}

}  // namespace korvane::res
