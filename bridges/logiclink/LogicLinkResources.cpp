/*
 * Holds the engineering panel as a table of controls and draws the program icon in code. Both
 * programs' templates are built on the same kItems, so a control added there appears in both, and
 * the ids in it are the ones the dialog code matches in its action table and its id constants. An
 * id without a handler there, such as "dyn" (1004), is shown but queues nothing.
 * AddLogicLinkResources registers one template together with the icon and a string, and has to run
 * before the dialog is created.
 */
#include "bridges/logiclink/LogicLinkResources.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include "framework/drawing/Resources.h"

namespace korvane {

namespace {

// Shared by the two fader sliders. A vertical trackbar has its lowest position at the top, which
// is why SliderBytes gives position 0 the highest level.
constexpr DWORD kVertBar = TBS_VERT | WS_TABSTOP;

// The engineering panel: strip keys, modes, transport, faders and the (unused) mirror fields.
constexpr DialogItem kItems[] = {
    DEFPUSHBUTTON("Exit", IDOK, 630, 374, 56, 16),
    GROUPBOX("Static", 1042, 6, 4, 200, 176),
    PUSHBUTTON("mute 1", 1000, 12, 16, 40, 14),
    PUSHBUTTON("mute 2", 1001, 56, 16, 40, 14),
    PUSHBUTTON("click", 1020, 12, 36, 44, 14),
    PUSHBUTTON("click", 1021, 60, 36, 44, 14),
    PUSHBUTTON("click", 1022, 108, 36, 44, 14),
    PUSHBUTTON("click", 1023, 156, 36, 44, 14),
    PUSHBUTTON("<-", 1019, 12, 54, 22, 14),
    PUSHBUTTON("->", 1032, 34, 54, 22, 14),
    PUSHBUTTON("<-", 1029, 60, 54, 22, 14),
    PUSHBUTTON("->", 1033, 82, 54, 22, 14),
    PUSHBUTTON("<-", 1030, 108, 54, 22, 14),
    PUSHBUTTON("->", 1034, 130, 54, 22, 14),
    PUSHBUTTON("<-", 1031, 156, 54, 22, 14),
    PUSHBUTTON("->", 1035, 178, 54, 22, 14),
    PUSHBUTTON("f1down", 1067, 12, 76, 44, 14),
    PUSHBUTTON("f1up", 1068, 60, 76, 44, 14),
    PUSHBUTTON("1 on", 1071, 108, 76, 44, 14),
    PUSHBUTTON("5 on", 1072, 156, 76, 44, 14),
    PUSHBUTTON("master on", 1069, 12, 94, 60, 14),
    PUSHBUTTON("master off", 1070, 76, 94, 60, 14),
    PUSHBUTTON("MASTERMUTE", 1066, 140, 94, 60, 14, WS_DISABLED),
    PUSHBUTTON("Button14", 1087, 12, 114, 44, 14),
    PUSHBUTTON("Button14", 1088, 60, 114, 44, 14),
    PUSHBUTTON("Button14", 1089, 108, 114, 44, 14),
    PUSHBUTTON("Button14", 1090, 156, 114, 44, 14),
    PUSHBUTTON("Button14", 1091, 12, 132, 44, 14),
    PUSHBUTTON("Button14", 1092, 60, 132, 44, 14),
    PUSHBUTTON("Button14", 1093, 108, 132, 44, 14),
    PUSHBUTTON("Button14", 1094, 156, 132, 44, 14),
    GROUPBOX("Modes", IDC_STATIC, 212, 4, 200, 176),
    PUSHBUTTON("eq", 1003, 218, 16, 44, 14),
    PUSHBUTTON("dyn", 1004, 266, 16, 44, 14),
    PUSHBUTTON("daw", 1010, 314, 16, 44, 14),
    PUSHBUTTON("2t", 1011, 362, 16, 44, 14),
    PUSHBUTTON("f1", 1005, 218, 34, 34, 14),
    PUSHBUTTON("f2", 1006, 256, 34, 34, 14),
    PUSHBUTTON("f3", 1007, 294, 34, 34, 14),
    PUSHBUTTON("f4", 1008, 332, 34, 34, 14),
    PUSHBUTTON("f5", 1009, 370, 34, 34, 14),
    PUSHBUTTON("aux", 1012, 218, 52, 44, 14),
    PUSHBUTTON("auto", 1014, 266, 52, 44, 14),
    PUSHBUTTON("pan", 1013, 314, 52, 44, 14),
    PUSHBUTTON("fads", 1015, 362, 52, 44, 14),
    PUSHBUTTON("chan", 1016, 218, 70, 44, 14),
    PUSHBUTTON("banx", 1017, 266, 70, 44, 14),
    PUSHBUTTON("<", 1018, 314, 70, 44, 14),
    PUSHBUTTON(">", 1027, 362, 70, 44, 14),
    PUSHBUTTON("pli", 1028, 218, 88, 44, 14),
    PUSHBUTTON("pli down", 1078, 266, 88, 64, 14),
    PUSHBUTTON("pli up", 1073, 334, 88, 64, 14),
    PUSHBUTTON("Aux Down", 1081, 218, 106, 64, 14),
    PUSHBUTTON("aux up", 1082, 286, 106, 64, 14),
    PUSHBUTTON("daw up", 1083, 218, 124, 44, 14, WS_DISABLED),
    PUSHBUTTON("daw down", 1084, 266, 124, 44, 14),
    PUSHBUTTON("daw up", 1085, 314, 124, 44, 14),
    PUSHBUTTON("aux up", 1075, 218, 142, 44, 14),
    PUSHBUTTON("daw down", 1077, 266, 142, 44, 14, WS_DISABLED),
    AUTOCHECKBOX("Use Dialog", 1100, 314, 144, 60, 10),
    GROUPBOX("Transport", IDC_STATIC, 6, 186, 406, 34),
    PUSHBUTTON("<-", 1061, 12, 200, 44, 14),
    PUSHBUTTON("->", 1060, 60, 200, 44, 14),
    PUSHBUTTON("stop", 1043, 108, 200, 44, 14),
    PUSHBUTTON("play", 1044, 156, 200, 44, 14),
    PUSHBUTTON("rec", 1062, 204, 200, 44, 14),
    GROUPBOX("fader rouch", IDC_STATIC, 418, 4, 120, 216),
    CONTROL("", 1063, TRACKBAR_CLASS, kVertBar, 430, 16, 20, 150),
    CONTROL("", 1064, TRACKBAR_CLASS, kVertBar, 470, 16, 20, 150),
    EDITTEXT(1096, 430, 172, 40, 12, ES_NUMBER),
    PUSHBUTTON("set fader", 1097, 474, 172, 50, 14),
    RADIOBUTTON("+/-", 1098, 430, 190, 30, 10),
    LTEXT("-", 1099, 464, 190, 20, 8),
    PUSHBUTTON("clear", 1074, 544, 16, 40, 14),
    LTEXT("control - message size - value", IDC_STATIC, 6, 226, 200, 8),
    LISTBOX(1002, 6, 238, 406, 130, WS_VSCROLL),
    EDITTEXT(1079, 418, 238, 270, 12, ES_READONLY),
    EDITTEXT(1080, 418, 254, 270, 12, ES_READONLY),
    EDITTEXT(1086, 418, 270, 40, 12, ES_READONLY),
    EDITTEXT(1095, 418, 286, 270, 80, ES_READONLY | ES_MULTILINE),
};

// DS_SETFONT makes the font name and size in the templates take effect. WS_VISIBLE is absent, in
// keeping with a dialog that stays hidden until it is asked to show.
constexpr DWORD kStyle = DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// Both templates carry id 102, the value of CLogicLinkDlg::IDD, so the dialog code needs no second
// id; a program registers just the one it uses. Apart from the caption the two are identical.
// Sizes and positions are in dialog units, so they scale with the font.
constexpr DialogTemplate kLogic{102, kStyle, 0, 0, 0, 699, 398, "Korvane Logic Handler", "MS Shell Dlg", 8, kItems};
constexpr DialogTemplate kNuendo{102, kStyle, 0, 0, 0, 699, 398, "Korvane Nuendo Handler", "MS Shell Dlg", 8, kItems};

QImage DrawIcon() {
    QImage image(32, 32, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, so without this fill the area outside the rounded
    // corners would show whatever was in memory.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(24, 69, 108));
    // This pen draws both the outline and the fader tracks below; the fillRect calls take their
    // own colour and ignore pen and brush.
    painter.setPen(QColor(233, 233, 233));
    // The rectangle starts one pixel in, which leaves room for the antialiased outline at the
    // image's edges.
    painter.drawRoundedRect(1, 1, 30, 30, 5, 5);
    // A strip's LCD over two faders.
    painter.fillRect(6, 6, 20, 5, QColor(233, 233, 233));
    // The tracks stand at x = 11 and x = 21, each with a cap six pixels wide centred on it. The
    // caps start at y = 17 and y = 21, so the two faders show different settings.
    for (int i = 0; i < 2; ++i) {
        const int x = 11 + i * 10;
        painter.drawLine(x, 14, x, 27);
        painter.fillRect(x - 3, 17 + i * 4, 6, 4, QColor(233, 233, 233));
    }
    return image;
}

}  // namespace

// The templates have static storage, so MakeSetup can keep the address of what these two functions
// return. Calling them registers nothing; that is left to AddLogicLinkResources.
const DialogTemplate& LogicLinkDialogTemplate() { return kLogic; }
const DialogTemplate& NuendoLinkDialogTemplate() { return kNuendo; }

// The flag has to agree with the dialog class created afterwards: with the other program's value,
// the template registered under 102 would carry the wrong caption.
void AddLogicLinkResources(bool nuendo) {
    CResources::AddDialog(nuendo ? kNuendo : kLogic);
    // The icon is handed over as the drawing function, not as a finished image.
    CResources::AddIcon(128, DrawIcon);
    CResources::AddString(103, "Windows sockets initialization failed.");
}

}  // namespace korvane
