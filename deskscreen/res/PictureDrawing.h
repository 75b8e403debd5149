#pragma once

// What every picture set of the screen draws with: a face of the font family the set is
// drawn in, at a pixel size, and a blank picture of one colour to draw on.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include "framework/drawing/Font.h"

namespace korvane::res {

inline QFont PictureFace(const char* family, int pixels, bool bold) {
    QFont f(QString::fromStdString(detail::MapFontFace(family)));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

inline QImage BlankPicture(int w, int h, const QColor& fill) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(fill);
    return image;
}

}  // namespace korvane::res
