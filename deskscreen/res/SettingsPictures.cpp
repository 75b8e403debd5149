// The console settings page's pictures: the page image (slate panels, light labels and the
// empty boxes of every clickable area), the green highlight of a lit box, the entry label
// strips of the calibration sections, the 8T groups title and cover, and the utility buttons;
// and the settings dialogs' pictures (the board mapping's OK button and restart icon).

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <array>
#include <string>
#include <tuple>
#include <utility>

#include "deskscreen/res/PictureDrawing.h"
#include "deskscreen/res/SettingsPictureIds.h"
#include "framework/drawing/Font.h"
#include "framework/drawing/Resources.h"

namespace korvane::res {

namespace {

// Draws the pictures of the settings page and its dialogs in code and hands them to CResources
// under their ids. RegisterSettingsPictures is the way in: it gives each id a lambda that calls
// one of the drawing functions above it, and each of those returns a fresh QImage of a fixed size.
// Text and Box put labels and empty boxes on a painter that the caller has opened. Positions are
// plain pixel numbers, so a label and its box stay together just as long as the numbers written
// for both agree.
const QColor kBack(36, 42, 46);
const QColor kPanel(48, 56, 60);
const QColor kInk(226, 232, 236);
const QColor kHead(140, 190, 240);
const QColor kBox(120, 132, 138);

QFont Face(int pixels, bool bold = false) { return PictureFace("Tahoma", pixels, bold); }

// The align argument carries the horizontal part; vertical centring is added here. The pen and
// font stay set on the painter afterwards, so code that draws text directly must set its own.
void Text(QPainter& p, const QRect& r, const char* text, int pixels = 9, Qt::Alignment align = Qt::AlignLeft,
          const QColor& ink = kInk, bool bold = false) {
    p.setPen(ink);
    p.setFont(Face(pixels, bold));
    p.drawText(r, static_cast<int>(align | Qt::AlignVCenter), text);
}

// right and bottom are exclusive, so the first 8T cell, 52, 60, 68, 72, is a box 16 wide and 12
// high.
void Box(QPainter& p, int left, int top, int right, int bottom) {
    p.fillRect(QRect(left, top, right - left, bottom - top), QColor(22, 26, 28));
    p.setPen(kBox);
    // A one-pixel pen makes drawRect cover one pixel more than the width and height it is given;
    // the -1 keeps the frame inside the filled area.
    p.drawRect(left, top, right - left - 1, bottom - top - 1);
}

// Draws every box in its unlit state; the lit look is the separate Highlight picture. Moving a box
// here changes the picture alone, so code that places a highlight or tests a click must use the
// same coordinates.
QImage Page() {
    QImage image(640, 356, QImage::Format_RGB32);
    image.fill(kBack);
    QPainter p(&image);
    // The panels leave strips of two or three pixels between them, where the darker background
    // shows as a dividing line: the first ends at x 207 and the next begins at 210.
    for (const QRect& r : {QRect(2, 24, 205, 330), QRect(210, 24, 176, 330), QRect(388, 24, 96, 236),
                           QRect(388, 262, 250, 92), QRect(487, 24, 151, 236)})
        p.fillRect(r, kPanel);

    // "8T To Mon:": a box per cell, the outputs above, the 8T channels beside.
    Text(p, QRect(6, 26, 120, 14), "8T To Mon:", 10, Qt::AlignLeft, kHead, true);
    const char* const outputs[] = {"L", "R", "C", "S", "LS", "RS"};
    for (int c = 0; c < 6; ++c) Text(p, QRect(48 + 25 * c, 44, 24, 13), outputs[c], 9, Qt::AlignHCenter);
    for (int r = 0; r < 8; ++r) {
        Text(p, QRect(10, 59 + 15 * r, 36, 14), ("8T" + std::to_string(r + 1)).c_str());
        // Columns are 25 pixels apart and rows 15. Column 2 of row 3 gives x 102 to 118 and y 105
        // to 117, centred under its 24-pixel output heading at x 98.
        for (int c = 0; c < 6; ++c) Box(p, 48 + 25 * c + 4, 59 + 15 * r + 1, 48 + 25 * c + 20, 59 + 15 * r + 13);
    }
    // Flags 0 to 3, labelled below.
    const char* const flags[] = {"Sub To Down Mix", "5.1 Mono", "LS Solo", "Sub"};
    const int flagX[] = {51, 96, 141, 186};
    for (int i = 0; i < 4; ++i) {
        Box(p, flagX[i], 188, flagX[i] + 16, 203);
        // Centred under its box, as wide as the 45-pixel pitch lets the longest label be.
        Text(p, QRect(flagX[i] + 8 - 30, 203, 60, 11), flags[i], 7, Qt::AlignHCenter);
    }
    // The rows of four sets and their boxes.
    const char* const rows[] = {"Down Mix To:", "Sub Speaker Locks:", "LS/RS Speaker Locks:", "Speaker Trims:"};
    const int rowY[] = {214, 238, 262, 286};
    const char* const sets[] = {"A", "B", "M1", "M2"};
    const int setX[] = {75, 112, 149, 186};
    for (int row = 0; row < 4; ++row) {
        Text(p, QRect(4, rowY[row] - 5, 70, 12), rows[row], 7);
        // The two speaker lock rows start at index 1, so they get no box and no label for set "A";
        // the other two rows have all four.
        for (int s = (row == 1 || row == 2) ? 1 : 0; s < 4; ++s) {
            Box(p, setX[s], rowY[row], setX[s] + 16, rowY[row] + 15);
            // Left of its box: right of the last box the panel has no room for "M2".
            Text(p, QRect(setX[s] - 20, rowY[row], 18, 15), sets[s], 8, Qt::AlignRight);
        }
    }
    const char* const trims[] = {"L", "C", "R", "LS", "S", "RS"};
    const int trimX[] = {58, 111, 164};
    // k % 3 picks the column and k < 3 the line: "S" is k = 4, so it goes to the middle column, x
    // 97, on the lower line, y 326. The rectangle ends one pixel short of trimX.
    for (int k = 0; k < 6; ++k)
        Text(p, QRect(trimX[k % 3] - 14, k < 3 ? 306 : 326, 13, 16), trims[k], 8, Qt::AlignRight);

    // The middle column: solo linking, power-up mode, talkback, monitor level and D-line.
    Text(p, QRect(214, 26, 120, 14), "8T Solo Linking", 10, Qt::AlignLeft, kHead, true);
    Text(p, QRect(214, 40, 110, 12), "Destruct:", 8, Qt::AlignLeft, kHead);
    Text(p, QRect(222, 53, 106, 15), "Channel to 8T", 9, Qt::AlignRight);
    Text(p, QRect(222, 73, 106, 15), "Monitor to 8T", 9, Qt::AlignRight);
    Text(p, QRect(214, 88, 110, 12), "Safe:", 8, Qt::AlignLeft, kHead);
    Text(p, QRect(222, 101, 106, 15), "8T", 9, Qt::AlignRight);
    // These tops repeat those of the three labels above, so a label that moves needs its number
    // changed here too.
    for (const int y : {53, 73, 101}) Box(p, 331, y, 347, y + 15);
    Text(p, QRect(214, 138, 120, 14), "Power Up", 10, Qt::AlignLeft, kHead, true);
    const char* const powerUp[] = {"Default", "As Was", "Last Store", "Custom Store"};
    // The pitch of 20 puts the last box at y 216 to 231, just above the "Talkback" heading at 234.
    // A fifth option would run into it.
    for (int o = 0; o < 4; ++o) {
        Text(p, QRect(222, 156 + 20 * o, 106, 15), powerUp[o], 9, Qt::AlignRight);
        Box(p, 331, 156 + 20 * o, 347, 171 + 20 * o);
    }
    Text(p, QRect(214, 234, 120, 14), "Talkback", 10, Qt::AlignLeft, kHead, true);
    Text(p, QRect(214, 249, 78, 16), "Play Delay (s)", 8, Qt::AlignRight);
    const char* const talkback[] = {"Auto TB", "TB Latch", "TB Output Enable", "Lock Monitor Level", "DLine Enable"};
    // The first row, y 249, is shared with the play delay label, which takes the space left of the
    // box.
    for (int i = 0; i < 5; ++i) {
        const int y = 249 + 20 * i;
        Box(p, 331, y, 347, y + 15);
        // Beside the play delay the first label goes right of its box; the others, too long for
        // the column's edge, stand left of theirs as the power-up ones do.
        if (i == 0)
            Text(p, QRect(349, y, 38, 15), talkback[i], 7);
        else
            Text(p, QRect(222, y, 106, 15), talkback[i], 9, Qt::AlignRight);
    }

    // The utility column: function control, the 8T groups box, calibration.
    Text(p, QRect(392, 120, 90, 14), "Ch FNC Control", 9, Qt::AlignLeft, kHead, true);
    Text(p, QRect(390, 137, 68, 17), "Bravik Mixing", 8, Qt::AlignRight);
    // On two lines: one is wider than the column left of the box.
    p.setPen(kInk);
    p.setFont(Face(7));
    // Drawn directly because Text passes no word-wrap flag and would keep the label on one line.
    p.drawText(QRect(390, 155, 68, 22), Qt::AlignRight | Qt::AlignVCenter | Qt::TextWordWrap, "Q290 Mic Gain Control");
    Text(p, QRect(390, 207, 68, 17), "8T Groups Enable", 7, Qt::AlignRight);
    Text(p, QRect(390, 227, 68, 17), "8T Groups Suspend", 7, Qt::AlignRight);
    // Boxes start three pixels below the listed y and are 13 high, the height of Highlight. The
    // second entry is 157, not its label's 155, because that label is 22 high: both then centre
    // near y 166.
    for (const int y : {137, 157, 207, 227}) Box(p, 461, y + 3, 477, y + 16);
    Text(p, QRect(392, 263, 90, 12), "Calibrate", 9, Qt::AlignLeft, kHead, true);
    const char* const sections[] = {"CH", "MON", "8T", "MIX", "2T", "A/P", "LS", "REV"};
    // Label and boxes share the centre x 399 + 23 * b: the 26-pixel label starts at 386 and the
    // 16-pixel box at 391. Neighbouring label rectangles overlap by three pixels, so long names
    // would touch.
    for (int b = 0; b < 8; ++b) {
        Text(p, QRect(386 + 23 * b, 276, 26, 10), sections[b], 7, Qt::AlignHCenter);
        Box(p, 391 + 23 * b, 287, 407 + 23 * b, 302);
        Box(p, 391 + 23 * b, 325, 407 + 23 * b, 340);
    }
    Text(p, QRect(572, 284, 60, 14), "Value", 8, Qt::AlignHCenter);

    // The right column: console type, oscillator, set-ups.
    Text(p, QRect(490, 26, 140, 14), "Console Type", 10, Qt::AlignLeft, kHead, true);
    Text(p, QRect(490, 45, 106, 17), "Korvane", 9, Qt::AlignRight);
    Text(p, QRect(490, 64, 106, 17), "Korvane Black", 9, Qt::AlignRight);
    Text(p, QRect(490, 86, 106, 16), "First DAW Fader", 8, Qt::AlignRight);
    // Two entries for three labels: "First DAW Fader" gets no box in this picture.
    for (const int y : {45, 64}) Box(p, 600, y + 3, 616, y + 16);
    Text(p, QRect(490, 122, 140, 14), "Oscillator", 10, Qt::AlignLeft, kHead, true);
    Text(p, QRect(490, 140, 106, 15), "Osc. With Slate", 9, Qt::AlignRight);
    Text(p, QRect(490, 160, 106, 15), "Osc. To 2T", 9, Qt::AlignRight);
    Text(p, QRect(490, 198, 140, 14), "Set-Ups", 10, Qt::AlignLeft, kHead, true);
    Text(p, QRect(490, 215, 106, 15), "Set By Store", 9, Qt::AlignRight);
    for (const int y : {140, 160, 215}) Box(p, 600, y, 616, y + 15);
    return image;
}

QImage Highlight() {
    QImage image(16, 13, QImage::Format_RGB32);
    image.fill(QColor(60, 220, 70));
    QPainter p(&image);
    p.setPen(QColor(20, 110, 30));
    // Width and height are one less than the image's 16 x 13, so that the dark frame lies on its
    // outermost pixels.
    p.drawRect(0, 0, 15, 12);
    return image;
}

// Eight labels over the eight entry buttons (centred 23 pixels apart).
QImage EntryLabels(const std::array<std::string, 8>& labels) {
    // The strip is opaque and filled with the panel colour, so drawing another strip in the same
    // place replaces the old labels completely.
    QImage image(179, 10, QImage::Format_RGB32);
    image.fill(kPanel);
    QPainter p(&image);
    // Label e is centred at x 11 + 23 * e, the pitch of the page's calibration boxes. Those centre
    // at 399 + 23 * b, so a strip with its left edge at page x 388 lines up with them. The first
    // and last rectangles overhang the strip a little.
    for (int e = 0; e < 8; ++e)
        Text(p, QRect(23 * e - 2, 0, 26, 10), labels[static_cast<std::size_t>(e)].c_str(), 7, Qt::AlignHCenter);
    return image;
}

QImage Title() {
    QImage image(55, 12, QImage::Format_RGB32);
    image.fill(kPanel);
    QPainter p(&image);
    Text(p, QRect(0, 0, 55, 12), "8T Groups", 9, Qt::AlignHCenter, kHead, true);
    return image;
}

QImage Cover() {
    // A plain patch of panel colour: laid over part of a panel, it makes that part look empty.
    QImage image(92, 21, QImage::Format_RGB32);
    image.fill(kPanel);
    return image;
}

QImage Button(const char* label, bool pressed) {
    QImage image(86, 17, QImage::Format_RGB32);
    image.fill(kPanel);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 17);
    // The raised face runs from light at the top to dark at the bottom; the pressed one is darker
    // at the top than at the bottom, which reads as sunk.
    g.setColorAt(0, pressed ? QColor(40, 80, 125) : QColor(92, 146, 200));
    g.setColorAt(1, pressed ? QColor(70, 120, 170) : QColor(30, 72, 118));
    p.setBrush(g);
    p.setPen(QColor(20, 44, 70));
    // The half-pixel offset centres the one-pixel outline on whole pixels, so it stays sharp under
    // antialiasing and ends exactly at the 86 x 17 edge.
    p.drawRoundedRect(QRectF(0.5, 0.5, 85, 16), 3, 3);
    // The label moves one pixel right and down with the press.
    Text(p, QRect(pressed ? 1 : 0, pressed ? 1 : 0, 86, 17), label, 9, Qt::AlignHCenter, kInk, true);
    return image;
}

enum class Look { Up, Down, Disabled };

// A rounded "OK" face: blue and raised, darker and sunk when down, grey when disabled.
QImage OkButton(Look look) {
    QImage image(61, 23, QImage::Format_RGB32);
    // The format has no alpha, so the corners outside the rounded face keep this colour instead of
    // showing what lies behind.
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
    // Unlike the buttons, the icon needs an alpha channel so that the area around the disc stays
    // see-through.
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(40, 110, 200));
    p.setPen(QPen(Qt::white, 2));
    p.drawEllipse(QRectF(2, 2, 28, 28));
    p.setPen(QPen(Qt::white, 3));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. The
    // arc runs from 100 to 390 degrees, leaving a 70-degree gap at the upper right.
    p.drawArc(QRectF(9, 9, 14, 14), 100 * 16, 290 * 16);
    return image;
}


}  // namespace

void RegisterSettingsPictures() {
    CResources::AddBitmap(IDB_SETTINGS_PAGE, [] { return Page(); });
    CResources::AddBitmap(IDB_SETTINGS_HIGHLIGHT, [] { return Highlight(); });
    for (int page = 0; page < 8; ++page) {
        std::array<std::string, 8> labels;
        // Numbers run on across the pages: page 0 holds 1 to 8 and page 7 holds 57 to 64.
        for (int e = 0; e < 8; ++e) labels[static_cast<std::size_t>(e)] = std::to_string(8 * page + e + 1);
        // Captured by value, as the array ends with this turn of the loop; a reference would
        // dangle if the lambda ran later.
        CResources::AddBitmap(IDB_SETTINGS_CAL_CHANNELS[page], [labels] { return EntryLabels(labels); });
    }
    const std::pair<UINT, std::array<std::string, 8>> strips[] = {
        {IDB_SETTINGS_CAL_8T, {"8T1", "8T2", "8T3", "8T4", "8T5", "8T6", "8T7", "8T8"}},
        {IDB_SETTINGS_CAL_MIX, {"L", "R", "", "", "", "", "", ""}},
        {IDB_SETTINGS_CAL_2T, {"1L", "1R", "2L", "2R", "3L", "3R", "4L", "4R"}},
        {IDB_SETTINGS_CAL_AP, {"MonL", "MonR", "MixL", "MixR", "PFL", "", "", ""}},
        {IDB_SETTINGS_CAL_LS, {"L", "R", "C", "S", "LS", "RS", "", ""}},
        {IDB_SETTINGS_CAL_REV, {"R1", "R2", "R3", "R4", "", "", "", ""}},
    };
    // The init-capture gives the lambda its own copy of the array and also gets round C++17's ban
    // on capturing a structured binding by name.
    for (const auto& [id, labels] : strips) CResources::AddBitmap(id, [labels = labels] { return EntryLabels(labels); });
    CResources::AddBitmap(IDB_SETTINGS_GROUPS_TITLE, [] { return Title(); });
    CResources::AddBitmap(IDB_SETTINGS_COVER, [] { return Cover(); });
    const std::tuple<UINT, UINT, const char*> buttons[] = {
        {IDB_SETTINGS_SERVICES, IDB_SETTINGS_SERVICES_PRESSED, "Services"},
        {IDB_SETTINGS_CONVERTERS, IDB_SETTINGS_CONVERTERS_PRESSED, "FireWire/MADI"},
        {IDB_SETTINGS_TALKBACK, IDB_SETTINGS_TALKBACK_PRESSED, "Ext TB Control"},
        {IDB_SETTINGS_AUTOMATION, IDB_SETTINGS_AUTOMATION_PRESSED, "Automation"},
    };
    for (const auto& [off, pressed, label] : buttons) {
        // Copying the pointer is enough here, because the labels are string literals and last as
        // long as the program.
        CResources::AddBitmap(off, [label = label] { return Button(label, false); });
        CResources::AddBitmap(pressed, [label = label] { return Button(label, true); });
    }
    CResources::AddBitmap(IDB_MAPPING_OK_DOWN, [] { return OkButton(Look::Down); });
    CResources::AddBitmap(IDB_MAPPING_OK_UP, [] { return OkButton(Look::Up); });
    CResources::AddBitmap(IDB_MAPPING_OK_DISABLED, [] { return OkButton(Look::Disabled); });
    CResources::AddIcon(IDI_MAPPING_RESTART, [] { return RestartIcon(); });
}

}  // namespace korvane::res
