// The pictures of the dynamics page and its meters window, the external monitor page, the
// 2-track mixer page, the processing-order page and the routing page, and the meters window's
// template.

#include <QFontMetrics>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <array>
#include <string>

#include "deskscreen/res/ModulePictureIds.h"
#include "deskscreen/res/PictureDrawing.h"
#include "framework/dialogs/DialogTemplate.h"
#include "framework/drawing/Font.h"
#include "framework/drawing/Resources.h"

namespace korvane::res {

namespace {

// Every picture here is painted in code: a drawing function fills a QImage with a base colour,
// paints over it with QPainter and returns it. The helpers at the top give the shared pieces, such
// as gradient panels, fitted labels, lamps and button faces in up to four looks, and the page
// functions build on them. RegisterModulePictures ties it together by handing CResources a picture
// number and a lambda that draws the picture, plus the dialog template. The images are opaque, so
// a small picture merges with its page only if its base colour repeats the page's colour.
const QColor kPanelDark(36, 36, 48);
const QColor kInk(214, 222, 230);
// A COLORREF holds blue in its high byte, so 0x4E3C3C reads as red 0x3C, green 0x3C and blue 0x4E.
// The drop markers are filled with the same colour, so changing it here keeps page and markers in
// step.
const QColor kOrdBack(0x3C, 0x3C, 0x4E);  // the page's 0x4E3C3C as a COLORREF

// The size is in pixels, not points, so text takes the same room in a picture whatever the
// screen's resolution.
QFont Face(int pixels, bool bold = true) { return PictureFace("Arial", pixels, bold); }

// The image has no alpha channel: the fill stays visible outside rounded corners, and antialiased
// edges blend into it.
QImage Blank(int w, int h, const QColor& fill) { return BlankPicture(w, h, fill); }

// The gradient runs from top to bottom and covers the whole first fill, so only the two gradient
// colours show.
QImage Panel(int w, int h, const QColor& top, const QColor& bottom) {
    QImage image = Blank(w, h, top);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(image.rect(), g);
    return image;
}

// Leaves its font and pen set on the painter, so a caller that draws lines afterwards must set its
// own pen again. A line feed in the text starts a new line, which the meter placeholder relies on.
void Text(QPainter& p, const QRect& r, const char* text, int size, const QColor& ink = kInk,
          int align = Qt::AlignCenter) {
    p.setFont(Face(size));
    p.setPen(ink);
    p.drawText(r, align, QString::fromUtf8(text));
}

// The title's 14-pixel rectangle starts 7 pixels above the box, which centres the text on the top
// border; a box at y 55 gets its title from y 48 to 61. A null title draws the border alone. The
// brush is cleared first so that the box does not paint over the panel.
void Frame(QPainter& p, const QRect& box, const char* title) {
    p.setPen(QColor(120, 124, 150));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, 5, 5);
    if (title != nullptr) Text(p, QRect(box.left() + 6, box.top() - 7, box.width() - 12, 14), title, 10, kInk,
                               Qt::AlignLeft | Qt::AlignVCenter);
}

// A button face: look 0 off, 1 off pressed, 2 on, 3 on pressed.
QImage Button(int w, int h, const std::string& label, int look) {
    QImage image = Blank(w, h, kPanelDark);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const bool pressed = look == 1 || look == 3;
    const bool on = look >= 2;
    QLinearGradient g(0, 0, 0, h);
    // Off faces are light at the top and dark at the bottom, and the pressed one turns this round
    // to look sunken. An on face keeps the same green whether pressed or not, so looks 2 and 3
    // differ only in the text's shift by one pixel.
    g.setColorAt(0, on ? QColor(70, 140, 90) : (pressed ? QColor(44, 46, 60) : QColor(104, 106, 132)));
    g.setColorAt(1, on ? QColor(24, 80, 40) : (pressed ? QColor(74, 76, 98) : QColor(48, 50, 66)));
    p.setBrush(g);
    p.setPen(QColor(16, 16, 22));
    // The half-pixel offset puts the one-pixel outline on pixel centres; without it, antialiasing
    // would smear the line over two pixels.
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 3, 3);
    // The text size follows the height in whole numbers: 15 gives 30 / 5 + 2 = 8, 21 gives 10, 23
    // gives 11, and from 25 up it stays at 12. The width is not considered, so a longer label
    // needs a wider button.
    Text(p, QRect(pressed ? 1 : 0, pressed ? 1 : 0, w, h), label.c_str(), std::min(12, h * 2 / 5 + 2),
         on ? QColor(255, 226, 90) : kInk);
    return image;
}

// Registers up to four looks of one button. A number of 0 means that the button lacks this look
// and is skipped. Without an onLabel the on looks carry offLabel, which must not be null.
void AddButton(UINT off, UINT offPressed, UINT on, UINT onPressed, int w, int h, const char* offLabel,
               const char* onLabel = nullptr) {
    // The labels are copied into strings because the lambdas capture by value: each then owns its
    // text and does not depend on the caller's pointers.
    const std::string a = offLabel;
    const std::string b = onLabel != nullptr ? onLabel : offLabel;
    const UINT ids[4] = {off, offPressed, on, onPressed};
    for (int look = 0; look < 4; ++look)
        if (ids[look] != 0) CResources::AddBitmap(ids[look], [=] { return Button(w, h, look >= 2 ? b : a, look); });
}

// A label picture: its text at most 12 pixels high, smaller where the picture is too narrow
// for it.
QImage Label(int w, int h, const char* text, const QColor& back, const QColor& ink = kInk) {
    QImage image = Blank(w, h, back);
    QPainter p(&image);
    // Heights of 15 and more start at 12 pixels. The loop then steps down until the text fits with
    // a pixel free on either side, but it stops at 6, so a text still too wide at that size is
    // drawn anyway.
    int size = std::min(12, h - 3);
    while (size > 6 && QFontMetrics(Face(size)).horizontalAdvance(QString::fromUtf8(text)) > w - 2) --size;
    Text(p, image.rect(), text, size, ink);
    return image;
}

// An unlit lamp is the lit colour at a quarter of its brightness, since darker(400) divides the
// value by four: (60, 220, 60) becomes about (15, 55, 15).
QImage Led(int w, int h, const QColor& colour, bool lit) {
    QImage image = Blank(w, h, lit ? colour : colour.darker(400));
    QPainter p(&image);
    p.setPen(QColor(10, 10, 10));
    // With a one-pixel pen, drawRect covers one pixel more than the width and height it is given,
    // so w - 1 and h - 1 end exactly on the last column and row. The other outlines here count the
    // same way.
    p.drawRect(0, 0, w - 1, h - 1);
    return image;
}

// --- dynamics

QImage DynBackground() {
    QImage image = Panel(640, 200, QColor(72, 72, 92), kPanelDark);
    QPainter p(&image);
    // The rectangles of "Key" and "EQ" overlap by six pixels, but each text is centred in its own,
    // around x 248 and 282, so the words stay apart.
    Text(p, QRect(228, 8, 40, 14), "Key", 10);
    Text(p, QRect(262, 8, 40, 14), "EQ", 10);
    Text(p, QRect(212, 34, 60, 12), "SC Input", 9);
    Text(p, QRect(370, 8, 60, 14), "Fast Attack", 10);
    Text(p, QRect(520, 8, 60, 14), "Bypass", 10);
    Frame(p, QRect(505, 55, 84, 50), "Channel");
    return image;
}

// A dynamics knob window takes this picture's size: it ends above the view button at (8,137)-(78,152),
// which its window's rectangle would otherwise cover.
QImage KnobPanel() {
    QImage image = Blank(135, 92, kPanelDark);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(96, 100, 126));
    // The frame runs over pixels 1 to 133 across and 1 to 90 down, which leaves one pixel of plain
    // margin on each side. A new image size needs both numbers changed with it.
    p.drawRoundedRect(QRectF(1.5, 1.5, 132, 89), 6, 6);
    return image;
}

QImage Placeholder() {
    QImage image = Blank(50, 83, QColor(40, 40, 54));
    QPainter p(&image);
    p.setPen(QColor(90, 90, 110));
    p.drawRect(0, 0, 49, 82);
    Text(p, image.rect(), "No\nMeter\nData", 9, QColor(120, 120, 140));
    return image;
}

// --- external monitor

QImage ExtMonBackground() {
    QImage image = Panel(640, 240, QColor(48, 52, 66), QColor(24, 26, 34));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    Text(p, QRect(0, 6, 640, 24), "EXTERNAL MONITOR SELECT", 16);
    Text(p, QRect(470, 112, 26, 20), "D EXT", 8);
    p.setBrush(QColor(120, 120, 130));
    p.setPen(QColor(30, 30, 30));
    for (const QPoint at : {QPoint(8, 8), QPoint(624, 8), QPoint(8, 224), QPoint(624, 224)}) p.drawEllipse(at, 5, 5);
    return image;
}

// The face carries no text, so one lit and one unlit picture can serve any source.
QImage SourceButton(bool lit) {
    QImage image = Blank(42, 42, QColor(20, 20, 24));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 42);
    g.setColorAt(0, lit ? QColor(255, 210, 60) : QColor(150, 150, 160));
    g.setColorAt(1, lit ? QColor(230, 150, 20) : QColor(90, 90, 100));
    p.setBrush(g);
    p.setPen(QColor(10, 10, 10));
    p.drawRoundedRect(QRectF(1.5, 1.5, 39, 39), 4, 4);
    return image;
}

// The circle leaves a one-pixel rim in the colour that ends the external monitor background's
// gradient, so the square corners stand out least low on the page.
QImage Dot(bool lit) {
    QImage image = Blank(11, 11, QColor(24, 26, 34));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(lit ? QColor(250, 60, 40) : QColor(70, 30, 30));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(1, 1, 9, 9));
    return image;
}

// --- 2-track mixer

QImage TwoTrackBackground() {
    QImage image = Panel(640, 161, QColor(50, 63, 82), QColor(28, 34, 44));
    QPainter p(&image);
    Text(p, QRect(220, 135, 200, 20), "2-TRACK MIX", 14);
    return image;
}

// --- processing order

QImage OrdBackground() {
    // The fill is flat, not a gradient, so that an opaque marker with the same base colour matches
    // it at any height.
    QImage image = Blank(640, 240, kOrdBack);
    QPainter p(&image);
    Text(p, QRect(0, 6, 640, 22), "PROCESSING ORDER", 16);
    Text(p, QRect(110, 64, 80, 14), "PATH 1", 10);
    Text(p, QRect(110, 122, 80, 14), "PATH 2", 10);
    p.setPen(QColor(110, 110, 140));
    // Each outline covers 43 by 43 pixels and so leaves a one-pixel border round a 41 by 41 item
    // at (200 + 90 * i, row). The path captions are centred on the rows' middles: 51 + 20 = 71 and
    // 109 + 20 = 129.
    for (int row : {51, 109})
        for (int i = 0; i < 4; ++i) p.drawRect(199 + 90 * i, row - 1, 42, 42);
    Frame(p, QRect(556, 180, 82, 52), "Channel");
    return image;
}

// The set state shows in the face, the text colour and the bar at the foot. The name's rectangle
// ends at y 27 and the bar starts at 31, so they do not touch.
QImage OrdItem(const char* name, bool set) {
    QImage image = Blank(41, 41, set ? QColor(70, 170, 90) : QColor(110, 110, 130));
    QPainter p(&image);
    p.setPen(QColor(10, 10, 10));
    p.drawRect(0, 0, 40, 40);
    Text(p, QRect(0, 2, 41, 26), name, 10, set ? QColor(255, 255, 255) : QColor(20, 20, 20));
    p.fillRect(QRect(2, 31, 37, 8), set ? QColor(250, 220, 60) : QColor(60, 60, 70));
    return image;
}

QImage Marker() {
    QImage image = Blank(62, 15, kOrdBack);
    QPainter p(&image);
    p.fillRect(QRect(40, 4, 20, 7), QColor(250, 200, 40));
    Text(p, QRect(0, 0, 40, 15), "drop", 9, QColor(250, 200, 40));
    return image;
}

// --- routing

QImage Cell(const QColor& colour) {
    // Cells are 19 by 15, while the routing pictures space them 20 across and 17 down; the
    // difference is the gap between them. A different size here must be matched in those loops.
    QImage image = Blank(19, 15, colour);
    QPainter p(&image);
    p.setPen(QColor(10, 10, 10));
    p.drawRect(0, 0, 18, 14);
    return image;
}

QImage RoutingBackground() {
    QImage image = Panel(640, 262, QColor(44, 50, 66), QColor(22, 24, 32));
    QPainter p(&image);
    Text(p, QRect(390, 4, 160, 16), "8T RETURNS", 10);
    Text(p, QRect(550, 4, 80, 16), "REVERB", 10);
    Frame(p, QRect(426, 118, 92, 48), "Path");
    // The empty cells of the eight 8T returns (two each) and the four reverb returns (four each).
    const QColor empty(30, 30, 40);
    // The eight columns start at x 390 and the last ends at 548, just before the reverb columns
    // begin at 550.
    for (int c = 0; c < 8; ++c) {
        p.fillRect(QRect(390 + 20 * c, 37, 19, 15), empty);
        p.fillRect(QRect(390 + 20 * c, 54, 19, 15), empty);
    }
    // The first two cells of each return share the rows at 37 and 54; the other two move down one
    // 17-pixel row per return. Return 0 has them at 105 and 122, return 3 at 156 and 173.
    for (int r = 0; r < 4; ++r)
        for (const int y : {37, 54, 54 + 51 + 17 * r, 71 + 51 + 17 * r}) p.fillRect(QRect(550 + 20 * r, y, 19, 15), empty);
    return image;
}

QImage RoutingGrid() {
    // All 64 channel columns with their numbers: the grid shows 16 of them and scrolls its
    // background 160 pixels a block.
    QImage image = Blank(64 * 20, 229, QColor(30, 30, 40));
    QPainter p(&image);
    p.setFont(Face(8, false));
    // A 160-pixel scroll step is eight columns of 20, so columns stay aligned after scrolling. The
    // last row starts at 13 + 17 * 11 = 200 and ends inside the 229-pixel height. Column numbers
    // count from 1.
    for (int column = 0; column < 64; ++column) {
        for (int row = 0; row < 12; ++row) p.fillRect(QRect(20 * column, 13 + 17 * row, 19, 15), QColor(52, 54, 70));
        p.setPen(kInk);
        p.drawText(QRect(20 * column, 0, 19, 12), Qt::AlignCenter, QString::number(column + 1));
    }
    return image;
}

// The legend beside the grid's twelve rows (route flags, then buses 1 to 8), on the rows' pitch.
QImage Legend(std::array<const char*, 4> flags) {
    QImage image = Blank(60, 205, QColor(28, 30, 40));
    QPainter p(&image);
    p.setFont(Face(8, false));
    p.setPen(kInk);
    for (int row = 0; row < 12; ++row) {
        // Rows 0 to 3 take the given flags, where an empty string leaves the row blank; row 4
        // becomes bus 1 and row 11 bus 8.
        const QString text = row < 4 ? QString::fromUtf8(flags[static_cast<std::size_t>(row)]) : QString::number(row - 3);
        // The rows start at y 1 while the grid's cells start at 13, so the two line up when the
        // legend sits 12 pixels below the grid's top.
        p.drawText(QRect(2, 1 + 17 * row, 56, 15), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    return image;
}

// The meters window: popup without caption, every control made in code.
constexpr DialogTemplate kDynMeters{IDD_DYN_METERS, WS_POPUP | DS_SETFONT, 0, 10, 10, 276, 75, "", "MS Shell Dlg",
                                    8, {}};

}  // namespace

// Has to run before a window asks CResources for one of these numbers or for the meters template.
void RegisterModulePictures() {
    CResources::AddDialog(kDynMeters);

    CResources::AddBitmap(IDB_DYN_BACKGROUND, [] { return DynBackground(); });
    CResources::AddBitmap(IDB_DYN_KNOB_PANEL, [] { return KnobPanel(); });
    CResources::AddBitmap(IDB_DYN_TITLE_COMP, [] { return Label(120, 18, "Compressor", kPanelDark); });
    CResources::AddBitmap(IDB_DYN_TITLE_GATE, [] { return Label(120, 18, "Gate/Expander", kPanelDark); });
    CResources::AddBitmap(IDB_DYN_CAPTION_COMP, [] { return Label(330, 15, "Ratio      Threshold      Release", kPanelDark); });
    CResources::AddBitmap(IDB_DYN_CAPTION_GATE, [] { return Label(330, 15, "Range      Threshold      Release", kPanelDark); });
    // The two halves of this button are two views rather than off and on: the on looks carry their
    // own label, so the face names the view.
    AddButton(IDB_DYN_VIEW_COMP, IDB_DYN_VIEW_COMP_PRESSED, IDB_DYN_VIEW_GATE, IDB_DYN_VIEW_GATE_PRESSED, 70, 15,
              "Compressor", "Gate / Exp");
    AddButton(IDB_DYN_METERS, IDB_DYN_METERS_PRESSED, 0, 0, 45, 15, "Meters");
    // The page's meter has a single unlit picture for all its colours, whereas the meters window
    // has a dimmed one for each colour.
    CResources::AddBitmap(IDB_DYN_METER_OFF, [] { return Led(8, 8, QColor(60, 200, 60), false); });
    CResources::AddBitmap(IDB_DYN_METER_GREEN, [] { return Led(8, 8, QColor(60, 220, 60), true); });
    CResources::AddBitmap(IDB_DYN_METER_YELLOW, [] { return Led(8, 8, QColor(240, 220, 40), true); });
    CResources::AddBitmap(IDB_DYN_METER_RED, [] { return Led(8, 8, QColor(240, 40, 30), true); });
    CResources::AddBitmap(IDB_DYN_METER_PLACEHOLDER, [] { return Placeholder(); });
    CResources::AddBitmap(IDB_DYNM_SEPARATOR, [] { return Blank(2, 90, QColor(80, 80, 90)); });
    CResources::AddBitmap(IDB_DYNM_OFF_GREEN, [] { return Led(12, 6, QColor(60, 220, 60), false); });
    CResources::AddBitmap(IDB_DYNM_OFF_YELLOW, [] { return Led(12, 6, QColor(240, 220, 40), false); });
    CResources::AddBitmap(IDB_DYNM_OFF_RED, [] { return Led(12, 6, QColor(240, 40, 30), false); });
    CResources::AddBitmap(IDB_DYNM_GREEN, [] { return Led(12, 6, QColor(60, 220, 60), true); });
    CResources::AddBitmap(IDB_DYNM_YELLOW, [] { return Led(12, 6, QColor(240, 220, 40), true); });
    CResources::AddBitmap(IDB_DYNM_RED, [] { return Led(12, 6, QColor(240, 40, 30), true); });

    CResources::AddBitmap(IDB_EXTMON_BACKGROUND, [] { return ExtMonBackground(); });
    CResources::AddBitmap(IDB_EXTMON_LIT, [] { return SourceButton(true); });
    CResources::AddBitmap(IDB_EXTMON_UNLIT, [] { return SourceButton(false); });
    CResources::AddBitmap(IDB_EXTMON_DOT_LIT, [] { return Dot(true); });
    CResources::AddBitmap(IDB_EXTMON_DOT_UNLIT, [] { return Dot(false); });
    AddButton(IDB_EXTMON_EXIT, IDB_EXTMON_EXIT_PRESSED, IDB_EXTMON_EXIT_ON, IDB_EXTMON_EXIT_ON_PRESSED, 61, 23,
              "Exit");
    // Button knows no disabled look, so the disabled picture borrows the off pressed face and the
    // extra one the on face.
    CResources::AddBitmap(IDB_EXTMON_EXIT_DISABLED, [] { return Button(61, 23, "Exit", 1); });
    CResources::AddBitmap(IDB_EXTMON_EXIT_EXTRA, [] { return Button(61, 23, "Exit", 2); });

    CResources::AddBitmap(IDB_2T_BACKGROUND, [] { return TwoTrackBackground(); });
    // This repeats the top colour of the 2-track background; if one changes, the other must
    // follow, or the captions show as boxes.
    const QColor caption(50, 63, 82);
    CResources::AddBitmap(IDB_2T_GRP1, [=] { return Label(22, 15, "G1", caption); });
    CResources::AddBitmap(IDB_2T_GRP2, [=] { return Label(22, 15, "G2", caption); });
    CResources::AddBitmap(IDB_2T_GRP3, [=] { return Label(22, 15, "G3", caption); });
    CResources::AddBitmap(IDB_2T_GRP4, [=] { return Label(22, 15, "G4", caption); });
    CResources::AddBitmap(IDB_2T_SUR1, [=] { return Label(10, 15, "L", caption); });
    CResources::AddBitmap(IDB_2T_SUR2, [=] { return Label(9, 15, "R", caption); });
    CResources::AddBitmap(IDB_2T_SUR3, [=] { return Label(36, 15, "C/LFE", caption); });
    CResources::AddBitmap(IDB_2T_LEVEL, [=] { return Label(42, 15, "LEVEL", caption); });
    CResources::AddBitmap(IDB_2T_BASIC_BANK, [=] { return Label(42, 15, "BANK", caption); });
    CResources::AddBitmap(IDB_2T_BASIC_FEED, [=] { return Label(48, 15, "8T FEED", caption); });
    CResources::AddBitmap(IDB_2T_BASIC_OSC, [=] { return Label(69, 15, "OSC TO 2T", caption); });
    CResources::AddBitmap(IDB_2T_BASIC_LEVEL, [=] { return Label(52, 15, "OSC LVL", caption); });

    CResources::AddBitmap(IDB_ORD_BACKGROUND, [] { return OrdBackground(); });
    CResources::AddBitmap(IDB_ORD_DYN, [] { return OrdItem("DYN", false); });
    CResources::AddBitmap(IDB_ORD_DYN_SET, [] { return OrdItem("DYN", true); });
    CResources::AddBitmap(IDB_ORD_EQ, [] { return OrdItem("EQ", false); });
    CResources::AddBitmap(IDB_ORD_EQ_SET, [] { return OrdItem("EQ", true); });
    CResources::AddBitmap(IDB_ORD_KIND3, [] { return OrdItem("INS", false); });
    CResources::AddBitmap(IDB_ORD_KIND3_SET, [] { return OrdItem("INS", true); });
    CResources::AddBitmap(IDB_ORD_KIND4, [] { return OrdItem("FLT", false); });
    CResources::AddBitmap(IDB_ORD_KIND4_SET, [] { return OrdItem("FLT", true); });
    // The second EQ item looks exactly like the first; only the picture numbers tell them apart.
    CResources::AddBitmap(IDB_ORD_EQ_SECOND, [] { return OrdItem("EQ", false); });
    CResources::AddBitmap(IDB_ORD_EQ_SECOND_SET, [] { return OrdItem("EQ", true); });
    CResources::AddBitmap(IDB_ORD_MARKER1, [] { return Marker(); });
    CResources::AddBitmap(IDB_ORD_MARKER2, [] { return Marker(); });
    AddButton(IDB_ORD_ALL, IDB_ORD_ALL, IDB_ORD_ALL_ON, IDB_ORD_ALL_ON, 65, 15, "ALL");

    CResources::AddBitmap(IDB_ROUTE_SET, [] { return Cell(QColor(60, 200, 80)); });
    CResources::AddBitmap(IDB_ROUTE_LINK, [] { return Cell(QColor(60, 140, 240)); });
    CResources::AddBitmap(IDB_ROUTE_HIGHLIGHT, [] { return Cell(QColor(250, 210, 40)); });
    CResources::AddBitmap(IDB_ROUTE_DISABLED, [] { return Cell(QColor(20, 20, 24)); });
    CResources::AddBitmap(IDB_ROUTE_BACKGROUND, [] { return RoutingBackground(); });
    CResources::AddBitmap(IDB_ROUTE_GRID, [] { return RoutingGrid(); });
    // The zeros leave out the on looks, as this button and the four below only act when pressed.
    // The two path buttons further down have an on look but no on pressed one.
    AddButton(IDB_ROUTE_CLEAR, IDB_ROUTE_CLEAR_PRESSED, 0, 0, 150, 21, "CLEAR ROUTING");
    AddButton(IDB_ROUTE_SETALL, IDB_ROUTE_SETALL_PRESSED, 0, 0, 70, 21, "SET ALL");
    AddButton(IDB_ROUTE_SETALL_CH, IDB_ROUTE_SETALL_CH_PRESSED, 0, 0, 70, 21, "SET PATH");
    AddButton(IDB_ROUTE_LINKALL, IDB_ROUTE_LINKALL_PRESSED, 0, 0, 70, 21, "LINK ALL");
    AddButton(IDB_ROUTE_LINKALL_CH, IDB_ROUTE_LINKALL_CH_PRESSED, 0, 0, 70, 21, "LINK");
    AddButton(IDB_ROUTE_CH_PATH, IDB_ROUTE_CH_PATH_PRESSED, IDB_ROUTE_CH_PATH_ON, 0, 83, 18, "CHANNEL PATH");
    AddButton(IDB_ROUTE_MON_PATH, IDB_ROUTE_MON_PATH_PRESSED, IDB_ROUTE_MON_PATH_ON, 0, 86, 18, "MONITOR PATH");
    // The labels are filled with the grid's own base colour.
    CResources::AddBitmap(IDB_ROUTE_LABEL_CH, [] { return Label(54, 16, "CHANNEL", QColor(30, 30, 40)); });
    CResources::AddBitmap(IDB_ROUTE_LABEL_MON, [] { return Label(54, 16, "MONITOR", QColor(30, 30, 40)); });
    CResources::AddBitmap(IDB_ROUTE_LEGEND, [] { return Legend({"L", "R", "L/R", "Mono"}); });
    CResources::AddBitmap(IDB_ROUTE_LEGEND_LINK, [] { return Legend({"L", "R", "Link", ""}); });
    CResources::AddBitmap(IDB_ROUTE_LEGEND_CH, [] { return Legend({"L", "R", "", ""}); });
}

}  // namespace korvane::res
