// The application core's pictures: the start-up splash and the timecode strip's buttons,
// plug-in indicator and button bar, in the skin's dark slate with amber and green legends.

#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include "deskscreen/res/BitmapIds.h"
#include "deskscreen/res/PictureDrawing.h"
#include "framework/drawing/Font.h"
#include "framework/drawing/Resources.h"

namespace korvane::res {

namespace {

QFont Face(int pixels, bool bold) { return PictureFace("Tahoma", pixels, bold); }

// The splash: a dark field with the suite's name; console type 1 has a grey accent, the others red.
QImage Splash(const QColor& accent) {
    // A new QImage has undefined pixels; the fillRect below covers them all before anything else
    // is drawn.
    QImage image(640, 480, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The bottom corners lie about 425 pixels from the centre (320 across, 280 down), just past
    // the radius of 420, so the field reaches its darkest colour only there.
    QRadialGradient g(QPointF(320, 200), 420);
    g.setColorAt(0, QColor(46, 52, 56));
    g.setColorAt(1, QColor(6, 7, 8));
    p.fillRect(image.rect(), g);
    p.setPen(QPen(accent, 3));
    // 400 pixels long and centred on x = 320; it runs between the name's box, which ends at y =
    // 240, and the lower line's, which starts at 262.
    p.drawLine(120, 250, 520, 250);
    p.setPen(QColor(235, 238, 240));
    p.setFont(Face(64, true));
    p.drawText(QRect(0, 150, 640, 90), Qt::AlignCenter, "KORVANE");
    p.setPen(QColor(160, 168, 172));
    p.setFont(Face(14, false));
    p.drawText(QRect(0, 262, 640, 24), Qt::AlignCenter, "console software");
    return image;
}

// A timecode-strip button: dark when off, lit when on; pressed faces sink one pixel.
QImage StripButton(const char* legend, bool on, bool pressed, const QColor& lit, bool disabled = false) {
    QImage image(51, 19, QImage::Format_RGB32);
    // Shows only in the corners outside the rounded face, since the format has no transparency.
    image.fill(QColor(30, 34, 36));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 19);
    // Pressing reverses the gradient, dark at the top instead of the bottom.
    g.setColorAt(0, pressed ? QColor(36, 40, 42) : QColor(92, 102, 106));
    g.setColorAt(1, pressed ? QColor(64, 72, 76) : QColor(40, 46, 48));
    p.setBrush(g);
    p.setPen(QColor(12, 14, 15));
    p.drawRoundedRect(QRectF(0.5, 0.5, 50, 18), 3, 3);
    // Disabled wins over on, and lit counts only for a button that is on and enabled.
    p.setPen(disabled ? QColor(80, 86, 88) : on ? lit : QColor(150, 158, 160));
    p.setFont(Face(10, true));
    p.drawText(QRect(pressed ? 1 : 0, pressed ? 1 : 0, 51, 19), Qt::AlignCenter, legend);
    return image;
}

// Takes all four numbers because a button's pictures do not follow one fixed order: LTC has 776,
// 779, 777, 778 here. The closures copy the colour behind lit, but of legend only the pointer, so
// legend must be a literal or other text that outlives them.
void AddButton(UINT off, UINT offPressed, UINT on, UINT onPressed, const char* legend, const QColor& lit) {
    CResources::AddBitmap(off, [=] { return StripButton(legend, false, false, lit); });
    CResources::AddBitmap(offPressed, [=] { return StripButton(legend, false, true, lit); });
    CResources::AddBitmap(on, [=] { return StripButton(legend, true, false, lit); });
    CResources::AddBitmap(onPressed, [=] { return StripButton(legend, true, true, lit); });
}

}  // namespace

void RegisterCorePictures() {
    CResources::AddBitmap(IDB_SPLASH, [] { return Splash(QColor(213, 37, 37)); });
    CResources::AddBitmap(IDB_SPLASH_CONSOLE1, [] { return Splash(QColor(150, 150, 150)); });

    // Locals are enough here: each closure that uses a colour captures it by value.
    const QColor amber(255, 200, 40);
    const QColor green(90, 235, 90);
    AddButton(IDB_TC_LTC, IDB_TC_LTC_PRESSED, IDB_TC_LTC_ON, IDB_TC_LTC_ON_PRESSED, "LTC", amber);
    AddButton(IDB_TC_MTC, IDB_TC_MTC_PRESSED, IDB_TC_MTC_ON, IDB_TC_MTC_ON_PRESSED, "MTC", amber);
    AddButton(IDB_TC_FEET, IDB_TC_FEET_PRESSED, IDB_TC_FEET_ON, IDB_TC_FEET_ON_PRESSED, "FEET", amber);
    // Passes amber only to fill the parameter; a disabled face draws its legend in grey.
    CResources::AddBitmap(IDB_TC_FEET_DISABLED, [=] { return StripButton("FEET", false, false, amber, true); });
    AddButton(IDB_TC_DAW, IDB_TC_DAW_PRESSED, IDB_TC_DAW_ON, IDB_TC_DAW_ON_PRESSED, "DAW", green);
    // The plain DAW and plug-in buttons have no pressed pictures, so they are added singly and not
    // through AddButton.
    CResources::AddBitmap(IDB_TC_DAW_PLAIN, [=] { return StripButton("DAW TC", false, false, green); });
    CResources::AddBitmap(IDB_TC_DAW_PLAIN_ON, [=] { return StripButton("DAW TC", true, false, green); });
    CResources::AddBitmap(IDB_TC_PLUGIN, [=] { return StripButton("PLUG-IN", false, false, green); });
    CResources::AddBitmap(IDB_TC_PLUGIN_ON, [=] { return StripButton("PLUG-IN", true, false, green); });

    CResources::AddBitmap(IDB_TC_PLUGIN_INDICATOR, [] {
        QImage image(28, 16, QImage::Format_RGB32);
        image.fill(QColor(20, 60, 24));
        QPainter p(&image);
        p.setPen(QColor(120, 255, 120));
        p.setFont(Face(9, true));
        p.drawText(image.rect(), Qt::AlignCenter, "PI");
        return image;
    });
    CResources::AddBitmap(IDB_TC_BUTTON_BAR, [] {
        QImage image(318, 19, QImage::Format_RGB32);
        QLinearGradient g(0, 0, 0, 19);
        g.setColorAt(0, QColor(58, 64, 66));
        g.setColorAt(1, QColor(26, 30, 32));
        QPainter p(&image);
        // Covers the whole bar, so the image needs no fill beforehand.
        p.fillRect(image.rect(), g);
        return image;
    });
}

}  // namespace korvane::res
