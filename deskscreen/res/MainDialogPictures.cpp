// The main dialog's pictures: the page buttons' faces (off, off pressed, on, on pressed,
// disabled), the button bar, the two main backgrounds, and the status strip's labels.

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <string>

#include "deskscreen/res/PictureDrawing.h"
#include "framework/drawing/Resources.h"
#include "framework/drawing/Font.h"

namespace korvane::res {

namespace {

// Supplies painters to CResources for the main dialog, keyed by plain picture numbers. Page
// buttons go through AddPageButton, which registers up to five looks of one face; status texts go
// through AddLabel, which registers a single centred line; the bar and backgrounds are registered
// directly. The helpers copy their text into the painter, so nothing is shared between pictures.
constexpr int kButtonW = 52;
constexpr int kButtonH = 23;

QFont Face(int pixels, bool bold = true) { return PictureFace("Tahoma", pixels, bold); }

// look: 0 off, 1 off pressed, 2 on, 3 on pressed, 4 disabled.
QImage PageButton(const char* legend, int look) {
    QImage image(kButtonW, kButtonH, QImage::Format_RGB32);
    // The same colour as the button bar, picture 136, so the corners outside the rounded face
    // match it.
    image.fill(QColor(30, 34, 36));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const bool pressed = look == 1 || look == 3;
    // Tested by value and not as "2 or more", because look 4 is disabled and must not take the on
    // colours.
    const bool on = look == 2 || look == 3;
    QLinearGradient g(0, 0, 0, kButtonH);
    g.setColorAt(0, on ? QColor(64, 120, 190) : (pressed ? QColor(44, 50, 52) : QColor(96, 106, 110)));
    g.setColorAt(1, on ? QColor(24, 62, 112) : (pressed ? QColor(70, 80, 84) : QColor(42, 48, 50)));
    p.setBrush(g);
    p.setPen(QColor(12, 14, 15));
    p.drawRoundedRect(QRectF(0.5, 0.5, kButtonW - 1, kButtonH - 1), 3, 3);
    // A disabled button keeps the off face and differs only in its dimmed legend.
    p.setPen(look == 4 ? QColor(90, 96, 98) : (on ? QColor(255, 214, 80) : QColor(226, 232, 236)));
    p.setFont(Face(10));
    p.drawText(QRect(pressed ? 1 : 0, pressed ? 1 : 0, kButtonW, kButtonH), Qt::AlignCenter, legend);
    return image;
}

void AddPageButton(UINT off, UINT offPressed, UINT on, UINT onPressed, UINT disabled, const char* legend) {
    const std::string text = legend;
    // The array index is the look passed to PageButton, so the order is fixed; a 0 leaves that
    // look unregistered.
    const UINT ids[] = {off, offPressed, on, onPressed, disabled};
    for (int look = 0; look < 5; ++look)
        if (ids[look] != 0) CResources::AddBitmap(ids[look], [text, look] { return PageButton(text.c_str(), look); });
}

QImage Background(bool typeOne) {
    QImage image(640, 480, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, 480);
    g.setColorAt(0, typeOne ? QColor(28, 36, 52) : QColor(22, 26, 28));
    g.setColorAt(1, typeOne ? QColor(8, 12, 22) : QColor(6, 8, 9));
    p.fillRect(image.rect(), g);
    p.setPen(QColor(70, 80, 86));
    p.setFont(Face(40));
    p.drawText(QRect(0, 150, 640, 120), Qt::AlignCenter, "KORVANE");
    return image;
}

QImage Label(int w, int h, const char* text, const QColor& ink) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(14, 16, 18));
    QPainter p(&image);
    p.setPen(ink);
    // Text height is three fifths of the label's: 9 pixels for a height of 15, 12 for 20.
    p.setFont(Face(h * 3 / 5));
    p.drawText(image.rect(), Qt::AlignCenter, text);
    return image;
}

void AddLabel(UINT id, int w, int h, const char* text, const QColor& ink) {
    const std::string label = text;
    CResources::AddBitmap(id, [=] { return Label(w, h, label.c_str(), ink); });
}

}  // namespace

void RegisterMainDialogPictures() {
    AddPageButton(174, 175, 176, 173, 355, "EQ");
    AddPageButton(166, 167, 168, 165, 353, "DYN");
    AddPageButton(3171, 3172, 3173, 3174, 3175, "PRE");
    AddPageButton(3126, 3125, 3128, 3127, 3124, "ORD");
    AddPageButton(157, 158, 159, 156, 351, "2-TRK");
    AddPageButton(162, 163, 164, 161, 352, "DAW");
    AddPageButton(185, 186, 187, 188, 350, "SETUP");
    AddPageButton(178, 179, 180, 177, 356, "FILING");
    AddPageButton(700, 699, 702, 701, 698, "ROUTE");
    AddPageButton(170, 171, 172, 169, 354, "AUTO");
    // Only the off and off pressed looks exist for this one.
    AddPageButton(3881, 3882, 0, 0, 0, "auto");
    AddPageButton(785, 786, 787, 784, 788, "RECALL");
    AddPageButton(667, 668, 0, 0, 669, "DIAG");
    CResources::AddBitmap(136, [] {
        QImage image(638, 27, QImage::Format_RGB32);
        image.fill(QColor(30, 34, 36));
        return image;
    });
    // The two backgrounds differ only in their gradient; 992 is the bluer one.
    CResources::AddBitmap(897, [] { return Background(false); });
    CResources::AddBitmap(992, [] { return Background(true); });

    const QColor white(226, 232, 236);
    AddLabel(3455, 80, 15, "FireWire Status", white);
    AddLabel(3813, 80, 15, "MADI Status", white);
    const char* const syncs[] = {"WordClock", "Internal", "AES Sync", "AES CH 1/2"};
    // Numbers run on from the first in table order, here 3445 to 3448 and for the rates below 3449
    // to 3454. An entry added to this table would take 3449, the number of "44.1 kHz", and
    // inserting one shifts those after it.
    for (UINT i = 0; i < 4; ++i) AddLabel(3445 + i, 80, 15, syncs[i], white);
    const char* const rates[] = {"44.1 kHz", "48.0 kHz", "88.2 kHz", "96.0 kHz", "176.4 kHz", "192.0 kHz"};
    for (UINT i = 0; i < 6; ++i) AddLabel(3449 + i, 80, 15, rates[i], white);
    AddLabel(3456, 80, 15, "Locked", QColor(60, 220, 70));
    AddLabel(3457, 80, 15, "NOT Locked", QColor(235, 45, 40));
    AddLabel(3859, 80, 20, "DAW Active", QColor(255, 200, 40));
    // These two labels are far taller than the status strip's other texts, and their font size
    // grows with that height.
    AddLabel(3871, 110, 120, "8T Groups", QColor(60, 220, 70));
    AddLabel(3872, 110, 120, "8T Suspended", QColor(235, 140, 40));
}

}  // namespace korvane::res
