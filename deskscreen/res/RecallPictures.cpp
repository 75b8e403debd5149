// The recall page's pictures: front panels of the console's sections (the channel strip's
// three, each 8-track/reverb section's three, the monitor's two), the fader panel and its cap,
// the knobs the panels and the large display draw out-of-place controls with, the large
// display's two backgrounds, the corner picture and the page's buttons.

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <string>

#include "deskscreen/res/PictureDrawing.h"
#include "deskscreen/res/RecallPictureIds.h"
#include "framework/drawing/Font.h"
#include "framework/drawing/Resources.h"

namespace korvane::res {

namespace {

// The key colour of the knob pictures: their top-left pixel, drawn transparent.
const QColor kKey(0, 128, 128);
// Panel derives its shading from this colour, so one change here shifts the whole face.
const QColor kFace(58, 62, 66);
const QColor kInk(220, 226, 232);

QFont Face(int pixels, bool bold = true) { return PictureFace("Arial", pixels, bold); }

// The picture has no alpha channel, which is why the knobs mark their transparent area with a key
// colour instead.
QImage Blank(int w, int h, const QColor& fill) { return BlankPicture(w, h, fill); }

// A section's front panel: a brushed face, screw heads, and its name along the top.
QImage Panel(int w, int h, const char* name, const QColor& stripe) {
    QImage image = Blank(w, h, kFace);
    QPainter p(&image);
    // The shading runs across the panel, darker at both edges and lighter in the middle. It covers
    // the whole face, so the name stripe and the outline have to be painted after it.
    QLinearGradient g(0, 0, w, 0);
    g.setColorAt(0, kFace.darker(120));
    g.setColorAt(0.5, kFace.lighter(115));
    g.setColorAt(1, kFace.darker(120));
    p.fillRect(image.rect(), g);
    p.fillRect(QRect(0, 0, w, 12), stripe);
    p.setPen(kInk);
    p.setFont(Face(9));
    p.drawText(QRect(0, 0, w, 12), Qt::AlignCenter, name);
    p.setPen(QColor(30, 32, 34));
    p.drawRect(0, 0, w - 1, h - 1);
    // The brush is set only now because drawRect fills with the current brush: set before the
    // outline, it would paint over the face and the name. Only the bottom corners get screw heads,
    // since the stripe takes the top.
    p.setBrush(QColor(120, 124, 128));
    for (const QPoint& at : {QPoint(5, h - 7), QPoint(w - 7, h - 7)}) p.drawEllipse(at, 2, 2);
    return image;
}

// A knob on the key colour: type 0 a small ridged cap, type 8 a centre-detent cap with a mark
// at the top, the others a round cap with a skirt.
QImage KnobPicture(int size, int type) {
    QImage image = Blank(size, size, kKey);
    QPainter p(&image);
    // Antialiasing must stay off. Blended edge pixels would no longer equal the key colour and
    // would show as a coloured fringe round the knob.
    p.setRenderHint(QPainter::Antialiasing, false);
    const QPointF c(size / 2.0, size / 2.0);
    // The radius stops one pixel short of the edge, 14 for a 30-pixel knob and 60 for a 122-pixel
    // one. The corners, and with them the top-left pixel that names the key colour, stay
    // untouched.
    const double r = size / 2.0 - 1;
    const QColor cap = type == 0 ? QColor(150, 40, 40) : (type == 8 ? QColor(40, 90, 150) : QColor(30, 30, 32));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 92, 96));
    p.drawEllipse(c, r, r);
    // The highlight sits a third of the radius up and to the left, as if lit from there; for the
    // large knob its centre is (41, 41) instead of (61, 61).
    QRadialGradient g(c.x() - r / 3, c.y() - r / 3, r * 1.3);
    g.setColorAt(0, cap.lighter(170));
    g.setColorAt(1, cap);
    p.setBrush(g);
    p.drawEllipse(c, r * 0.78, r * 0.78);
    if (type == 8) {
        p.setBrush(QColor(240, 240, 240));
        // The mark stays on the skirt: on the large knob it runs from y 1 to 13, and the cap
        // begins at about 61 - 46.8 = 14.2.
        p.drawRect(QRectF(c.x() - 1, 1, 2, r * 0.2));
    }
    return image;
}

// The knob and fader versions share the backdrop and its border, which lies four pixels in on each
// side. The fader one adds a slot centred on x 100 with its caption directly below.
QImage LargeBackground(bool fader) {
    QImage image = Blank(200, 200, QColor(20, 22, 26));
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, 200);
    g.setColorAt(0, QColor(36, 40, 48));
    g.setColorAt(1, QColor(12, 14, 18));
    p.fillRect(image.rect(), g);
    p.setPen(QColor(70, 76, 86));
    p.drawRect(4, 4, 191, 191);
    if (fader) {
        p.fillRect(QRect(96, 20, 8, 130), QColor(8, 8, 10));
        p.setPen(kInk);
        p.setFont(Face(14));
        p.drawText(QRect(0, 150, 200, 20), Qt::AlignCenter, "FADER");
    }
    return image;
}

QImage FaderPanel() {
    QImage image = Panel(81, 367, "FADER", QColor(40, 44, 48));
    QPainter p(&image);
    // The slot the cap runs in and the scale beside it.
    p.fillRect(QRect(40, 110, 4, 245), QColor(8, 8, 10));
    p.setPen(QColor(180, 186, 190));
    // The step is a whole-number division, 173 / 8 = 21, so the marks fall at 168, 189 and so on
    // to 336. That makes nine, as the next would be 357, past the limit of 341.
    for (int y = 168; y <= 341; y += 173 / 8) p.drawLine(56, y, 62, y);
    return image;
}

QImage FaderCap() {
    QImage image = Blank(20, 32, QColor(200, 200, 204));
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, 32);
    g.setColorAt(0, QColor(230, 232, 236));
    g.setColorAt(1, QColor(120, 124, 130));
    p.fillRect(image.rect(), g);
    p.setPen(QColor(20, 20, 20));
    // The grip line stops at x 1 and 18, just inside the outline drawn next.
    p.drawLine(1, 16, 18, 16);
    p.drawRect(0, 0, 19, 31);
    return image;
}

QImage Corner() {
    QImage image = Blank(34, 20, QColor(0, 0, 0));
    QPainter p(&image);
    p.setPen(QColor(102, 102, 255));
    p.setFont(Face(11));
    p.drawText(image.rect(), Qt::AlignCenter, "RCL");
    return image;
}

// A button face: look 0 off, 1 off pressed, 2 on, 3 on pressed, 4 disabled, 5 the extra state.
QImage Button(int w, int h, const char* label, int look) {
    QImage image = Blank(w, h, QColor(0, 0, 0));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const bool pressed = look == 1 || look == 3;
    // The extra state counts as on but not as pressed, so it is drawn exactly like look 2. The
    // disabled look keeps the off face and only dims its text.
    const bool on = look == 2 || look == 3 || look == 5;
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, on ? QColor(90, 90, 230) : (pressed ? QColor(40, 42, 60) : QColor(92, 96, 120)));
    g.setColorAt(1, on ? QColor(36, 36, 130) : (pressed ? QColor(70, 72, 96) : QColor(40, 42, 56)));
    p.setBrush(g);
    p.setPen(QColor(12, 12, 16));
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 3, 3);
    p.setPen(look == 4 ? QColor(90, 92, 100) : (on ? QColor(255, 230, 100) : kInk));
    p.setFont(Face(10));
    p.drawText(QRect(pressed ? 1 : 0, pressed ? 1 : 0, w, h), Qt::AlignCenter, label);
    return image;
}

// The position in the array is the look, so the order of the numbers matters. A 0 skips that look,
// and the array type rejects a list of more than six. The label is copied into a string that each
// lambda owns.
void AddButtons(const UINT (&ids)[6], int w, int h, const char* label) {
    const std::string text = label;
    for (int look = 0; look < 6; ++look)
        if (ids[look] != 0) CResources::AddBitmap(ids[look], [=] { return Button(w, h, text.c_str(), look); });
}

}  // namespace

// Must run before the recall page asks CResources for its pictures.
void RegisterRecallPictures() {
    const QColor channel(60, 90, 140);
    CResources::AddBitmap(IDB_RECALL_CHAN_TOP, [=] { return Panel(100, 367, "INPUT", channel); });
    CResources::AddBitmap(IDB_RECALL_CHAN_MID, [=] { return Panel(100, 367, "AUX", channel); });
    CResources::AddBitmap(IDB_RECALL_CHAN_BOT, [=] { return Panel(100, 367, "MONITOR", channel); });
    const char* const parts[3] = {"TOP", "MID", "BOT"};
    for (UINT n = 0; n < 4; ++n) {
        for (UINT part = 0; part < 3; ++part) {
            // The name is built anew on each pass, so the lambda has to capture it by value; a
            // reference would dangle once the pass ends. The numbers run without gaps from 903 (n
            // 0, part 0) to 903 + 9 + 2 = 914, just below the monitor panels at 915.
            const std::string name = "REV " + std::to_string(n + 1) + " " + parts[part];
            CResources::AddBitmap(IDB_RECALL_SECTION_FIRST + 3 * n + part,
                                  [=] { return Panel(100, 367, name.c_str(), QColor(120, 70, 40)); });
        }
    }
    CResources::AddBitmap(IDB_RECALL_MON_CUE1, [] { return Panel(100, 363, "CUE MIX 1", QColor(50, 110, 60)); });
    CResources::AddBitmap(IDB_RECALL_MON_CUE2, [] { return Panel(100, 363, "CUE MIX 2", QColor(50, 110, 60)); });
    // Type 7 stands for each type without a look of its own: KnobPicture singles out only 0 and 8.
    CResources::AddBitmap(IDB_RECALL_KNOB, [] { return KnobPicture(30, 7); });
    CResources::AddBitmap(IDB_RECALL_KNOB_BIG, [] { return KnobPicture(122, 7); });
    CResources::AddBitmap(IDB_RECALL_KNOB_TYPE0, [] { return KnobPicture(30, 0); });
    CResources::AddBitmap(IDB_RECALL_KNOB_TYPE0_BIG, [] { return KnobPicture(122, 0); });
    CResources::AddBitmap(IDB_RECALL_KNOB_TYPE8, [] { return KnobPicture(30, 8); });
    CResources::AddBitmap(IDB_RECALL_KNOB_TYPE8_BIG, [] { return KnobPicture(122, 8); });
    CResources::AddBitmap(IDB_RECALL_BIG, [] { return LargeBackground(false); });
    CResources::AddBitmap(IDB_RECALL_BIG_FADER, [] { return LargeBackground(true); });
    CResources::AddBitmap(IDB_RECALL_FADER, [] { return FaderPanel(); });
    CResources::AddBitmap(IDB_RECALL_FADER_CAP, [] { return FaderCap(); });
    CResources::AddBitmap(IDB_RECALL_CORNER, [] { return Corner(); });

    // off, off pressed, on, on pressed, disabled, extra
    AddButtons({IDB_RECALL_SELECT, IDB_RECALL_SELECT_PRESSED, IDB_RECALL_SELECT_ON, IDB_RECALL_SELECT_ON_PRESSED,
                IDB_RECALL_SELECT_DISABLED, IDB_RECALL_SELECT_EXTRA},
               61, 23, "Select");
    AddButtons({IDB_RECALL_STOP, IDB_RECALL_STOP_PRESSED, IDB_RECALL_STOP_ON, IDB_RECALL_STOP_ON_PRESSED,
                IDB_RECALL_STOP_DISABLED, IDB_RECALL_STOP_EXTRA},
               61, 23, "Stop");
    const struct {
        UINT first;
        const char* label;
    } modes[] = {{IDB_RECALL_MODE_CHANNELS, "Chans"},
                 {IDB_RECALL_MODE_SECTIONS, "Revs"},
                 {IDB_RECALL_MODE_LAST, "Mon"},
                 {IDB_RECALL_MODE_ALL, "All"}};
    // The mode pictures are numbered off, pressed, disabled, on, on pressed, while AddButtons
    // expects disabled in fifth place, hence the offsets 0, 1, 3, 4, 2. For 835 this makes 838 the
    // on picture and 837 the disabled one. The final 0 says that there is no extra state.
    for (const auto& mode : modes)
        AddButtons({mode.first, mode.first + 1, mode.first + 3, mode.first + 4, mode.first + 2, 0}, 50, 23,
                   mode.label);
}

}  // namespace korvane::res
