/*
 * Describes the dialog and draws the icon in code, then registers both with the error string under
 * fixed numbers. Registration has to come before the dialog is created.
 */
#include "bridges/preamphuilink/PreampHuiLinkResources.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include "framework/drawing/Resources.h"

namespace korvane {

namespace {

// The number has to equal the dialog's IDD. Without WS_VISIBLE in the style the template itself
// does not show the window.
constexpr DialogTemplate kDialog{102, DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                                 0,   0,
                                 0,   173,
                                 73,  "Korvane Q290 DAW Handler",
                                 "MS Shell Dlg", 8,
                                 {}};

QImage DrawIcon() {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(49, 56, 57));
    painter.setPen(QColor(181, 199, 214));
    painter.drawRoundedRect(1, 1, 30, 30, 5, 5);
    // A gain knob and a fader: the preamp from the DAW.
    painter.drawEllipse(5, 5, 12, 12);
    // The pointer runs from the knob's centre (5 + 12 / 2 = 11 both ways) up to the right.
    painter.drawLine(11, 11, 15, 7);
    painter.drawLine(24, 5, 24, 27);
    // The cap is 6 wide from 21, which centres it on the fader's line at 24.
    painter.fillRect(21, 16, 6, 4, QColor(181, 199, 214));
    return image;
}

}  // namespace

const DialogTemplate& PreampHuiLinkDialogTemplate() { return kDialog; }

void AddPreampHuiLinkResources() {
    CResources::AddDialog(kDialog);
    CResources::AddIcon(128, DrawIcon);
    CResources::AddString(103, "Windows sockets initialization failed.");
}

}  // namespace korvane
