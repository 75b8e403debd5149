/*
 * Builds the launcher's dialogs, tray menus and icons in code and hands them to the resource
 * store, where dialog and tray code looks them up by id. Dialogs and menus are constant tables,
 * while icons are painted by small functions that are passed on as callbacks.
 * RegisterLauncherResources is the one way in and has to run before a resource is used, so the
 * application and both dialog classes call it themselves.
 */
#include "launcher/app/LauncherResources.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <numbers>

#include "framework/dialogs/DialogTemplate.h"
#include "framework/drawing/Resources.h"
#include "framework/windows/Menu.h"
#include "framework/windows/WinConstants.h"

namespace korvane::launcher_res {

namespace {

constexpr DialogItem kMainItems[] = {
    DEFPUSHBUTTON("OK", IDOK, 141, 119, 50, 14),
};
constexpr DialogTemplate kMain{kMainDialog, DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                               WS_EX_APPWINDOW, 0, 0, 340, 140, "SuiteLauncher", "MS Shell Dlg", 8, kMainItems,
                               kMainWindowClass};

// The edit is read-only because its text comes from AppendDebugText, and multiline because the
// lines added there end in \r\n.
constexpr DialogItem kDebugItems[] = {
    EDITTEXT(kDebugEdit, 4, 4, 200, 62, ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | WS_VSCROLL),
};
constexpr DialogTemplate kDebug{kRemoteKeysDialog, DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0, 208,
                                70, "Remote Keys Controller", "MS Shell Dlg", 8, kDebugItems};

// The nesting is carried by flags in a flat list: MF_POPUP opens a level with the entries that
// follow, and MF_END marks the last entry of a level. The first entry is the whole top level,
// hence both flags at once, and 32776 closes its popup. "Additional Options..." opens an inner
// level that 32793 closes, after which the entries belong to the outer popup again. When an entry
// is added at the end of a level, MF_END has to move to it.
constexpr MENUTEMPLATEITEM kMenu129[] = {
    {MF_POPUP | MF_END, 0, "Velk Korvane"},
    {MF_STRING, 32771, "Full Korvane Reboot"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, 32772, "Console Reboot"},
    {MF_STRING, 32773, "DAW Reboot"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, 32774, "Console Debug Window"},
    {MF_STRING, 32788, "Console Debug Log"},
    {MF_STRING, 32775, "DAW Debug Window"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, 32790, "Reset Fader Touch"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_POPUP, 0, "Additional Options..."},
    {MF_STRING, 32791, "Phase INVERT - Monitor FireWire/MADI Board"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, 32792, "Ch32/W81/W82 - Faders/Mon Level Pots: -INF (Min)"},
    {MF_STRING | MF_END, 32793, "Ch32/W81/W82 - Faders/Mon Level Pots:  +10 (Max)"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, 32789, "Console Diagnostics"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING | MF_GRAYED, 32786, "Zet Velk Engineers ONLY..."},
    {MF_STRING, 32781, "Windows Vista/7 Support (Not Tarn Board)"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, 32777, "Stop All Applications"},
    {MF_STRING | MF_END, 32776, "Exit"},
};

// One level only here: everything after the first entry is in its popup, up to MF_END at 32776. As
// in the other menu, the full reboot stands first, the place ShowTrayMenu marks as the default
// item.
constexpr MENUTEMPLATEITEM kMenu130[] = {
    {MF_POPUP | MF_END, 0, "Velk Korvane"},
    {MF_STRING, 32771, "Full Korvane Reboot"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, 32772, "Console Reboot"},
    {MF_STRING, 32773, "DAW Reboot"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, 32778, "Kill Embedded Shell"},
    {MF_STRING, 32779, "Restart Embedded Shell"},
    {MF_STRING, 32780, "Debug Shell"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, 32774, "Console Debug Window"},
    {MF_STRING, 32775, "DAW Debug Window"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING | MF_GRAYED, 32786, "Remote Keys Controller Settings"},
    {MF_STRING, 32781, "VISTA Support (Not Tarn Board)"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, 32777, "Stop All Applications"},
    {MF_STRING | MF_END, 32776, "Exit"},
};

const QColor kPanel(49, 56, 57);
const QColor kText(181, 199, 214);
const QColor kLamp(250, 170, 40);

// The program's icon: a dark console face with three fader slots, their caps at different
// heights, and an amber lamp.
QImage DrawProgramIcon() {
    QImage image(48, 48, QImage::Format_ARGB32);
    // A QImage created by size has undefined pixels, so without this fill the corners outside the
    // rounded face would show garbage.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kPanel);
    p.drawRoundedRect(QRectF(2, 2, 44, 44), 7, 7);
    // Top edges of the caps. With a height of 6 the lowest ends at 36, inside its slot, which runs
    // from 9 to 39.
    const int caps[] = {30, 16, 24};
    for (int i = 0; i < 3; ++i) {
        // Gives 11, 24 and 37, the left edges of the slots.
        const qreal x = 11 + i * 13;
        p.setBrush(QColor(20, 24, 25));
        p.drawRect(QRectF(x, 9, 3, 30));
        p.setBrush(kText);
        // The cap is 11 wide and starts 4 left of the 3 wide slot, so both share a centre: for x =
        // 11 that is 12.5.
        p.drawRoundedRect(QRectF(x - 4, caps[i], 11, 6), 1.5, 1.5);
    }
    // Painted last because the lamp covers the top of the third slot, which begins at (37, 9).
    p.setBrush(kLamp);
    p.drawEllipse(QPointF(40, 8), 3, 3);
    return image;
}

// Frame n of the heartbeat: twelve dots in a ring, dot n lit and the two before it fading.
QImage DrawFrame(int n) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kPanel);
    p.drawEllipse(QRectF(0, 0, 16, 16));
    for (int k = 0; k < 12; ++k) {
        // Dot 0 is at twelve o'clock because of the quarter turn taken off, and as y grows
        // downwards the dots run clockwise: k = 3 gives angle 0 and the point (13.5, 8).
        const double angle = 2 * std::numbers::pi * k / 12 - std::numbers::pi / 2;
        const QPointF at(8 + 5.5 * std::cos(angle), 8 + 5.5 * std::sin(angle));
        // Steps since dot k was the lit one. The added 12 keeps the remainder from going negative
        // for n from 0 to 11: n = 0 and k = 11 give age 1, so the tail wraps round the ring.
        const int age = (n - k + 12) % 12;
        QColor colour = age == 0 ? kLamp : age == 1 ? kLamp.darker(150) : age == 2 ? kLamp.darker(250) : kText.darker(300);
        p.setBrush(colour);
        p.drawEllipse(at, age == 0 ? 1.8 : 1.2, age == 0 ? 1.8 : 1.2);
    }
    return image;
}

}  // namespace

// The function-local static runs the lambda on the first call and later calls skip it, so each
// user of the resources can call this without adding them twice.
void RegisterLauncherResources() {
    static const bool once = [] {
        CResources::AddDialog(kMain);
        CResources::AddDialog(kDebug);
        CResources::AddMenu(kMenuNewComputer, kMenu129);
        CResources::AddMenu(kMenuEmbeddedHost, kMenu130);
        CResources::AddString(kSocketsFailedString, "Windows sockets initialization failed.");
        CResources::AddIcon(kProgramIcon, [] { return DrawProgramIcon(); });
        for (UINT id = kFirstFrameIcon; id <= kLastFrameIcon; ++id) {
            // Ids 137 to 148 become frames 0 to 11. The callback captures the number by value,
            // since the loop variables are gone when it is called later.
            const int frame = static_cast<int>(id - kFirstFrameIcon);
            CResources::AddIcon(id, [frame] { return DrawFrame(frame); });
        }
        return true;
    }();
    (void)once;
}

}  // namespace korvane::launcher_res
