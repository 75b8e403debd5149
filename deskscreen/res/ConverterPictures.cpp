// The converter configurator's bitmap buttons (a slate face with a light legend, darker and
// shifted when pressed) and its context menu over the channel count bar.

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <string>

#include "deskscreen/res/ConverterPictureIds.h"
#include "framework/drawing/Font.h"
#include "framework/drawing/Resources.h"

namespace korvane::res {

namespace {

constexpr int kWidth = 90, kHeight = 22;

QImage Face(const std::string& label, bool pressed) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(QColor(49, 56, 57));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, kHeight);
    // Released runs light to dark and pressed dark to light; the reversed shading makes the face
    // look sunk.
    g.setColorAt(0, pressed ? QColor(120, 136, 150) : QColor(196, 212, 226));
    g.setColorAt(1, pressed ? QColor(160, 178, 192) : QColor(140, 160, 176));
    p.setBrush(g);
    p.setPen(QColor(20, 24, 26));
    // The half-pixel inset puts the one-pixel outline on pixel centres: its edges at 0.5 and 89.5
    // fill columns 0 and 89 instead of blurring over two.
    p.drawRoundedRect(QRectF(0.5, 0.5, kWidth - 1, kHeight - 1), 4, 4);
    QFont font(QString::fromStdString(detail::MapFontFace("Tahoma")));
    // Set in pixels, not points, so the legend keeps its size against the fixed 90 x 22 face at
    // any screen resolution.
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(49, 57, 57));
    const int shift = pressed ? 1 : 0;
    p.drawText(QRect(shift, shift, kWidth, kHeight), Qt::AlignCenter, QString::fromStdString(label));
    return image;
}

void AddPair(UINT up, UINT down, const char* label) {
    // Both closures below own a copy of this text, as they may run after AddPair has returned.
    const std::string text = label;
    CResources::AddBitmap(up, [=] { return Face(text, false); });
    CResources::AddBitmap(down, [=] { return Face(text, true); });
}

// Each row carries MF_END because each is the last of its own level: the popup in the menu, the
// command in the popup.
constexpr MENUTEMPLATEITEM kClearRoutingMenu[] = {
    {MF_POPUP | MF_END, 0, "FW Clear Routing"},
    {MF_STRING | MF_END, ID_FW_CLEAR_ALL_ROUTING, "Clear All Routing"},
};

}  // namespace

void RegisterConverterPictures() {
    AddPair(IDB_FW_APPLY_UP, IDB_FW_APPLY_DOWN, "Apply");
    AddPair(IDB_FW_CLOSE_UP, IDB_FW_CLOSE_DOWN, "Close");
    AddPair(IDB_FW_MAPPING_UP, IDB_FW_MAPPING_DOWN, "Board Mapping");
    AddPair(IDB_FW_RESCAN_UP, IDB_FW_RESCAN_DOWN, "Re-Scan USB");
    CResources::AddMenu(IDR_FW_CLEAR_ROUTING, kClearRoutingMenu);
}

}  // namespace korvane::res
