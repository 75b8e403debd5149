/*
 * Builds the boot windows from constant dialog templates and paints their picture and icons with
 * QPainter, so no image files are involved. Register hands the templates to CResources directly
 * and the pictures as functions that draw when called. The reboot template refers to its pictures
 * by number, as in "#30053" and "#30059", so those strings and the IDs used at registration have
 * to agree. Where a control's ID comes from a dialog class, the code driving the window finds it
 * by that same constant.
 */
#include "mixengine/boot/BootResources.h"

#include <QPainter>
#include <QPainterPath>

#include "framework/dialogs/DialogTemplate.h"
#include "framework/drawing/Resources.h"
#include "mixengine/boot/BootProgressDialog.h"
#include "mixengine/boot/RebootDialog.h"

namespace korvane {

namespace {

// Works on its own copy and clears just the visible bit at compile time. The control is still
// created with its ID, so it can be shown later.
constexpr DialogItem Hidden(DialogItem item) {
    item.style &= ~WS_VISIBLE;
    return item;
}

// The chooser starts disabled; CConsoleBoot::ChooseSoftware enables it when there is more than one
// entry. Its height of 60 includes the dropped list, which is why 52 + 60 may exceed the window's
// 68 units.
constexpr DialogItem kProgressItems[] = {
    LTEXT("", CBootProgressDialog::kFileNameText, 6, 18, 168, 10),
    CONTROL("", CBootProgressDialog::kOverallBar, PROGRESS_CLASS, WS_BORDER, 6, 42, 168, 7),
    LTEXT("", CBootProgressDialog::kHeadingText, 6, 4, 168, 12),
    CONTROL("", CBootProgressDialog::kFileBar, PROGRESS_CLASS, WS_BORDER, 6, 31, 168, 7),
    COMBOBOX(CBootProgressDialog::kChooser, 52, 52, 122, 60, CBS_DROPDOWNLIST | WS_VSCROLL | WS_DISABLED),
    LTEXT("Software", -1, 6, 54, 44, 10),
};
constexpr DialogTemplate kProgressTemplate{CBootProgressDialog::IDD, DS_SETFONT | WS_POPUP | WS_BORDER, 0, 0, 0, 180,
                                           68, nullptr, "MS Sans Serif", 12, kProgressItems};

// One subsystem row: its icon, its label and its three-line list.
constexpr int kRowTop = 134;
// Rows start at 134, 164, 194, 224 and 254. The last list ends at 254 + 27 = 281, inside the
// template's height of 292, so a sixth row would not fit.
constexpr int kRowStep = 30;
constexpr DWORD kSubsystemList = LBS_NOINTEGRALHEIGHT | LBS_NOSEL;

// The rows are not in icon order: input/output (30055) stands above automation (30054), and the
// console (30057) above the SSP cards (30056). Keep list, label and icon together when moving a
// row.
constexpr DialogItem kRebootItems[] = {
    GROUPBOX("", 40031, 7, 4, 414, 124),
    Hidden(CTEXT("************************ WARNING SSP ERRORS FOUND *******************************", 40027, 12, 114,
                 404, 10)),
    LISTBOX(CConsoleReportLines::kMainList, 200, 60, 214, 50, WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT),
    CTEXT("The console is rebooting...", 40006, 200, 14, 214, 12),
    LISTBOX(CConsoleReportLines::kFileServerList, 130, kRowTop, 236, 27, kSubsystemList),
    LTEXT("File Server (SCS)", 40102, 38, kRowTop + 9, 88, 10),
    CONTROL("#30053", 40002, WC_STATIC, SS_ICON, 12, kRowTop, 21, 20),
    LISTBOX(CConsoleReportLines::kIoList, 130, kRowTop + kRowStep, 236, 27, kSubsystemList),
    LTEXT("Input/Output (IOS)", 40104, 38, kRowTop + kRowStep + 9, 88, 10),
    CONTROL("#30055", 40004, WC_STATIC, SS_ICON, 12, kRowTop + kRowStep, 21, 20),
    LISTBOX(CConsoleReportLines::kAutomationList, 130, kRowTop + 2 * kRowStep, 236, 27, kSubsystemList),
    LTEXT("Automation (ACS)", 40103, 38, kRowTop + 2 * kRowStep + 9, 88, 10),
    CONTROL("#30054", 40003, WC_STATIC, SS_ICON, 12, kRowTop + 2 * kRowStep, 21, 20),
    LISTBOX(CConsoleReportLines::kConsoleList, 130, kRowTop + 3 * kRowStep, 236, 27, kSubsystemList),
    LTEXT("Console (CPS)", 40111, 38, kRowTop + 3 * kRowStep + 9, 88, 10),
    CONTROL("#30057", 40011, WC_STATIC, SS_ICON, 12, kRowTop + 3 * kRowStep, 21, 20),
    LISTBOX(CConsoleReportLines::kSspList, 130, kRowTop + 4 * kRowStep, 236, 27, kSubsystemList),
    LTEXT("SSP cards (SPS)", 40105, 38, kRowTop + 4 * kRowStep + 9, 88, 10),
    CONTROL("#30056", 40005, WC_STATIC, SS_ICON, 12, kRowTop + 4 * kRowStep, 21, 20),
    LTEXT("Please Wait...", 40014, 200, 32, 100, 10),
    CONTROL("", 40013, PROGRESS_CLASS, WS_BORDER, 200, 44, 214, 9),
    CONTROL("#30059", 40030, WC_STATIC, SS_BITMAP, 14, 14, 122, 72),
    Hidden(PUSHBUTTON("E&xit", IDCANCEL, 372, 270, 48, 16)),
};
constexpr DialogTemplate kRebootTemplate{CRebootDialog::IDD, DS_SETFONT | WS_POPUP | WS_BORDER, 0, 0, 0, 428, 292,
                                         nullptr, "MS Sans Serif", 8, kRebootItems};

// The icons' colours and marks: a rounded tile per subsystem.
struct IconLook {
    QColor tile;
    const char* mark;
};
constexpr int kIconLooks = 5;
const IconLook& Look(unsigned index) {
    static const IconLook looks[kIconLooks] = {
        {QColor(40, 110, 200), "FS"},   // file server: a disk
        {QColor(220, 140, 20), "AU"},   // automation
        {QColor(30, 160, 80), "IO"},    // input/output
        {QColor(190, 40, 40), "DSP"},   // SSP cards
        {QColor(110, 70, 170), "CON"},  // console
    };
    // The modulo keeps the lookup inside the table: index 5 wraps round to the file server's look.
    return looks[index % kIconLooks];
}

}  // namespace

QImage CBootResources::DrawPicture() {
    QImage image(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
    // Sixteen colours: the standard palette's navy, black, greys, green, yellow, red, cyan, white.
    image.fill(QColor(0, 0, 128));
    QPainter p(&image);
    // The console seen from above: a meter bridge, then channel strips with their faders.
    p.fillRect(6, 6, 171, 14, QColor(0, 0, 0));
    for (int m = 0; m < 16; ++m) {
        // Gives heights from 2 to 10: meter 1 gets 2 + 7 = 9, meter 5 gets 2 + 35 % 9 = 10. The
        // bars grow upwards from y = 18, so the tallest starts at 8, still on the bridge.
        const int level = 2 + (m * 7) % 9;
        p.fillRect(10 + m * 10, 18 - level, 6, level, m % 5 == 4 ? QColor(255, 255, 0) : QColor(0, 255, 0));
    }
    p.fillRect(6, 24, 171, 59, QColor(128, 128, 128));
    for (int s = 0; s < 16; ++s) {
        const int x = 10 + s * 10;
        p.fillRect(x + 2, 30, 2, 48, QColor(0, 0, 0));
        // The knob's top lies between 40 and 67, so its 5 pixels stay on the slot, which runs from
        // 30 to 78. Strip 3 gives 40 + 39 % 30 = 49.
        p.fillRect(x, 40 + (s * 13) % 30, 6, 5, QColor(255, 255, 255));
        p.fillRect(x + 1, 27, 4, 2, s % 3 == 0 ? QColor(255, 0, 0) : QColor(0, 255, 255));
    }
    return image;
}

QImage CBootResources::DrawIcon(unsigned index) {
    QImage image(kIconSize, kIconSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const IconLook& look = Look(index);
    p.setBrush(look.tile);
    p.setPen(QPen(look.tile.darker(160), 1.5));
    // The inset leaves room for half the pen's width: the outline reaches from 0.75 to 31.25 and
    // is not cut off at the 32-pixel edge.
    p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 6, 6);
    QFont font("Liberation Sans");
    // Three-letter marks such as "DSP" need the smaller size to fit the tile.
    font.setPixelSize(std::string_view(look.mark).size() > 2 ? 10 : 13);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, kIconSize, kIconSize), Qt::AlignCenter, look.mark);
    return image;
}

void CBootResources::Register() {
    CResources::AddDialog(kProgressTemplate);
    CResources::AddDialog(kRebootTemplate);
    CResources::AddBitmap(CRebootDialog::kPictureBitmap, [] { return DrawPicture(); });
    // Each function captures its own copy of i, so it draws the right icon even when called after
    // the loop has ended.
    for (unsigned i = 0; i < kIconCount; ++i)
        CResources::AddIcon(CRebootDialog::kFirstIcon + i, [i] { return DrawIcon(i); });
}

}  // namespace korvane
