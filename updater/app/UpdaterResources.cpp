/*
 * Supplies the updater's dialog layouts, icons and animation frames from code, drawn with QPainter
 * in place of image files. RegisterUpdaterResources hands the two dialog templates and a drawing
 * function for each icon and bitmap to CResources, and must run before these are looked up there.
 * Animation frames take another path: AnimationFrames draws them at its first call and keeps them
 * for the life of the program.
 */
#include "updater/app/UpdaterResources.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <map>
#include <numbers>

#include "framework/dialogs/DialogTemplate.h"
#include "framework/drawing/Resources.h"
#include "framework/windows/WinConstants.h"

namespace korvane::updater_res {

namespace {

// The status line and the download picture share the same space: the text covers 34 to 304 across
// and 8 to 18 down, the picture 34 to 234 and 4 to 16. CSuiteUpdaterDlg therefore hides one before
// it uses the other.
constexpr DialogItem kMainItems[] = {
    CONTROL("", kCheckPicture, "Static", SS_BITMAP | WS_CHILD | WS_VISIBLE, 4, 4, 24, 24),
    LTEXT("Checking online for an update... Please wait.", kStatusLine, 34, 8, 270, 10),
    CONTROL("", kDownloadPicture, "Static", SS_BITMAP | WS_CHILD | WS_VISIBLE, 34, 4, 200, 12),
    LTEXT("0.0 MB", kAmountLabel, 34, 22, 80, 10),
    DEFPUSHBUTTON("Cancel", kCancelButton, 255, 22, 50, 14),
    CONTROL("", kProgressBar, "msctls_progress32", WS_CHILD, 120, 24, 120, 8),
    CONTROL("", IDC_STATIC, "Static", SS_BITMAP | WS_CHILD, 290, 2, 16, 16),
};
constexpr DialogTemplate kMain{kMainDialog, DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, 0, 0,
                               312, 42, "Velk Korvane Software Update", "MS Sans Serif", 8, kMainItems};

constexpr DialogItem kListItems[] = {
    LTEXT("Please Read the Release Notes for the Latest Version (see below).\r\nIMPORTANT: Firmware updates to the "
          "console may be required! After installation, from the Korvane software, click System > Update Firmware > "
          "Auto Update Firmware. ",
          IDC_STATIC, 7, 7, 319, 34),
    LTEXT("(Before updating it is recommended that you save/backup a snapshot of the console via the Filing menu.)",
          IDC_STATIC, 7, 43, 319, 18),
    LTEXT("", kNotesMessage, 7, 64, 270, 38),
    CONTROL("", kNotesPicture, "Static", SS_BITMAP | WS_CHILD | WS_VISIBLE, 294, 66, 24, 24),
    EDITTEXT(kNotesEdit, 7, 106, 319, 122, ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL),
    LTEXT("Proceed with the download?", IDC_STATIC, 7, 238, 150, 10),
    PUSHBUTTON("Yes", kYesButton, 220, 236, 50, 14),
    PUSHBUTTON("No", kNoButton, 276, 236, 50, 14),
};
constexpr DialogTemplate kList{kUpdateListDialog, DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION, 0, 0, 0, 333,
                               260, "Velk Korvane Software Update", "MS Shell Dlg", 8, kListItems};

// The same colour as the message box background set in CSuiteUpdaterDlg::Box; change both to keep
// them alike.
const QColor kBlue(66, 120, 162);
const QColor kDark(30, 40, 52);

// The program icon: a blue disc with a white arrow pointing down into a tray.
QImage DrawProgramIcon() {
    QImage image(32, 32, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is cleared first; the corners outside the disc
    // stay transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawEllipse(QRectF(1, 1, 30, 30));
    p.setBrush(Qt::white);
    QPainterPath arrow;
    // The arrow is symmetrical about x = 16, the middle of the 32-pixel image: a shaft from 13 to
    // 19, a head from 8 to 24 and the tip at (16, 23), two pixels above the tray.
    arrow.moveTo(13, 6);
    arrow.lineTo(19, 6);
    arrow.lineTo(19, 15);
    arrow.lineTo(24, 15);
    arrow.lineTo(16, 23);
    arrow.lineTo(8, 15);
    arrow.lineTo(13, 15);
    arrow.closeSubpath();
    p.drawPath(arrow);
    p.drawRect(QRectF(8, 25, 16, 2));
    return image;
}

// A box icon: a disc of its colour with its sign (i, ?, !, tick) in white.
QImage DrawBoxIcon(UINT id) {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor colour = kBlue;
    char sign = 'i';
    // Each branch sets colour and sign together. The plain numbers give further icons the same
    // look as a named one, and an id that matches no branch keeps the blue disc with the i.
    if (id == kProblemIcon || id == 144) colour = QColor(200, 50, 40), sign = '!';
    else if (id == kUpToDateIcon || id == 142) colour = QColor(40, 150, 70), sign = 'v';
    else if (id == kNoUpdateIcon || id == 140) colour = QColor(110, 120, 130), sign = 'i';
    else if (id == kQuestionIcon) colour = kBlue, sign = '?';
    p.setBrush(colour);
    p.drawEllipse(QRectF(1, 1, 30, 30));
    p.setBrush(Qt::white);
    // With a round cap, drawPoint leaves a dot 3.5 pixels wide, which makes the dots of the signs
    // below.
    p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    switch (sign) {
        case '!':
            p.drawLine(QPointF(16, 8), QPointF(16, 18));
            p.drawPoint(QPointF(16, 24));
            break;
        case 'v':
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(QPolygonF({QPointF(9, 16), QPointF(14, 22), QPointF(23, 10)}));
            break;
        case '?': {
            // drawPath fills even an open curve, so with the white brush the hook would become a
            // solid blob.
            p.setBrush(Qt::NoBrush);
            QPainterPath hook;
            hook.moveTo(11, 12);
            hook.cubicTo(11, 5, 22, 5, 21, 12);
            hook.cubicTo(20, 16, 16, 15, 16, 19);
            p.drawPath(hook);
            p.drawPoint(QPointF(16, 25));
            break;
        }
        default:
            p.drawPoint(QPointF(16, 9));
            p.drawLine(QPointF(16, 14), QPointF(16, 24));
    }
    return image;
}

// Frame n of 135: a globe of meridian dots whose lit band turns.
QImage DrawGlobeFrame(int n, int count) {
    QImage image(36, 36, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kBlue, 1.5));
    p.setBrush(kDark);
    p.drawEllipse(QRectF(2, 2, 32, 32));
    p.setPen(Qt::NoPen);
    for (int m = 0; m < 8; ++m) {
        // Spaces eight meridians evenly and turns them by n/count of a circle, so the frame after
        // the last would equal the first and the loop has no jump. With m = 1 and n = 0 the phase
        // is 45 degrees, which puts x at about 27.2 on the front half.
        const double phase = 2 * std::numbers::pi * (m / 8.0 + static_cast<double>(n) / count);
        const double x = 18 + 13 * std::sin(phase);
        const bool front = std::cos(phase) > 0;
        for (int k = -2; k <= 2; ++k) {
            const double y = 18 + 6 * k;
            // Narrows the rows towards the poles: the factor is 1 at k = 0, about 0.92 at k = 1 or
            // -1 and about 0.62 at k = 2 or -2.
            const double squeeze = std::sqrt(std::max(0.0, 1 - (k * k) / 6.5));
            const double dx = 18 + (x - 18) * squeeze;
            p.setBrush(front ? QColor(120, 200, 255) : QColor(60, 90, 120));
            p.drawEllipse(QPointF(dx, y), front ? 1.8 : 1.1, front ? 1.8 : 1.1);
        }
    }
    return image;
}

// Frame n of 146: a bar with stripes moving to the right, as a transfer in progress.
QImage DrawStripeFrame(int n, int count) {
    QImage image(300, 18, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kBlue.darker(130), 1));
    p.setBrush(kDark);
    p.drawRoundedRect(QRectF(0.5, 3.5, 299, 11), 5, 5);
    // The stripes start left of the bar and run past its right end; the clip keeps them inside the
    // frame.
    p.setClipRect(QRect(2, 5, 296, 8));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 200, 255));
    // Stripes repeat every 24 pixels. With 12 frames each step is 2 pixels, and the last shift of
    // 22 is followed by 0, which looks the same as 24. The product comes first because n / count
    // would be 0 in whole numbers.
    const int shift = 24 * n / count;
    for (int x = -24 + shift; x < 300; x += 24) {
        QPainterPath stripe;
        stripe.moveTo(x, 13);
        stripe.lineTo(x + 8, 5);
        stripe.lineTo(x + 16, 5);
        stripe.lineTo(x + 8, 13);
        stripe.closeSubpath();
        p.drawPath(stripe);
    }
    return image;
}

QImage DrawHiddenBitmap() {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(kBlue);
    return image;
}

}  // namespace

// The frames are built once, at the first call, and C++ makes that safe when several threads call
// at the same time. The reference returned stays valid until the program ends. An id other than
// the two animations gets a shared empty list, so callers must be ready for no frames.
const std::vector<QImage>& AnimationFrames(UINT id) {
    static const std::map<UINT, std::vector<QImage>> frames = [] {
        std::map<UINT, std::vector<QImage>> made;
        constexpr int kGlobeFrames = 16;
        constexpr int kStripeFrames = 12;
        for (int n = 0; n < kGlobeFrames; ++n) made[kCheckAnimation].push_back(DrawGlobeFrame(n, kGlobeFrames));
        for (int n = 0; n < kStripeFrames; ++n) made[kDownloadAnimation].push_back(DrawStripeFrame(n, kStripeFrames));
        return made;
    }();
    static const std::vector<QImage> none;
    const auto it = frames.find(id);
    return it == frames.end() ? none : it->second;
}

// The static makes the registration happen at the first call; later calls add nothing twice.
void RegisterUpdaterResources() {
    static const bool once = [] {
        CResources::AddDialog(kMain);
        CResources::AddDialog(kList);
        CResources::AddIcon(kProgramIcon, [] { return DrawProgramIcon(); });
        // The id is captured by value because the function outlives the loop: each icon needs its
        // own number, not a reference to the loop variable.
        for (UINT id = kFirstBoxIcon; id <= kLastBoxIcon; ++id) CResources::AddIcon(id, [id] { return DrawBoxIcon(id); });
        CResources::AddBitmap(kHiddenBitmap, [] { return DrawHiddenBitmap(); });
        return true;
    }();
    (void)once;
}

}  // namespace korvane::updater_res
