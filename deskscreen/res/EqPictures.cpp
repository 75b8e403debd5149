// The EQ pages' pictures: the EQ module page's background, band windows and buttons, the 4-band
// EQ page's background, buttons, LEDs and key hints, and the 4-band page's named knob pictures
// (a scale and five colour families of 102 frames).

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "deskscreen/res/EqKnobPictures.h"
#include "deskscreen/res/EqPictureIds.h"
#include "deskscreen/res/PictureDrawing.h"
#include "framework/drawing/Font.h"
#include "framework/drawing/Resources.h"
#include "platform/system/NoCase.h"

namespace korvane::res {

namespace {

// Registration hands CResources one painter function per picture number, and each painter builds
// its QImage from scratch with gradients, shapes and text. Buttons share one face routine that
// varies by look, lamps share one that varies by colour and lit state, and knob frames are
// computed from a frame number. The knob pictures also enter a map from lower-cased name to
// number, which is the only state kept here. RegisterEqPictures fills that map, so it has to run
// before FindNamedPicture can find a name.
const QColor kPanel(60, 60, 78);
const QColor kPanelDark(36, 36, 48);
const QColor kInk(214, 222, 230);

QFont Face(int pixels, bool bold = true) { return PictureFace("Arial", pixels, bold); }

QImage Blank(int w, int h, const QColor& fill) { return BlankPicture(w, h, fill); }

// A labelled frame drawn on a page background.
void Frame(QPainter& p, const QRect& box, const char* title) {
    // Sets the painter's pen and brush, and with a title its font as well, and restores none of
    // them. Callers that draw text afterwards must choose their own font and pen again.
    p.setPen(QColor(120, 124, 150));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, 5, 5);
    if (title == nullptr) return;
    p.setFont(Face(10));
    p.setPen(kInk);
    // The 14-pixel text box starts 7 pixels above the frame, so the title is centred on the top
    // border line and not inside the box.
    p.drawText(QRect(box.left() + 6, box.top() - 7, box.width() - 12, 14), Qt::AlignLeft | Qt::AlignVCenter, title);
}

QImage ModuleBackground() {
    QImage image = Blank(640, 200, kPanel);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, 200);
    g.setColorAt(0, QColor(72, 72, 92));
    g.setColorAt(1, kPanelDark);
    // The gradient covers the whole image, so the fill given to Blank doesn't show on this page.
    p.fillRect(image.rect(), g);
    p.setFont(Face(16));
    p.setPen(kInk);
    p.drawText(QRect(8, 4, 200, 22), Qt::AlignLeft | Qt::AlignVCenter, "EQ");
    p.setFont(Face(10));
    p.drawText(QRect(520, 8, 60, 14), Qt::AlignCenter, "Bypass");
    Frame(p, QRect(505, 55, 84, 50), "Channel");
    Frame(p, QRect(440, 60, 66, 44), nullptr);
    return image;
}

// A band window's picture: its name and the frequency labels beside its LEDs (given by their
// top-left corners). Each label stands outside its LED, away from the knob the window shows at
// (34,33), 68 x 69: left of the LEDs on the knob's left, right of those on its right, above the
// ones over it, so that neither the knob nor the LED covers it.
QImage Band(const char* name, const std::vector<std::pair<QPoint, const char*>>& labels) {
    constexpr QPointF kKnobCentre(34 + 34, 33 + 34.5);
    constexpr double kLedHalf = 4.5;
    constexpr int kGap = 2;
    QImage image = Blank(135, 101, kPanelDark);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(96, 100, 126));
    p.drawRoundedRect(QRectF(1.5, 1.5, 132, 98), 6, 6);
    p.setFont(Face(10));
    p.setPen(kInk);
    p.drawText(QRect(0, 86, 135, 14), Qt::AlignCenter, name);
    p.setFont(Face(8, false));
    for (const auto& [at, text] : labels) {
        const QPointF led(at.x() + kLedHalf, at.y() + kLedHalf);
        // Vector from the knob's centre to the LED's centre. Dividing its x by its length gives
        // the sine of the LED's angle from the vertical: -1 is due left, 0 directly above or
        // below, 1 due right.
        const QPointF away = led - kKnobCentre;
        const double side = away.x() / std::hypot(away.x(), away.y());
        const int y = static_cast<int>(led.y());
        QRect place;
        Qt::Alignment align = Qt::AlignVCenter;
        // The limit of 0.5 is 30 degrees from the vertical. LOW's "OFF" at (25,58) has its centre
        // at (29.5,62.5), 38.5 left of and 5 above the knob's centre, so side is about -0.99 and
        // the label goes left, right-aligned in a box 23 wide. "60" at (50,25) gives about -0.33
        // and goes above.
        if (side < -0.5) {
            place = QRect(0, y - 6, at.x() - kGap, 12);
            align |= Qt::AlignRight;
        } else if (side > 0.5) {
            // The half size is cut to 4 here, so the text starts 10 pixels right of the LED's left
            // edge; for MID's "7.2" at x 104 that is x 114.
            place = QRect(at.x() + 2 * static_cast<int>(kLedHalf) + kGap, y - 6, 40, 12);
            align |= Qt::AlignLeft;
        } else {
            // Also taken by an LED below the knob within 30 degrees of the vertical, whose label
            // would then lie between LED and knob. None of the band tables has such an LED.
            place = QRect(static_cast<int>(led.x()) - 20, at.y() - 11, 40, 11);
            // Assigned, not or-ed, because the vertical centring set above must give way to bottom
            // alignment, which rests the text just over the LED.
            align = Qt::AlignHCenter | Qt::AlignBottom;
        }
        p.drawText(place, align, text);
    }
    return image;
}

// A button face: look 0 off, 1 off pressed, 2 on, 3 on pressed.
QImage Button(int w, int h, const char* label, int look) {
    QImage image = Blank(w, h, kPanelDark);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const bool pressed = look == 1 || look == 3;
    const bool on = look >= 2;
    QLinearGradient g(0, 0, 0, h);
    // The on colours win over pressed, so looks 2 and 3 share one face and differ only in the
    // legend's one-pixel shift.
    g.setColorAt(0, on ? QColor(70, 140, 90) : (pressed ? QColor(44, 46, 60) : QColor(104, 106, 132)));
    g.setColorAt(1, on ? QColor(24, 80, 40) : (pressed ? QColor(74, 76, 98) : QColor(48, 50, 66)));
    p.setBrush(g);
    p.setPen(QColor(16, 16, 22));
    // The half-pixel inset puts the one-pixel outline on pixel centres, which keeps its straight
    // edges sharp under antialiasing and inside the image.
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 3, 3);
    p.setPen(on ? QColor(255, 226, 90) : kInk);
    // The legend grows with the button up to 12 pixels: height 15 gives 7, 25 gives 11, and 32
    // would give 13 but is held at 12.
    p.setFont(Face(std::min(12, h * 2 / 5 + 1)));
    p.drawText(QRect(pressed ? 1 : 0, pressed ? 1 : 0, w, h), Qt::AlignCenter, label);
    return image;
}

// A number of 0 means the button has no picture for that look, and nothing is registered for it.
void AddButton(UINT off, UINT offPressed, UINT on, UINT onPressed, int w, int h, const char* label) {
    // The painter captures this copy by value, so it doesn't depend on the caller's pointer
    // staying valid.
    const std::string text = label;
    // The position in this array is the look number Button receives, so the order must stay off,
    // off pressed, on, on pressed.
    const UINT ids[4] = {off, offPressed, on, onPressed};
    for (int look = 0; look < 4; ++look)
        if (ids[look] != 0) CResources::AddBitmap(ids[look], [=] { return Button(w, h, text.c_str(), look); });
}

QImage FourBandBackground() {
    QImage image = Blank(640, 348, kPanel);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, 348);
    g.setColorAt(0, QColor(31, 50, 62));
    g.setColorAt(1, QColor(14, 24, 30));
    p.fillRect(image.rect(), g);
    p.setFont(Face(16));
    p.setPen(kInk);
    p.drawText(QRect(70, 0, 300, 20), Qt::AlignLeft | Qt::AlignVCenter, "4-Band EQ");
    const char* const bands[4] = {"LO", "MID1", "MID2", "HI"};
    for (int i = 0; i < 4; ++i) {
        // Four columns 90 wide with 20 between them, at x 80, 190, 300 and 410.
        const int x = 80 + 110 * i;
        Frame(p, QRect(x, 145, 90, 155), bands[i]);
        // Set again on each pass because Frame leaves its own title font in the painter.
        p.setFont(Face(9));
        p.setPen(kInk);
        p.drawText(QRect(x, 224, 90, 12), Qt::AlignCenter, "GAIN");
        p.drawText(QRect(x, 262, 90, 12), Qt::AlignCenter, "FREQ");
    }
    Frame(p, QRect(526, 155, 78, 72), "Channel");
    p.setFont(Face(9));
    p.setPen(kInk);
    p.drawText(QRect(140, 104, 60, 12), Qt::AlignCenter, "HP");
    p.drawText(QRect(70, 104, 60, 12), Qt::AlignLeft, "Lo Peak");
    p.drawText(QRect(426, 104, 60, 12), Qt::AlignLeft, "Hi Peak");
    p.drawText(QRect(540, 116, 60, 12), Qt::AlignLeft, "Bypass");
    return image;
}

QImage Lamp(int w, int h, const QColor& colour, bool lit) {
    // The fill stays visible in the corners outside the ellipse. It is the top colour of the
    // 4-band background's gradient.
    QImage image = Blank(w, h, QColor(31, 50, 62));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(w / 2.0, h / 2.0, std::min(w, h) / 2.0);
    // QColor's factors are percentages: lighter(150) is one and a half times as bright, while
    // darker(300) and darker(500) leave a third and a fifth. An unlit lamp therefore keeps its
    // hue.
    g.setColorAt(0, lit ? colour.lighter(150) : colour.darker(300));
    g.setColorAt(1, lit ? colour : colour.darker(500));
    p.setBrush(g);
    p.setPen(QColor(10, 10, 10));
    p.drawEllipse(QRectF(1, 1, w - 2, h - 2));
    return image;
}

QImage Hint(int w, int h, const char* text) {
    QImage image = Blank(w, h, QColor(31, 50, 62));
    QPainter p(&image);
    p.setPen(QColor(255, 210, 60));
    p.setFont(Face(10));
    p.drawText(image.rect(), Qt::AlignCenter, text);
    return image;
}

// --- the 4-band page's knobs -----------------------------------------------------------------

constexpr UINT kNamedFirst = 50000;  // numbers of the named pictures (never asked for by number)
// Both the registration loop and the pointer's angle step use this count, so changing it alters
// how many names exist and where each frame points.
constexpr int kKnobFrames = 102;
// The index of a colour here is the number CapColour switches on, so the two must keep the same
// order.
const char* const kColours[5] = {"black", "blue_1", "blue_2", "blue_3", "blue_4"};

// Built on first use, which makes it independent of the order in which static objects are
// constructed. Keys are lower case; AddNamed does the writing.
std::map<std::string, UINT>& NamedPictures() {
    static std::map<std::string, UINT> names;
    return names;
}

// The scale: ticks round the knob from 210 degrees (the lowest value) to 150 (the highest).
QImage KnobScale() {
    QImage image = Blank(73, 72, QColor(31, 50, 62));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(36.5, 36.5);
    p.setPen(QPen(QColor(200, 210, 220), 1.5));
    for (int i = 0; i <= 10; ++i) {
        // Angles run clockwise from straight up, 30 degrees a tick: i 0 is -150 (the same as 210),
        // i 5 is 0 and i 10 is 150.
        const double a = (-150.0 + 30.0 * i) * M_PI / 180.0;
        // With zero at the top, x takes the sine and y subtracts the cosine, since y grows
        // downwards in an image.
        p.drawLine(QPointF(c.x() + 31 * std::sin(a), c.y() - 31 * std::cos(a)),
                   QPointF(c.x() + 35 * std::sin(a), c.y() - 35 * std::cos(a)));
    }
    return image;
}

QColor CapColour(int colour) {
    switch (colour) {
        case 0: return QColor(34, 34, 38);
        case 1: return QColor(60, 110, 200);
        case 2: return QColor(40, 90, 170);
        case 3: return QColor(30, 70, 140);
        // Serves blue_4, and would also catch a number outside the colour table.
        default: return QColor(20, 50, 110);
    }
}

// Frame n (1-102) of a colour: the pointer from 210 degrees (frame 1) round to 150 (frame 102),
// straight up at frame 51.
QImage KnobFrame(int colour, int n) {
    QImage image = Blank(59, 62, QColor(31, 50, 62));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(29.5, 31.0);
    // The gradient's centre lies up and to the left of the cap's, which places the highlight
    // there.
    QRadialGradient g(c.x() - 8, c.y() - 8, 34);
    const QColor cap = CapColour(colour);
    g.setColorAt(0, cap.lighter(180));
    g.setColorAt(1, cap);
    p.setBrush(g);
    p.setPen(QPen(QColor(8, 8, 10), 1));
    p.drawEllipse(c, 26, 26);
    // The 102 frames make 101 steps of about 2.97 degrees. Frame 1 gives -150, frame 102 gives
    // 150, and frame 51 about -1.5, as near upright as the steps come. The 300.0 keeps the
    // division in floating point.
    const double degrees = -150.0 + 300.0 * (n - 1) / (kKnobFrames - 1);
    const double a = degrees * M_PI / 180.0;
    p.setPen(QPen(QColor(250, 250, 250), 3, Qt::SolidLine, Qt::RoundCap));
    // The pointer runs from radius 8 to 23, inside the cap's radius of 26.
    p.drawLine(QPointF(c.x() + 8 * std::sin(a), c.y() - 8 * std::cos(a)),
               QPointF(c.x() + 23 * std::sin(a), c.y() - 23 * std::cos(a)));
    return image;
}

void AddNamed(std::string name, UINT id, CResources::Painter draw) {
    // Lower-casing here and in FindNamedPicture is what makes names match in any case. A name
    // added twice keeps the later number.
    NamedPictures()[platform::lowerAscii(name)] = id;
    CResources::AddBitmap(id, std::move(draw));
}

}  // namespace

UINT FindNamedPicture(std::string_view name) {
    const auto& names = NamedPictures();
    const auto found = names.find(platform::lowerAscii(name));
    // 0 can stand for "not found" because the named pictures are numbered from kNamedFirst
    // upwards.
    return found == names.end() ? 0 : found->second;
}

// The frame isn't range-checked: 0 or 103 yields a well-formed name that FindNamedPicture answers
// with 0. Colour "blue_1" and frame 51 give "IDB_knob_blue_1_k77_51".
std::string KnobPictureName(std::string_view colour, int frame) {
    return fmt::format("IDB_knob_{}_k77_{}", colour, frame);
}

void RegisterEqPictures() {
    CResources::AddBitmap(IDB_EQ_MODULE_BACKGROUND, [] { return ModuleBackground(); });
    CResources::AddBitmap(IDB_EQ_BAND_LOW, [] {
        return Band("LOW", {{{25, 58}, "OFF"}, {{33, 38}, "35"}, {{50, 25}, "60"}, {{74, 23}, "110"}, {{94, 33}, "220"}});
    });
    CResources::AddBitmap(IDB_EQ_BAND_MID, [] {
        return Band("MID", {{{34, 88}, "OFF"},
                            {{25, 64}, ".35"},
                            {{31, 41}, ".7"},
                            {{52, 25}, "1.6"},
                            {{82, 25}, "3.2"},
                            {{100, 43}, "4.8"},
                            {{104, 68}, "7.2"}});
    });
    CResources::AddBitmap(IDB_EQ_BAND_HIGH, [] {
        return Band("HIGH", {{{25, 60}, "OFF"}, {{33, 38}, "16k"}, {{51, 26}, "12k"}, {{77, 25}, "10k"}});
    });
    AddButton(IDB_EQ_BYPASS, IDB_EQ_BYPASS_PRESSED, IDB_EQ_BYPASS_ON, 0, 83, 32, "Bypass [F1]");
    AddButton(IDB_EQ_COPY, IDB_EQ_COPY_PRESSED, 0, 0, 67, 32, "Copy [F2]");
    AddButton(IDB_EQ_PASTE, IDB_EQ_PASTE_PRESSED, 0, 0, 68, 32, "Paste [F3]");
    AddButton(IDB_EQ_SETUP_LINKS, IDB_EQ_SETUP_LINKS_PRESSED, 0, 0, 102, 32, "Setup Links [F4]");
    AddButton(IDB_EQ_SHOW_LINKS, IDB_EQ_SHOW_LINKS_PRESSED, 0, 0, 118, 32, "Show All Links [F5]");
    AddButton(IDB_EQ_CLEAR_LINKS, IDB_EQ_CLEAR_LINKS_PRESSED, 0, 0, 88, 32, "Clear All Links");
    AddButton(IDB_EQ_LINKED, IDB_EQ_LINKED_PRESSED, 0, 0, 101, 32, "Linked Channels");
    AddButton(IDB_EQ_ORD, IDB_EQ_ORD_PRESSED, 0, 0, 37, 15, "ORD");
    AddButton(IDB_EQ_X5, IDB_EQ_X5_PRESSED, IDB_EQ_X5_ON, IDB_EQ_X5_ON_PRESSED, 37, 15, "x5");

    CResources::AddBitmap(IDB_EQ4_BACKGROUND, [] { return FourBandBackground(); });
    AddButton(IDB_EQ4_BYPASS, IDB_EQ4_BYPASS_PRESSED, IDB_EQ4_BYPASS_ON, IDB_EQ4_BYPASS_ON_PRESSED, 100, 25,
              "Bypass [F1]");
    AddButton(IDB_EQ4_COPY, IDB_EQ4_COPY_PRESSED, 0, 0, 100, 25, "Copy [F2]");
    AddButton(IDB_EQ4_PASTE, IDB_EQ4_PASTE_PRESSED, 0, 0, 100, 25, "Paste [F3]");
    AddButton(IDB_EQ4_SETUP_LINKS, IDB_EQ4_SETUP_LINKS_PRESSED, IDB_EQ4_SETUP_LINKS_ON, 0, 100, 25,
              "Setup Links [F4]");
    AddButton(IDB_EQ4_SHOW_LINKS, IDB_EQ4_SHOW_LINKS_PRESSED, 0, 0, 100, 25, "Show Links [F5]");
    AddButton(IDB_EQ4_CLEAR_LINKS, IDB_EQ4_CLEAR_LINKS_PRESSED, 0, 0, 100, 25, "Clear All Links");
    AddButton(IDB_EQ4_LINKED, IDB_EQ4_LINKED_PRESSED, IDB_EQ4_LINKED_ON, 0, 100, 25, "Linked Channels");
    AddButton(IDB_EQ4_DEFAULT, IDB_EQ4_DEFAULT_PRESSED, 0, 0, 100, 25, "EQ Default");
    AddButton(IDB_EQ4_ORD, IDB_EQ4_ORD_PRESSED, 0, 0, 40, 25, "ORD");
    AddButton(IDB_EQ4_X5, IDB_EQ4_X5_PRESSED, IDB_EQ4_X5_ON, IDB_EQ4_X5_ON_PRESSED, 40, 25, "x5");
    CResources::AddBitmap(IDB_EQ4_HINT_LO_PEAK, [] { return Hint(60, 14, "Lo Peak [F1]"); });
    CResources::AddBitmap(IDB_EQ4_HINT_HP, [] { return Hint(50, 14, "HP [F2]"); });
    CResources::AddBitmap(IDB_EQ4_HINT_HI_PEAK, [] { return Hint(60, 14, "Hi Peak [F4]"); });
    CResources::AddBitmap(IDB_EQ4_BYPASS_DOT, [] { return Lamp(12, 12, QColor(250, 200, 30), true); });
    CResources::AddBitmap(IDB_EQ4_HP_DARK, [] { return Lamp(12, 12, QColor(235, 45, 40), false); });
    CResources::AddBitmap(IDB_EQ4_HP_LIT, [] { return Lamp(12, 12, QColor(235, 45, 40), true); });
    // For the two peak switches the dark lamp is the peak picture and the lit one the shelf
    // picture.
    CResources::AddBitmap(IDB_EQ4_LO_PEAK, [] { return Lamp(12, 12, QColor(60, 220, 70), false); });
    CResources::AddBitmap(IDB_EQ4_LO_SHELF, [] { return Lamp(12, 12, QColor(60, 220, 70), true); });
    CResources::AddBitmap(IDB_EQ4_HI_PEAK, [] { return Lamp(12, 12, QColor(60, 220, 70), false); });
    CResources::AddBitmap(IDB_EQ4_HI_SHELF, [] { return Lamp(12, 12, QColor(60, 220, 70), true); });

    // The scale takes 50000 and the frames follow colour by colour, so frame n of colour c gets
    // 50000 + 102 * c + n: blue_1 frame 51 is 50153, and the last is 50510. Other picture numbers
    // must stay out of that range.
    UINT id = kNamedFirst;
    AddNamed(kKnobScaleName, id++, [] { return KnobScale(); });
    for (int colour = 0; colour < 5; ++colour)
        for (int n = 1; n <= kKnobFrames; ++n)
            AddNamed(KnobPictureName(kColours[colour], n), id++, [=] { return KnobFrame(colour, n); });
}

}  // namespace korvane::res
