/*
 * Describes the HuiLink dialog layout, icon and message string in code and hands them to the
 * framework's resource registry. The layout is a constant table of controls that the template
 * points to. Its control ids are the link to the dialog class, whose action table and handlers
 * match clicks by the same numbers, so changing an id on one side alone would cut a button off
 * from its action.
 */
#include "bridges/huilink/HuiLinkResources.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include "framework/drawing/Resources.h"

namespace korvane {

namespace {

// TBS_VERT does more than turn the slider: a vertical trackbar reports its moves through
// WM_VSCROLL, the message the dialog handles, where a horizontal one would send WM_HSCROLL.
constexpr DWORD kVertBar = TBS_VERT | WS_TABSTOP;

// The test panel: strip keys on the left, modes and transport in the middle, levels and the
// debug screen on the right.
constexpr DialogItem kItems[] = {
    DEFPUSHBUTTON("Exit", IDOK, 463, 330, 56, 16),
    AUTOCHECKBOX("Rescale Screen", 1089, 380, 333, 76, 10),
    GROUPBOX("Strips", IDC_STATIC, 6, 4, 170, 150),
    PUSHBUTTON("mute 1", 1000, 12, 16, 40, 14),
    PUSHBUTTON("mute 2", 1001, 56, 16, 40, 14),
    PUSHBUTTON("click", 1020, 12, 36, 36, 14),
    PUSHBUTTON("click", 1021, 52, 36, 36, 14),
    PUSHBUTTON("click", 1022, 92, 36, 36, 14),
    PUSHBUTTON("click", 1023, 132, 36, 36, 14),
    PUSHBUTTON("<-", 1019, 12, 54, 18, 14),
    PUSHBUTTON("->", 1032, 30, 54, 18, 14),
    PUSHBUTTON("<-", 1029, 52, 54, 18, 14),
    PUSHBUTTON("->", 1033, 70, 54, 18, 14),
    PUSHBUTTON("<-", 1030, 92, 54, 18, 14),
    PUSHBUTTON("->", 1034, 110, 54, 18, 14),
    PUSHBUTTON("<-", 1031, 132, 54, 18, 14),
    PUSHBUTTON("->", 1035, 150, 54, 18, 14),
    PUSHBUTTON("f1down", 1067, 12, 76, 40, 14),
    PUSHBUTTON("f1up", 1068, 56, 76, 40, 14),
    PUSHBUTTON("1 on", 1071, 12, 94, 40, 14),
    PUSHBUTTON("1 off", 1087, 56, 94, 40, 14),
    PUSHBUTTON("5 on", 1072, 100, 94, 34, 14),
    PUSHBUTTON("5 off", 1088, 136, 94, 34, 14),
    PUSHBUTTON("master on", 1069, 12, 112, 56, 14),
    PUSHBUTTON("master off", 1070, 72, 112, 56, 14),
    PUSHBUTTON("MASTERMUTE", 1066, 12, 132, 60, 14, WS_DISABLED),
    GROUPBOX("Modes", IDC_STATIC, 182, 4, 170, 150),
    PUSHBUTTON("eq", 1003, 188, 16, 36, 14),
    PUSHBUTTON("dyn", 1004, 228, 16, 36, 14),
    PUSHBUTTON("daw", 1010, 268, 16, 36, 14),
    PUSHBUTTON("2t", 1011, 308, 16, 36, 14),
    PUSHBUTTON("f1", 1005, 188, 34, 28, 14),
    PUSHBUTTON("f2", 1006, 220, 34, 28, 14),
    PUSHBUTTON("f3", 1007, 252, 34, 28, 14),
    PUSHBUTTON("f4", 1008, 284, 34, 28, 14),
    PUSHBUTTON("f5", 1009, 316, 34, 28, 14),
    PUSHBUTTON("aux", 1012, 188, 52, 36, 14),
    PUSHBUTTON("auto", 1014, 228, 52, 36, 14),
    PUSHBUTTON("pan", 1013, 268, 52, 36, 14),
    PUSHBUTTON("fads", 1015, 308, 52, 36, 14),
    PUSHBUTTON("chan", 1016, 188, 70, 36, 14),
    PUSHBUTTON("banx", 1017, 228, 70, 36, 14),
    PUSHBUTTON("<", 1018, 268, 70, 36, 14),
    PUSHBUTTON(">", 1027, 308, 70, 36, 14),
    PUSHBUTTON("pli", 1028, 188, 88, 36, 14),
    PUSHBUTTON("pli down", 1078, 228, 88, 56, 14),
    PUSHBUTTON("pli up", 1073, 288, 88, 56, 14),
    PUSHBUTTON("override off", 1080, 188, 106, 76, 14),
    PUSHBUTTON("override on", 1079, 268, 106, 76, 14),
    GROUPBOX("Transport", IDC_STATIC, 6, 160, 346, 34),
    PUSHBUTTON("<-", 1061, 12, 174, 36, 14),
    PUSHBUTTON("->", 1060, 52, 174, 36, 14),
    PUSHBUTTON("stop", 1043, 92, 174, 36, 14),
    PUSHBUTTON("play", 1044, 132, 174, 36, 14),
    PUSHBUTTON("rec", 1062, 172, 174, 36, 14),
    GROUPBOX("Levels", IDC_STATIC, 358, 4, 162, 150),
    PUSHBUTTON("+12", 1083, 364, 16, 36, 14),
    PUSHBUTTON("+10", 1084, 364, 34, 36, 14),
    PUSHBUTTON("0", 1085, 364, 52, 36, 14),
    PUSHBUTTON("inf", 1086, 364, 70, 36, 14),
    CONTROL("", 1063, TRACKBAR_CLASS, kVertBar, 420, 16, 20, 130),
    CONTROL("", 1064, TRACKBAR_CLASS, kVertBar, 460, 16, 20, 130),
    GROUPBOX("Debug Screen", IDC_STATIC, 358, 160, 162, 60),
    COMBOBOX(1090, 364, 174, 90, 80, CBS_DROPDOWNLIST | WS_VSCROLL),
    AUTOCHECKBOX("Use", 1091, 460, 176, 40, 10),
    PUSHBUTTON("clear", 1074, 364, 196, 40, 14),
    LTEXT("control - message size - value", IDC_STATIC, 6, 200, 200, 8),
    LISTBOX(1002, 6, 212, 346, 110, WS_VSCROLL),
};

// The size, 527 by 353, is in dialog units, as are the control positions, so both scale with the
// font named here. The controls have to fit inside it: Exit ends at 463 + 56 = 519 across and 330
// + 16 = 346 down.
constexpr DialogTemplate kDialog{102,      DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                                 0,        0,
                                 0,        527,
                                 353,      "KorvaneHUI Handler",
                                 "Microsoft Sans Serif", 8,
                                 kItems};

QImage DrawIcon() {
    QImage image(32, 32, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is cleared first; the corners outside the rounded
    // body stay transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(49, 56, 57));
    painter.setPen(QColor(181, 199, 214));
    // The brush fills the body and this pen outlines it; the same pen then draws the fader tracks.
    painter.drawRoundedRect(1, 1, 30, 30, 5, 5);
    // Three faders of a surface.
    for (int i = 0; i < 3; ++i) {
        // The columns fall at x = 8, 16 and 24, and the caps step down from y = 10 to 15 to 20,
        // which keeps them on the tracks that run from 6 to 26.
        const int x = 8 + i * 8;
        painter.drawLine(x, 6, x, 26);
        painter.fillRect(x - 3, 10 + i * 5, 6, 4, QColor(181, 199, 214));
    }
    return image;
}

}  // namespace

// The template has static storage, so callers may keep its address, as the dialog's constructor
// does when it fills its setup.
const DialogTemplate& HuiLinkDialogTemplate() { return kDialog; }

// Has to run before a HuiLink dialog is created. The dialog's test fixture calls it for each test
// in the same process, so repeated registration must stay possible. The icon is handed over as its
// drawing function, not as a finished image.
void AddHuiLinkResources() {
    CResources::AddDialog(kDialog);
    CResources::AddIcon(128, DrawIcon);
    CResources::AddString(103, "Windows sockets initialization failed.");
}

}  // namespace korvane
