/*
 * Holds the dialog's template and paints the program's icon, and registers them with one error
 * string. The dialog can be created only after that registration.
 */
#include "bridges/preamplink/PreampLinkResources.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include "framework/drawing/Resources.h"

namespace korvane {

namespace {

// The dialog asks for this template by its number, so it and IDD change together. The style lacks
// WS_VISIBLE, which leaves showing the window to the code.
constexpr DialogTemplate kDialog{102, DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                                 0,   0,
                                 0,   173,
                                 73,  "Korvane Q290 Handler",
                                 "MS Shell Dlg", 8,
                                 {}};

QImage DrawIcon() {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(24, 69, 108));
    painter.setPen(QColor(233, 233, 233));
    painter.drawRoundedRect(1, 1, 30, 30, 5, 5);
    // A preamp's gain knob over its four channel lights.
    painter.drawEllipse(9, 5, 14, 14);
    // Starts at the knob's centre, 9 + 7 = 16 across and 5 + 7 = 12 down.
    painter.drawLine(16, 12, 21, 7);
    // The lights start at 6, 12, 18 and 24, each 4 wide with a gap of 2, and so end inside the
    // frame.
    for (int i = 0; i < 4; ++i) painter.fillRect(6 + i * 6, 23, 4, 4, QColor(68, 127, 178));
    return image;
}

}  // namespace

const DialogTemplate& PreampLinkDialogTemplate() { return kDialog; }

void AddPreampLinkResources() {
    CResources::AddDialog(kDialog);
    CResources::AddIcon(128, DrawIcon);
    CResources::AddString(103, "Windows sockets initialization failed.");
}

}  // namespace korvane
