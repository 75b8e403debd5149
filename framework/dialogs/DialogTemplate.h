#pragma once
// Dialog templates as C++ tables: the dialog's style, caption, font and size, and one row per
// control (class, text, id, style, position and size in dialog units). Dialog units follow the
// template's font: a horizontal unit is a quarter of the font's average letter width, a
// vertical unit an eighth of the font's height (a line as the controls draw it). The helpers
// below make rows the way the resource statements of the same names did, with their usual
// default styles.
//
//   constexpr DialogItem kItems[] = {
//       LTEXT("Baud Rate", IDC_STATIC, 7, 63, 34, 8),
//       COMBOBOX(1071, 42, 61, 41, 30, CBS_DROPDOWNLIST | WS_VSCROLL),
//       DEFPUSHBUTTON("Exit", IDOK, 358, 60, 55, 14),
//   };
//   constexpr DialogTemplate kDialog{102, DS_SETFONT | WS_POPUP | WS_CAPTION, 0, 0, 0, 420, 271,
//                                    "Tester", "MS Shell Dlg", 8, kItems};

#include <QRect>

#include <span>
#include <string_view>

#include "framework/windows/WinConstants.h"
#include "framework/windows/WinDefs.h"

namespace korvane {

struct DialogItem {
    const char* className = nullptr;
    const char* text = nullptr;
    int id = 0;
    DWORD style = 0;  // WS_CHILD is implied
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    DWORD exStyle = 0;
    // The first entries of a list or combo box, separated by '\n'.
    const char* listItems = nullptr;
};

struct DialogTemplate {
    UINT id = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    const char* caption = nullptr;
    // Null: the system font.
    const char* fontFace = nullptr;
    int pointSize = 8;
    std::span<const DialogItem> items;
    // The window class the dialog registers under (for FindWindow); null: the dialog class.
    const char* className = nullptr;
    LONG fontWeight = FW_NORMAL;
};

// The pixel size of dialog units for a font.
class DialogUnits {
public:
    DialogUnits(const char* face, int pointSize, LONG weight = FW_NORMAL);
    int BaseX() const { return m_baseX; }
    int BaseY() const { return m_baseY; }
    QRect ToPixels(int x, int y, int cx, int cy) const;
    int X(int units) const;
    int Y(int units) const;

private:
    int m_baseX = 0;
    int m_baseY = 0;
};

constexpr DialogItem CONTROL(const char* text, int id, const char* className, DWORD style, int x, int y, int cx,
                             int cy, DWORD exStyle = 0) {
    return DialogItem{className, text, id, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, exStyle, nullptr};
}
constexpr DialogItem LTEXT(const char* text, int id, int x, int y, int cx, int cy, DWORD style = 0) {
    return CONTROL(text, id, WC_STATIC, SS_LEFT | WS_GROUP | style, x, y, cx, cy);
}
constexpr DialogItem CTEXT(const char* text, int id, int x, int y, int cx, int cy, DWORD style = 0) {
    return CONTROL(text, id, WC_STATIC, SS_CENTER | WS_GROUP | style, x, y, cx, cy);
}
constexpr DialogItem RTEXT(const char* text, int id, int x, int y, int cx, int cy, DWORD style = 0) {
    return CONTROL(text, id, WC_STATIC, SS_RIGHT | WS_GROUP | style, x, y, cx, cy);
}
constexpr DialogItem PUSHBUTTON(const char* text, int id, int x, int y, int cx, int cy, DWORD style = 0) {
    return CONTROL(text, id, WC_BUTTON, BS_PUSHBUTTON | WS_TABSTOP | style, x, y, cx, cy);
}
constexpr DialogItem DEFPUSHBUTTON(const char* text, int id, int x, int y, int cx, int cy, DWORD style = 0) {
    return CONTROL(text, id, WC_BUTTON, BS_DEFPUSHBUTTON | WS_TABSTOP | style, x, y, cx, cy);
}
constexpr DialogItem CHECKBOX(const char* text, int id, int x, int y, int cx, int cy, DWORD style = 0) {
    return CONTROL(text, id, WC_BUTTON, BS_CHECKBOX | WS_TABSTOP | style, x, y, cx, cy);
}
constexpr DialogItem AUTOCHECKBOX(const char* text, int id, int x, int y, int cx, int cy, DWORD style = 0) {
    return CONTROL(text, id, WC_BUTTON, BS_AUTOCHECKBOX | WS_TABSTOP | style, x, y, cx, cy);
}
constexpr DialogItem RADIOBUTTON(const char* text, int id, int x, int y, int cx, int cy, DWORD style = 0) {
    return CONTROL(text, id, WC_BUTTON, BS_RADIOBUTTON | WS_TABSTOP | style, x, y, cx, cy);
}
constexpr DialogItem AUTORADIOBUTTON(const char* text, int id, int x, int y, int cx, int cy, DWORD style = 0) {
    return CONTROL(text, id, WC_BUTTON, BS_AUTORADIOBUTTON | WS_TABSTOP | style, x, y, cx, cy);
}
constexpr DialogItem GROUPBOX(const char* text, int id, int x, int y, int cx, int cy, DWORD style = 0) {
    return CONTROL(text, id, WC_BUTTON, BS_GROUPBOX | style, x, y, cx, cy);
}
constexpr DialogItem EDITTEXT(int id, int x, int y, int cx, int cy, DWORD style = 0) {
    return CONTROL("", id, WC_EDIT, ES_LEFT | WS_BORDER | WS_TABSTOP | style, x, y, cx, cy);
}
constexpr DialogItem LISTBOX(int id, int x, int y, int cx, int cy, DWORD style = 0, const char* items = nullptr) {
    DialogItem item = CONTROL("", id, WC_LISTBOX, LBS_NOTIFY | WS_BORDER | style, x, y, cx, cy);
    item.listItems = items;
    return item;
}
constexpr DialogItem COMBOBOX(int id, int x, int y, int cx, int cy, DWORD style = 0, const char* items = nullptr) {
    DialogItem item = CONTROL("", id, WC_COMBOBOX, WS_TABSTOP | ((style & 3) == 0 ? CBS_SIMPLE : 0) | style, x, y, cx, cy);
    item.listItems = items;
    return item;
}

}  // namespace korvane
