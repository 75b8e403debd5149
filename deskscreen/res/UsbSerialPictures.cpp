// The USB serial options dialog's buttons: a rounded blue face with its caption, raised at
// rest and sunk (darker, the caption one pixel down and right) when pressed, on the dialog's
// background.

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <tuple>

#include "deskscreen/res/UsbSerialPictureIds.h"
#include "framework/drawing/Font.h"
#include "framework/drawing/Resources.h"

namespace korvane::res {

namespace {

// Both looks come from this one routine, so a button keeps its outline, size and caption font
// between rest and press, and only the shading and the caption position differ.
QImage UsbButton(const char* caption, bool pressed) {
    QImage image(kUsbButtonWidth, kUsbButtonHeight, QImage::Format_RGB32);
    image.fill(QColor(49, 56, 57));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, kUsbButtonHeight);
    // At rest the face is lighter at the top than at the bottom; pressed, the order is reversed.
    g.setColorAt(0, pressed ? QColor(40, 80, 125) : QColor(92, 146, 200));
    g.setColorAt(1, pressed ? QColor(70, 120, 170) : QColor(30, 72, 118));
    p.setBrush(g);
    p.setPen(QPen(QColor(177, 216, 246), 1));
    // The half-pixel offset centres the one-pixel pen on the edge pixels: the outline runs from
    // 0.5 to 90.5 across, so its stroke fills columns 0 to 90 and nothing is cut off.
    p.drawRoundedRect(QRectF(0.5, 0.5, kUsbButtonWidth - 1, kUsbButtonHeight - 1), 5, 5);
    QFont font(QString::fromStdString(detail::MapFontFace("Tahoma")));
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(255, 255, 255));
    const int shift = pressed ? 1 : 0;
    p.drawText(QRect(shift, shift, kUsbButtonWidth, kUsbButtonHeight), Qt::AlignCenter, caption);
    return image;
}

}  // namespace

void RegisterUsbSerialPictures() {
    // The pressed number can't be worked out from the resting one: 938 pairs with 939, but 3150
    // with 3152.
    const std::tuple<UINT, UINT, const char*> buttons[] = {
        {IDB_USB_RESCAN, IDB_USB_RESCAN_PRESSED, "Re-Scan USB"},
        {IDB_USB_AUTO_INSTALL, IDB_USB_AUTO_INSTALL_PRESSED, "Auto Install"},
        {IDB_USB_MANUAL_INSTALL, IDB_USB_MANUAL_INSTALL_PRESSED, "Manual Install"},
    };
    for (const auto& [up, down, caption] : buttons) {
        // The caption pointer is copied into the function, which may outlive this array; it points
        // to a string literal, so it stays valid.
        CResources::AddBitmap(up, [caption = caption] { return UsbButton(caption, false); });
        CResources::AddBitmap(down, [caption = caption] { return UsbButton(caption, true); });
    }
}

}  // namespace korvane::res
