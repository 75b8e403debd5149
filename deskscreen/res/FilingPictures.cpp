// The filing windows' pictures: the browsers' frames (a title bar, the column heads or the
// network explorer's path bar), the page's buttons and the explorer's arrows, in the skin's
// slate with light legends; a button that is on lights blue with an amber legend.

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <string>

#include "deskscreen/res/FilingPictureIds.h"
#include "deskscreen/res/PictureDrawing.h"
#include "framework/drawing/Font.h"
#include "framework/drawing/Resources.h"

namespace korvane::res {

namespace {

const QColor kFrame(34, 40, 44);
const QColor kTitle(58, 92, 128);
const QColor kInk(226, 232, 236);

QFont Face(int pixels, bool bold = true) { return PictureFace("Tahoma", pixels, bold); }

// A browser's frame: its title in a bar along the top, then either the five column heads over
// the columns (x 14 to 624, heads from y 32) or a bar for the path line (network).
QImage Frame(const char* title, bool columnHeads) {
    QImage image(640, 178, QImage::Format_RGB32);
    image.fill(QColor(0, 0, 0));
    QPainter p(&image);
    p.fillRect(QRect(4, 4, 632, 170), kFrame);
    QLinearGradient g(0, 6, 0, 26);
    g.setColorAt(0, kTitle.lighter(130));
    g.setColorAt(1, kTitle);
    p.fillRect(QRect(8, 6, 624, 20), g);
    p.setPen(kInk);
    p.setFont(Face(12));
    p.drawText(QRect(16, 6, 600, 20), Qt::AlignLeft | Qt::AlignVCenter, title);
    p.setFont(Face(10));
    if (columnHeads) {
        const char* const heads[] = {"Client", "Project", "Title", "Mix", "Stores"};
        for (int i = 0; i < 5; ++i) {
            const QRect head(14 + 122 * i, 31, 121, 14);
            p.fillRect(head, QColor(70, 80, 86));
            p.drawText(head, Qt::AlignCenter, heads[i]);
        }
    } else {
        p.fillRect(QRect(12, 30, 616, 16), QColor(250, 247, 255));
    }
    // The frame the columns sit in.
    p.setPen(QColor(90, 100, 106));
    p.drawRect(13, 46, 611, 97);
    return image;
}

// look: 0 off, 1 off pressed, 2 on, 3 on pressed, 4 disabled.
QImage Button(int w, int h, const std::string& label, int look) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(0, 0, 0));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const bool pressed = look == 1 || look == 3;
    const bool on = look == 2 || look == 3;
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, on ? QColor(64, 120, 190) : (pressed ? QColor(44, 50, 52) : QColor(96, 106, 110)));
    g.setColorAt(1, on ? QColor(24, 62, 112) : (pressed ? QColor(70, 80, 84) : QColor(42, 48, 50)));
    p.setBrush(look == 4 ? QBrush(QColor(40, 44, 46)) : QBrush(g));
    p.setPen(QColor(12, 14, 15));
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 3, 3);
    p.setPen(look == 4 ? QColor(90, 96, 98) : (on ? QColor(255, 214, 80) : kInk));
    p.setFont(Face(10));
    p.drawText(QRect(pressed ? 1 : 0, pressed ? 1 : 0, w, h), Qt::AlignCenter, QString::fromStdString(label));
    return image;
}

void AddButton(const UINT (&ids)[5], int w, int h, const char* label) {
    const std::string text = label;
    for (int look = 0; look < 5; ++look)
        if (ids[look] != 0) CResources::AddBitmap(ids[look], [=] { return Button(w, h, text, look); });
}

}  // namespace

void RegisterFilingPictures() {
    CResources::AddBitmap(IDB_FILING_PC_PANEL, [] { return Frame("PC", true); });
    CResources::AddBitmap(IDB_FILING_USB_PANEL, [] { return Frame("USB Stick", true); });
    CResources::AddBitmap(IDB_FILING_NETWORK_PANEL, [] { return Frame("Network", false); });
    AddButton({IDB_FILING_BACKUP, IDB_FILING_BACKUP_PRESSED, 0, 0, IDB_FILING_BACKUP_DISABLED}, 121, 23,
              "Backup Settings");
    AddButton({IDB_FILING_REFRESH, IDB_FILING_REFRESH_PRESSED, 0, 0, 0}, 53, 23, "Refresh");
    // The on-pressed picture of the two toggles is their off-pressed one.
    AddButton({IDB_FILING_NETWORK, IDB_FILING_NETWORK_PRESSED, IDB_FILING_NETWORK_ON, 0, IDB_FILING_NETWORK_DISABLED},
              53, 21, "Network");
    AddButton({IDB_FILING_USB, IDB_FILING_USB_PRESSED, IDB_FILING_USB_ON, 0, IDB_FILING_USB_DISABLED}, 53, 21, "USB");
    AddButton({IDB_FILING_LOAD, IDB_FILING_LOAD_PRESSED, 0, 0, IDB_FILING_LOAD_DISABLED}, 53, 21, "Load");
    AddButton({IDB_FILING_SAVE, IDB_FILING_SAVE_PRESSED, 0, 0, IDB_FILING_SAVE_DISABLED}, 53, 21, "Save");
    AddButton({IDB_FILING_RIGHT, IDB_FILING_RIGHT_PRESSED, 0, 0, IDB_FILING_RIGHT_DISABLED}, 16, 13, ">");
    AddButton({IDB_FILING_LEFT, IDB_FILING_LEFT_PRESSED, 0, 0, IDB_FILING_LEFT_DISABLED}, 16, 13, "<");
    AddButton({IDB_SNAPSHOT_SAVE, IDB_SNAPSHOT_SAVE_PRESSED, 0, 0, 0}, 53, 21, "Save");
}

}  // namespace korvane::res
