/*
 * Supplies the default handling behind every window class: plain windows use it as it stands, and
 * control classes override parts of it. DefProc is the hub. It answers a message from WindowData
 * and the Qt widget, or breaks it into further messages sent through MessageRouter, or hands the
 * Qt event behind it back to Qt. A handler reached by such a nested send can destroy the window,
 * so code that goes on afterwards keeps the HWND and looks the record up again. The class table is
 * filled by RegisterClassAttributes and read when MakeBehaviour builds the behaviour of a new
 * window.
 */
#include "framework/windows/WindowBehaviour.h"

#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QVariant>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "framework/drawing/Brush.h"
#include "framework/drawing/DC.h"
#include "framework/drawing/Font.h"
#include "framework/drawing/GdiHandles.h"
#include "framework/windows/ControlClass.h"
#include "framework/windows/Menu.h"
#include "framework/windows/MessageBusSeam.h"
#include "framework/windows/MessageRouter.h"
#include "framework/drawing/PaintSession.h"
#include "framework/windows/WinConstants.h"
#include "framework/windows/WindowGeometry.h"
#include "framework/windows/WindowRegistry.h"
#include "framework/windows/WndHost.h"
#include "framework/windows/Wnd.h"
#include "platform/system/NoCase.h"

namespace korvane::detail {

namespace {

// Guards the map returned by Classes(); hold it for as long as an iterator or reference into the
// map is in use.
std::mutex g_classMutex;
// Keys are lower-cased class names. The map is built on the first call, so it is ready even for a
// class registered during static initialisation.
std::map<std::string, WNDCLASS>& Classes() {
    static std::map<std::string, WNDCLASS> classes;
    return classes;
}

// Takes all its handling from the base class; what differs from window to window is the class
// attributes that MakeBehaviour copies in.
class PlainBehaviour final : public WindowBehaviour {};

constexpr const char* kHeldPicture = "korvaneHeldPicture";

// Redraw off: the window keeps showing what it last drew, and none of its changes is drawn
// until redraw is on again. Qt draws nothing at all of a widget whose updates are off (a grab,
// or a part uncovered, comes out empty), so a picture of the client as it last drew stands in
// its place meanwhile.
void SetRedraw(QWidget* client, bool on) {
    // Null when no picture was made, which the delete below accepts.
    auto* held = qobject_cast<QLabel*>(client->property(kHeldPicture).value<QObject*>());
    if (on) {
        client->setProperty(kHeldPicture, QVariant());
        delete held;
        client->setUpdatesEnabled(true);
        client->update();
        return;
    }
    // A second "off" keeps the first picture: grabbing now would give an empty one, and the first
    // label would lose its only pointer.
    if (!client->updatesEnabled()) return;
    // The label is a sibling laid over the client, so it needs a parent widget. A hidden client
    // has nothing on show to preserve.
    if (QWidget* parent = client->parentWidget(); parent != nullptr && client->isVisible()) {
        auto* picture = new QLabel(parent);
        // Taken from the whole window, so backgrounds its parents draw under it are in it.
        QWidget* window = client->window();
        picture->setPixmap(window->grab(QRect(client->mapTo(window, QPoint(0, 0)), client->size())));
        picture->setGeometry(client->geometry());
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        picture->show();
        picture->raise();
        client->setProperty(kHeldPicture, QVariant::fromValue<QObject*>(picture));
    }
    // Must come after the grab, which needs the client still able to draw.
    client->setUpdatesEnabled(false);
}

// The window menu of a top-level window with a system menu, at (x, y) on the screen (the client
// area's corner when the point is (-1, -1), a keyboard's request). The window manager's title
// bar menu holds only its own commands, so the program's items are reached here: the window's
// context menu and Alt+Space. The chosen command arrives as WM_SYSCOMMAND, after the menu has
// closed.
bool ShowSystemMenu(WindowData& wd, int x, int y) {
    // For a top-level window wd.parent is the owner, so the style bit alone decides what counts as
    // a child.
    if ((wd.style & WS_CHILD) || !(wd.style & WS_SYSMENU) || wd.host == nullptr) return false;
    CWnd* window = CWnd::FromHandle(wd.hwnd);
    CMenu* menu = window != nullptr ? window->GetSystemMenu(FALSE) : nullptr;
    if (menu == nullptr) return false;
    // Copied because messages are handled while the menu is open, and one of them may destroy the
    // window and its record.
    const HWND hwnd = wd.hwnd;
    if (x == -1 && y == -1) {
        const QPoint corner = wd.host->ClientWidget()->mapToGlobal(QPoint(0, 0));
        x = corner.x();
        y = corner.y();
    }
    const UINT command = static_cast<UINT>(menu->TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, x, y, window));
    // Zero means the menu was dismissed without a choice. The window is checked again because it
    // may have gone while the menu was up.
    if (command != 0 && WindowRegistry::Exists(hwnd)) PostMessage(hwnd, WM_SYSCOMMAND, command, 0);
    return true;
}

}  // namespace

WindowBehaviour::~WindowBehaviour() = default;

QWidget* WindowBehaviour::CreateWidget(WindowData&, QWidget* parent) { return new WndHost<QWidget>(parent); }

void WindowBehaviour::StyleChanged(WindowData&, DWORD, DWORD) {}

std::string WindowBehaviour::Text(WindowData& wd) { return wd.text; }

// Only top-level windows have a title bar to update. The text is stored even when the widget is
// already gone.
void WindowBehaviour::SetText(WindowData& wd, const std::string& text) {
    wd.text = text;
    if (!(wd.style & WS_CHILD) && wd.widget) wd.widget->setWindowTitle(QString::fromStdString(text));
}

bool WindowBehaviour::ForwardToQt(WindowData& wd, UINT msg) {
    return wd.host != nullptr && EventBridge::Forward(*wd.host, msg);
}

// Lets the handler of a WM_CTLCOLOR message set up a DC, then reads the result back from it. A
// child asks its parent; a top-level window asks itself. When the asked window leaves the message
// to DefProc, the system colours and brush come back.
WindowBehaviour::CtlColours WindowBehaviour::QueryCtlColours(WindowData& wd, UINT message) {
    CtlColours colours;
    auto dc = MakeWindowDC(wd.hwnd);
    const HWND hwnd = wd.hwnd;
    const HWND target = (wd.style & WS_CHILD) && wd.parent != nullptr ? wd.parent : hwnd;
    colours.brush = reinterpret_cast<HBRUSH>(MessageRouter::Call(target, message, reinterpret_cast<WPARAM>(dc.get()),
                                                                 reinterpret_cast<LPARAM>(hwnd)));
    // Read only after the call, since the handler answers by changing this DC as well as by
    // returning a brush.
    colours.text = dc->GetTextColor();
    colours.back = dc->GetBkColor();
    colours.bkMode = dc->GetBkMode();
    return colours;
}

bool WindowBehaviour::Painting(WindowData& wd) {
    if (PaintSession::Active(wd.hwnd) != nullptr) return true;
    if (wd.host != nullptr) wd.host->ClientWidget()->update();
    return false;
}

// The id goes in the low word and the code in the high word: id 5 with code 3 gives 0x00030005.
// Top-level windows send nothing, because their parent field names an owner.
void WindowBehaviour::NotifyParent(WindowData& wd, UINT code) {
    if (!(wd.style & WS_CHILD) || wd.parent == nullptr) return;
    MessageRouter::Call(wd.parent, WM_COMMAND, MAKEWPARAM(wd.id, code), reinterpret_cast<LPARAM>(wd.hwnd));
}

LRESULT WindowBehaviour::DefProc(WindowData& wd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_SETTEXT: {
            // A null pointer clears the text. SetText is virtual, so a control puts the text where
            // it keeps it.
            SetText(wd, lp != 0 ? std::string(reinterpret_cast<const char*>(lp)) : std::string());
            if (!(wd.style & WS_CHILD))
                if (auto hooks = CMessageBusSeam::Hooks(); hooks.windowRenamed) hooks.windowRenamed(wd.hwnd, wd.text);
            return TRUE;
        }
        case WM_GETTEXT: {
            // A size of 0 has no room even for the terminator, and wp - 1 below would wrap round
            // to a huge count.
            if (wp == 0 || lp == 0) return 0;
            const std::string text = Text(wd);
            // wp counts the terminator. With the text "Hello" and wp 4, three characters are
            // copied, the terminator goes in buffer[3] and 3 is returned.
            const std::size_t n = std::min<std::size_t>(text.size(), wp - 1);
            auto* buffer = reinterpret_cast<char*>(lp);
            std::memcpy(buffer, text.data(), n);
            buffer[n] = '\0';
            return static_cast<LRESULT>(n);
        }
        case WM_GETTEXTLENGTH: return static_cast<LRESULT>(Text(wd).size());
        case WM_SETFONT: {
            auto font = reinterpret_cast<HFONT>(wp);
            // Retained before the old font is released, so setting the font already in use never
            // drops it in between.
            RetainGdi(font);
            ReleaseGdi(std::exchange(wd.font, font));
            if (wd.widget) wd.widget->setFont(QtFontOf(font));
            if (LOWORD(lp) != 0 && wd.host != nullptr) wd.host->ClientWidget()->update();
            return 0;
        }
        case WM_GETFONT: return reinterpret_cast<LRESULT>(wd.font);
        case WM_SETREDRAW:
            if (wd.host != nullptr) SetRedraw(wd.host->ClientWidget(), wp != 0);
            return 0;
        case WM_CLOSE: DestroyWindow(wd.hwnd); return 0;
        case WM_ERASEBKGND: {
            // Returning 0 tells the sender that the background was not erased.
            if (background == nullptr || background->hollow) return 0;
            auto* dc = reinterpret_cast<CDC*>(wp);
            const QRect r = WindowGeometry::ClientRect(wd);
            const RECT rect{0, 0, r.width(), r.height()};
            dc->FillRect(&rect, CBrush::FromHandle(background));
            return 1;
        }
        case WM_PAINT:
            // Outside a Qt paint event there is nothing to forward; Painting is then called for
            // the repaint it requests, and its answer is not needed.
            if (!ForwardToQt(wd, WM_PAINT)) Painting(wd);
            return 0;
        case WM_RBUTTONUP: {
            const HWND hwnd = wd.hwnd;
            // Qt's handling may run code that destroys the window, hence the fresh lookup before
            // the context menu message is sent.
            ForwardToQt(wd, msg);
            WindowData* again = WindowRegistry::Find(hwnd);
            if (again == nullptr || again->host == nullptr) return 0;
            // The button message carries client coordinates and WM_CONTEXTMENU screen ones: a
            // click at (10, 20) in a client whose corner is at (200, 100) is sent as (210, 120).
            const QPoint g = again->host->ClientWidget()->mapToGlobal(QPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)));
            MessageRouter::Call(*again, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd),
                                MAKELPARAM(static_cast<DWORD>(g.x()), static_cast<DWORD>(g.y())));
            return 0;
        }
        case WM_CONTEXTMENU:
            // Climbs one parent at a time until a window handles it or a top-level window is
            // reached. wp still names the window that was clicked.
            if ((wd.style & WS_CHILD) && wd.parent != nullptr) return MessageRouter::Call(wd.parent, msg, wp, lp);
            ShowSystemMenu(wd, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
            return 0;
        case WM_SYSKEYDOWN:
            // Alt+Space asks the top-level window for its window menu.
            if (wp == VK_SPACE) {
                HWND root = wd.hwnd;
                // Climbs while the window is a child with a parent. root moves up before the
                // lookup, so it stays valid as a handle even if the parent has no record and the
                // loop ends.
                for (WindowData* w = &wd; w != nullptr && (w->style & WS_CHILD) && w->parent != nullptr;
                     w = WindowRegistry::Find(w->parent))
                    root = w->parent;
                MessageRouter::Call(root, WM_SYSCOMMAND, SC_KEYMENU, VK_SPACE);
            }
            return 0;
        case WM_SYSKEYUP: return 0;
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC: {
            auto* dc = reinterpret_cast<CDC*>(wp);
            const bool window = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
            const int brush = window ? COLOR_WINDOW : (msg == WM_CTLCOLORSCROLLBAR ? COLOR_SCROLLBAR : COLOR_BTNFACE);
            // The brush is returned even without a DC to colour.
            if (dc != nullptr) {
                dc->SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
                dc->SetBkColor(GetSysColor(brush));
            }
            return reinterpret_cast<LRESULT>(GetSysColorBrush(brush));
        }
        case WM_WINDOWPOSCHANGED: {
            const auto* pos = reinterpret_cast<const WINDOWPOS*>(lp);
            const HWND hwnd = wd.hwnd;
            if (pos != nullptr && !(pos->flags & SWP_NOMOVE)) {
                const QPoint p = WindowGeometry::ClientPosition(wd);
                // Sent before WM_SIZE and able to destroy the window, so the record is looked up
                // again below. The positions come from the widget as it is now, not from pos.
                MessageRouter::Call(wd, WM_MOVE, 0, MAKELPARAM(static_cast<DWORD>(p.x()), static_cast<DWORD>(p.y())));
            }
            WindowData* again = WindowRegistry::Find(hwnd);
            if (again != nullptr && pos != nullptr && !(pos->flags & SWP_NOSIZE)) {
                const QRect c = WindowGeometry::ClientRect(*again);
                MessageRouter::Call(*again, WM_SIZE, SIZE_RESTORED,
                                    MAKELPARAM(static_cast<DWORD>(c.width()), static_cast<DWORD>(c.height())));
            }
            return 0;
        }
        case WM_SETICON: {
            auto icon = reinterpret_cast<HICON>(lp);
            // Any wp other than ICON_BIG selects the small slot. The icon that was there is
            // returned to the sender.
            HICON& slot = wp == ICON_BIG ? wd.bigIcon : wd.smallIcon;
            HICON old = std::exchange(slot, icon);
            if (!(wd.style & WS_CHILD) && wd.widget && icon != nullptr)
                wd.widget->setWindowIcon(QIcon(QPixmap::fromImage(icon->image)));
            return reinterpret_cast<LRESULT>(old);
        }
        case WM_SYSCOMMAND:
            // The low four bits are not part of the command, so 0xF063 is treated as 0xF060,
            // SC_CLOSE.
            switch (wp & 0xFFF0) {
                // Goes through WM_CLOSE so that the window's own handler can decide whether to
                // close.
                case SC_CLOSE: MessageRouter::Call(wd, WM_CLOSE, 0, 0); break;
                case SC_MINIMIZE: if (wd.widget) wd.widget->showMinimized(); break;
                case SC_MAXIMIZE: if (wd.widget) wd.widget->showMaximized(); break;
                case SC_RESTORE: if (wd.widget) wd.widget->showNormal(); break;
                case SC_KEYMENU: ShowSystemMenu(wd, -1, -1); break;
                default: break;
            }
            return 0;
        // Tells a list box to carry out its own default action for the key.
        case WM_VKEYTOITEM: return -1;
        // These end here so that they never reach the default branch, which would hand on a Qt
        // event being translated.
        case WM_CREATE:
        case WM_DESTROY:
        case WM_NCDESTROY:
        case WM_SIZE:
        case WM_MOVE:
        case WM_SHOWWINDOW:
        case WM_ENABLE:
        case WM_TIMER:
        case WM_COMMAND:
        case WM_NOTIFY:
        case WM_QUERYDRAGICON:
        case WM_DRAWITEM:
        case WM_MEASUREITEM:
        case WM_HSCROLL:
        case WM_VSCROLL:
            return 0;
        default:
            ForwardToQt(wd, msg);
            return 0;
    }
}

// Names are stored in lower case, so lookups ignore case. Registering a name again replaces its
// attributes for later windows; existing ones keep the copies they were given.
bool RegisterClassAttributes(const WNDCLASS& wc) {
    if (wc.lpszClassName == nullptr || *wc.lpszClassName == '\0') return false;
    std::lock_guard lock(g_classMutex);
    Classes()[platform::lowerAscii(wc.lpszClassName)] = wc;
    return true;
}

std::unique_ptr<WindowBehaviour> MakeBehaviour(std::string_view className, DWORD style) {
    const std::string name = platform::lowerAscii(className);
    // Standard controls are tried first, so a registered class of the same name does not replace
    // them.
    for (const ControlClass& cls : StandardControlClasses()) {
        if (cls.name == name) return cls.makeBehaviour(style);
    }
    auto behaviour = std::make_unique<PlainBehaviour>();
    std::lock_guard lock(g_classMutex);
    if (auto it = Classes().find(name); it != Classes().end()) {
        behaviour->classStyle = it->second.style;
        behaviour->background = it->second.hbrBackground;
        behaviour->cursor = it->second.hCursor;
    }
    return behaviour;
}

// A control class without an object factory falls through to the plain CWnd, as an unknown name
// does.
std::unique_ptr<CWnd> MakeControlObject(std::string_view className) {
    const std::string name = platform::lowerAscii(className);
    for (const ControlClass& cls : StandardControlClasses()) {
        if (cls.name == name && cls.makeObject != nullptr) return cls.makeObject();
    }
    return std::make_unique<CWnd>();
}

}  // namespace korvane::detail
