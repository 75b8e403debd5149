/*
 * Draws the logo and the icon in code and registers them, with the dialog template and a string,
 * under numeric ids. Registration must come before a CDeskLcdDlg is made, because its constructor
 * loads the icon by id.
 */
#include "desklcd/app/DeskLcdResources.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>

#include "framework/dialogs/DialogTemplate.h"
#include "framework/drawing/Resources.h"
#include "framework/windows/WinConstants.h"

namespace korvane::desklcd_res {

namespace {

// "#129" is kLogoBitmap written as text; the two must change together.
constexpr DialogItem kLogoItems[] = {
    CONTROL("#129", IDC_STATIC, "Static", SS_BITMAP | WS_CHILD | WS_VISIBLE, 0, 0, 217, 74),
};
// The template's size is in dialog units; the first placing tick sets the window to the logo's
// pixel size.
constexpr DialogTemplate kLogo{kLogoDialog, WS_POPUP | WS_VISIBLE | DS_SETFONT | DS_FIXEDSYS,
                               WS_EX_TOPMOST | WS_EX_TOOLWINDOW, 0, 0, 214, 59, "", "MS Shell Dlg", 8, kLogoItems};

const QColor kBackground(18, 22, 26);
const QColor kSilver(205, 214, 222);
const QColor kAmber(250, 170, 40);

QImage DrawIcon() {
    QImage image(32, 32, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so the corners must be cleared first.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kSilver, 2));
    p.setBrush(kBackground);
    p.drawRoundedRect(QRectF(2, 7, 28, 18), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(kAmber);
    p.drawRect(QRectF(7, 13, 18, 3));
    return image;
}

}  // namespace

// The logo: on a dark face, five fader slots with their caps rising left to right, then the
// name in silver letters underlined in amber.
QImage DrawLogo() {
    QImage image(kLogoWidth, kLogoHeight, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient face(0, 0, 0, kLogoHeight);
    face.setColorAt(0, kBackground.lighter(140));
    face.setColorAt(1, kBackground);
    p.fillRect(image.rect(), face);
    for (int i = 0; i < 5; ++i) {
        // Slots stand at x = 18, 30, 42, 54 and 66.
        const qreal x = 18 + i * 12;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(6, 8, 10));
        p.drawRect(QRectF(x, 18, 3, 60));
        p.setBrush(i == 4 ? kAmber : kSilver);
        // The cap reaches 4 pixels past the slot on either side. Its top goes from 62 for the
        // first to 26 for the last, the amber one, within the slot's 18 to 78.
        p.drawRoundedRect(QRectF(x - 4, 62 - i * 9, 11, 8), 1.5, 1.5);
    }
    QFont font("Liberation Sans");
    // A size in pixels keeps the lettering independent of the screen's resolution.
    font.setPixelSize(40);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    p.setFont(font);
    p.setPen(kSilver);
    p.drawText(QRectF(92, 14, 222, 50), Qt::AlignLeft | Qt::AlignVCenter, "KORVANE");
    p.setPen(Qt::NoPen);
    p.setBrush(kAmber);
    p.drawRect(QRectF(94, 68, 206, 4));
    return image;
}

void RegisterDeskLcdResources() {
    // A local static is initialised once, so the program, the gallery and the tests can each call
    // this without registering twice.
    static const bool once = [] {
        CResources::AddDialog(kLogo);
        CResources::AddBitmap(kLogoBitmap, [] { return DrawLogo(); });
        CResources::AddIcon(kProgramIcon, [] { return DrawIcon(); });
        CResources::AddString(kSocketsFailedString, "Windows sockets initialization failed.");
        return true;
    }();
    (void)once;
}

}  // namespace korvane::desklcd_res
