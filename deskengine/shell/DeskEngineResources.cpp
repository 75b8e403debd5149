/*
 * Builds the program's icon, About text and About box in code and registers them under fixed ids,
 * so that later lookups by id find them. Registration runs once, and both window helpers trigger
 * it themselves, so callers need no set-up call. A window first gets its menu item and icons, then
 * passes its system commands on to have the About box opened.
 */
#include "deskengine/shell/DeskEngineResources.h"

#include <QPainter>

#include <string>

#include "deskengine/shell/AboutDlg.h"
#include "framework/dialogs/DialogTemplate.h"
#include "framework/drawing/Resources.h"
#include "framework/windows/Menu.h"
#include "framework/windows/Wnd.h"

namespace korvane {

namespace {

// "#128" names the picture by number and must stay equal to kAppIconId, under which the icon is
// registered.
constexpr DialogItem kAboutItems[] = {
    CONTROL("#128", IDC_STATIC, WC_STATIC, SS_ICON, 11, 17, 20, 20),
    LTEXT("DeskEngine Version", CAboutDlg::IDC_VERSION, 40, 10, 119, 8, SS_NOPREFIX),
    LTEXT("The Korvane console's engine", IDC_STATIC, 40, 25, 119, 8),
    DEFPUSHBUTTON("OK", IDOK, 178, 7, 50, 14, WS_GROUP),
};

constexpr DialogTemplate kAboutDialog{CAboutDlg::IDD,
                                      DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                      0,
                                      0,
                                      0,
                                      235,
                                      55,
                                      "About DeskEngine",
                                      "MS Shell Dlg",
                                      8,
                                      kAboutItems};

}  // namespace

QImage DrawDeskEngineIcon() {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 50, 80), 1.0));
    p.setBrush(QColor(66, 120, 162));
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 5, 5);
    // Four fader slots with their caps at different levels, and a row of lamps above.
    const int caps[] = {18, 12, 21, 15};
    // The slots stand at x 7.5, 13.5, 19.5 and 25.5, so the last cap ends at 28, inside the
    // rounded square. The second lamp alone is red.
    for (int i = 0; i < 4; ++i) {
        const qreal x = 7.5 + i * 6;
        p.setPen(QPen(QColor(20, 30, 40), 1.5));
        p.drawLine(QPointF(x, 10), QPointF(x, 27));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(x - 2.5, caps[i], 5, 3));
        p.setBrush(i == 1 ? QColor(240, 60, 40) : QColor(250, 210, 60));
        p.drawEllipse(QPointF(x, 5.5), 1.6, 1.6);
    }
    return image;
}

void AddDeskEngineResources() {
    // A static local is initialised on the first call only, so repeated calls don't register
    // anything twice.
    static const bool once = [] {
        CResources::AddIcon(kAppIconId, [] { return DrawDeskEngineIcon(); });
        CResources::AddString(kAboutItemStringId, "&About DeskEngine...");
        CResources::AddDialog(kAboutDialog);
        return true;
    }();
    (void)once;
}

void AddAboutItemAndIcon(CWnd& window) {
    AddDeskEngineResources();
    std::string text;
    if (LoadString(kAboutItemStringId, text) && !text.empty()) {
        // FALSE asks for the window's own copy of the system menu, which may be changed; TRUE
        // would reset it to the standard one.
        if (CMenu* menu = window.GetSystemMenu(FALSE)) {
            menu->AppendMenu(MF_SEPARATOR);
            menu->AppendMenu(MF_STRING, kAboutBoxCommand, text.c_str());
        }
    }
    const HICON icon = LoadIcon(kAppIconId);
    window.SetIcon(icon, TRUE);
    window.SetIcon(icon, FALSE);
}

bool RunAboutBoxCommand(CWnd& window, unsigned command) {
    // Windows uses the low four bits of a system command itself, so they are masked off before
    // comparing: 0x1F still matches 16, 0x20 doesn't.
    if ((command & 0xFFF0) != kAboutBoxCommand) return false;
    AddDeskEngineResources();
    CAboutDlg about(&window);
    about.DoModal();
    return true;
}

}  // namespace korvane
