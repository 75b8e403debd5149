/*
 * Implements windows as a CWnd object holding a handle and a WindowData record, found by that
 * handle, holding style, parent, z-order and Qt widget. Work on records is handed to the GUI
 * thread through CGuiThread::Call. Creation registers the record, builds the widget, attaches the
 * object and then sends WM_CREATE; DestroyNow undoes this in a fixed order. WindowProc searches
 * the message maps, derived class first, and falls back to the record's behaviour. Handlers can
 * destroy windows, so a record pointer must be fetched again after a message. Handles that were
 * not given out here go to the message bus hooks.
 */
#include "framework/windows/Wnd.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "framework/drawing/ClientDC.h"
#include "framework/drawing/Font.h"
#include "framework/drawing/GdiHandles.h"
#include "framework/windows/GuiThread.h"
#include "framework/windows/InputState.h"
#include "framework/windows/Menu.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/windows/MessageBusSeam.h"
#include "framework/windows/MessageRouter.h"
#include "framework/windows/Monitors.h"
#include "framework/windows/TimerQueue.h"
#include "framework/windows/WinApp.h"
#include "framework/windows/WindowBehaviour.h"
#include "framework/windows/MonitorFit.h"
#include "framework/windows/WindowGeometry.h"
#include "framework/windows/WindowRegistry.h"
#include "framework/windows/WindowStacking.h"
#include "framework/windows/WndHost.h"
#include "platform/bus/MessageBus.h"
#include "platform/system/NoCase.h"

namespace korvane {

using detail::MessageRouter;
using detail::WindowData;
using detail::WindowGeometry;
using detail::WindowRegistry;

namespace {

// Null means that the handle has no record, or has one no longer. Callers test for it instead of
// treating a dead handle as an error.
WindowData* Data(HWND hwnd) { return WindowRegistry::Find(hwnd); }

// Stand-ins for windows of other programs, so that code can send and post through a CWnd*.
class ForeignWnd final : public CWnd {
public:
    explicit ForeignWnd(HWND hwnd) { m_hWnd = hwnd; }
    // The handle is cleared before the base destructor runs, so ~CWnd finds nothing to destroy or
    // detach.
    ~ForeignWnd() override { m_hWnd = nullptr; }
};

// Keeps one wrapper per handle number and does not remove it, so repeated lookups give the same
// pointer and callers may hold on to it after the lock is released. The lock is needed because
// FromHandle comes here without first moving to the GUI thread.
CWnd* Foreign(HWND hwnd) {
    static std::mutex mutex;
    static std::map<HwndNumber, std::unique_ptr<ForeignWnd>> wrappers;
    std::lock_guard lock(mutex);
    auto& slot = wrappers[HwndToNumber(hwnd)];
    if (!slot) slot = std::make_unique<ForeignWnd>(hwnd);
    return slot.get();
}

// Child windows of parent, top of the z-order first (dialog controls: template order).
std::vector<HWND> ChildrenTopFirst(HWND parent) {
    std::vector<HWND> result;
    WindowData* pd = Data(parent);
    if (pd == nullptr) return result;
    for (HWND h : pd->zOrder) {
        WindowData* cd = Data(h);
        // The record's own parent and style decide, not the list alone: an entry whose window is
        // gone, or is no longer a child of this parent, is passed over.
        if (cd != nullptr && cd->parent == parent && (cd->style & WS_CHILD)) result.push_back(h);
    }
    return result;
}

// Moves a child in its parent's z-order: to the top, to the bottom or just under another child.
void MoveInZOrder(const WindowData& wd, HWND after) {
    WindowData* pd = Data(wd.parent);
    if (pd == nullptr) return;
    auto& order = pd->zOrder;
    // Taking the handle out first keeps it in the list once. Moving C under A in [A, B, C] gives
    // [A, B] here and [A, C, B] after the insert. A handle that is not among the siblings puts the
    // window on top.
    std::erase(order, wd.hwnd);
    const auto n = HwndToNumber(after);
    if (n == 0 || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
        order.insert(order.begin(), wd.hwnd);
    } else if (n == 1) {
        order.push_back(wd.hwnd);
    } else {
        auto it = std::find(order.begin(), order.end(), after);
        order.insert(it == order.end() ? order.begin() : it + 1, wd.hwnd);
    }
}

// Gives GetWindow its walking order. Children come in their parent's z-order; for a top-level
// window the registry's list is turned round, so the last one listed comes first.
std::vector<HWND> Siblings(WindowData& wd) {
    if (wd.style & WS_CHILD) return ChildrenTopFirst(wd.parent);
    auto tops = WindowRegistry::TopLevels();
    std::reverse(tops.begin(), tops.end());
    return tops;
}

void ApplyTopLevelFlags(WindowData& wd, bool dialog) {
    Qt::WindowFlags flags = dialog ? Qt::Dialog : Qt::Window;
    if (wd.exStyle & WS_EX_TOOLWINDOW) flags = Qt::Tool;
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so the whole mask is compared. A
    // popup with just WS_BORDER has a non-zero overlap with it and still counts as having no
    // caption.
    const bool captionless = (wd.style & WS_POPUP) && (wd.style & WS_CAPTION) != WS_CAPTION;
    if (captionless) {
        flags |= Qt::FramelessWindowHint;
    } else {
        // CustomizeWindowHint switches off Qt's default title bar buttons, so the frame offers
        // those that the style bits below ask for.
        flags |= Qt::WindowTitleHint | Qt::CustomizeWindowHint;
        if (wd.style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (wd.style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
        if (wd.style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
    }
    if (wd.exStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
    wd.widget->setWindowFlags(flags);
    wd.widget->setWindowTitle(QString::fromStdString(wd.text));
}

// Keeps two orders in step: the parent's zOrder list, which the lookup and tab code reads, and the
// stacking of the Qt widgets, which decides what is seen. The handle values 0, 1, topmost and
// no-topmost are places; another value names the window to go under.
void ApplyZOrder(WindowData& wd, HWND after) {
    if (!wd.widget) return;
    if (wd.style & WS_CHILD) MoveInZOrder(wd, after);
    const auto n = HwndToNumber(after);
    if (n == 0) {
        WindowStacking::Raise(*wd.widget);
    } else if (n == 1) {
        WindowStacking::Lower(*wd.widget);
    } else if (after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
        const bool top = after == HWND_TOPMOST;
        if (top)
            wd.exStyle |= WS_EX_TOPMOST;
        else
            wd.exStyle &= ~WS_EX_TOPMOST;
        if (!(wd.style & WS_CHILD)) {
            // Changing a window flag makes Qt hide the window, so its visibility is read before
            // and the window shown again after.
            const bool visible = wd.widget->isVisible();
            wd.widget->setWindowFlag(Qt::WindowStaysOnTopHint, top);
            if (visible) wd.widget->show();
        }
        WindowStacking::Raise(*wd.widget);
    } else if (WindowData* other = Data(after); other != nullptr && other->widget) {
        // Matches the list, where the window was inserted just behind the other one.
        wd.widget->stackUnder(other->widget);
    }
}

// Tears a window down parent first: WM_DESTROY, then the dependants, then WM_NCDESTROY. A
// WM_DESTROY handler can therefore still reach the window's children, while a WM_NCDESTROY handler
// runs after their turn. FALSE means that the handle is unknown or that its teardown is already
// under way.
BOOL DestroyNow(HWND hwnd) {
    // Records (and the framework's own control objects in them) outlive this call.
    detail::HandlerScope scope;
    WindowData* wd = Data(hwnd);
    if (wd == nullptr || wd->destroying) return FALSE;
    // Set before any message goes out, so a handler that destroys the same window again gets FALSE
    // instead of starting a second teardown. FindWindow skips windows marked this way.
    wd->destroying = true;
    if (wd->widget) wd->widget->hide();
    if (GetCapture() == hwnd) ReleaseCapture();
    MessageRouter::Call(hwnd, WM_DESTROY, 0, 0);
    // Each dependant goes through the same steps and takes itself out of the registry and, if it
    // is a child, out of this window's zOrder.
    for (HWND dependant : WindowRegistry::Dependants(hwnd)) DestroyNow(dependant);
    CTimerQueue::KillAll(hwnd);
    MessageRouter::Call(hwnd, WM_NCDESTROY, 0, 0);
    // The handlers and nested teardowns above may have removed the record, so the old pointer
    // can't be used further.
    wd = Data(hwnd);
    if (wd == nullptr) return TRUE;
    // Kept aside because the record forgets its object below, while PostNcDestroy still has to be
    // called on it at the end.
    CWnd* receiver = wd->wnd;
    const bool topLevel = !(wd->style & WS_CHILD);
    // Every attached object loses its handle, not just the one receiving messages. Otherwise a
    // later destructor would try to destroy a window that is gone.
    for (CWnd* w : wd->attached) w->m_hWnd = nullptr;
    wd->attached.clear();
    wd->wnd = nullptr;
    detail::ReleaseGdi(wd->font);
    wd->font = nullptr;
    // The widget pointer has to outlive the record, which Remove takes away. A QPointer turns null
    // if the widget is deleted by then, and deleteLater lets an event of the widget that is still
    // running finish first.
    QPointer<QWidget> widget = wd->widget;
    const bool mainWindow = receiver != nullptr && AfxGetApp() != nullptr && AfxGetApp()->m_pMainWnd == receiver;
    if (WindowData* pd = Data(wd->parent); pd != nullptr && !topLevel) std::erase(pd->zOrder, hwnd);
    WindowRegistry::Remove(hwnd);
    if (widget) widget->deleteLater();
    if (topLevel)
        if (auto hooks = CMessageBusSeam::Hooks(); hooks.windowUnlisted) hooks.windowUnlisted(hwnd);
    // Losing the application's main window ends the message loop. The comparison was made earlier,
    // while the receiver was known to be there.
    if (mainWindow) PostQuitMessage(0);
    // Comes last because an override commonly deletes the object, after which neither it nor its
    // members may be touched.
    if (receiver != nullptr) receiver->PostNcDestroy();
    return TRUE;
}

// Reads the present button styles, so a default button changed at run time is respected. The first
// match in z-order wins; with none the answer is IDOK, even if the dialog has no such button.
UINT DefaultButtonId(HWND dialog) {
    for (HWND h : ChildrenTopFirst(dialog)) {
        WindowData* cd = Data(h);
        if (cd != nullptr && platform::equalsNoCase(cd->className, WC_BUTTON) && (cd->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            return cd->id;
    }
    return IDOK;
}

bool IsPushButton(const WindowData& wd) {
    if (!platform::equalsNoCase(wd.className, WC_BUTTON)) return false;
    // The type bits hold one number rather than separate flags, so they are masked out and
    // compared as a whole.
    const DWORD type = wd.style & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW;
}

}  // namespace

// --- Construction and lookup --------------------------------------------------------------

CWnd::CWnd() = default;

// These four objects carry the special handle values 0, 1, -1 and -2 and no window. Passed to
// SetWindowPos they reach ApplyZOrder as top, bottom, topmost and no longer topmost.
const CWnd CWnd::wndTop(HwndFromNumber(0));
const CWnd CWnd::wndBottom(HwndFromNumber(1));
const CWnd CWnd::wndTopMost(HwndFromNumber(static_cast<HwndNumber>(-1)));
const CWnd CWnd::wndNoTopMost(HwndFromNumber(static_cast<HwndNumber>(-2)));

// By the time this runs the derived part is gone, so virtual calls made during the teardown reach
// CWnd's own versions. Overrides of PostNcDestroy are therefore not called from here, and one that
// deletes its object can't do so twice.
CWnd::~CWnd() {
    // Their handles are position codes, so there is no window to destroy.
    if (this == &wndTop || this == &wndBottom || this == &wndTopMost || this == &wndNoTopMost) return;
    if (m_hWnd != nullptr && CGuiThread::Available()) {
        CGuiThread::Call([this] {
            // A completed teardown clears m_hWnd through the attached list. It is still set if
            // DestroyNow refused, for example when this object is deleted from a handler while its
            // window is already being destroyed.
            if (m_hWnd != nullptr) DestroyNow(m_hWnd);
            // Still attached when another object owns the window: just let go of it.
            if (m_hWnd != nullptr) {
                if (WindowData* wd = Data(m_hWnd)) {
                    std::erase(wd->attached, this);
                    if (wd->wnd == this) wd->wnd = wd->attached.empty() ? nullptr : wd->attached.back();
                }
                m_hWnd = nullptr;
            }
        });
    }
    m_hWnd = nullptr;
}

// Tries the objects of this process first. A number that was given out here but has no object
// yields null, so a destroyed window isn't mistaken for one of another program; other numbers get
// a shared wrapper for sending and posting.
CWnd* CWnd::FromHandle(HWND hwnd) {
    if (hwnd == nullptr) return nullptr;
    if (CWnd* local = FromHandlePermanent(hwnd)) return local;
    if (WindowRegistry::IsOwnNumber(hwnd)) return nullptr;
    return Foreign(hwnd);
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
    // Checked before going to the GUI thread, so unknown handles cost no thread switch. The window
    // may die in between, hence the second test on the record below.
    if (hwnd == nullptr || !WindowRegistry::Exists(hwnd)) return nullptr;
    return CGuiThread::Call([hwnd]() -> CWnd* {
        WindowData* wd = Data(hwnd);
        return wd == nullptr ? nullptr : wd->wnd;
    });
}

CWnd* CWnd::FindWindow(const char* className, const char* windowName) {
    return FromHandle(korvane::FindWindow(className, windowName));
}

// --- Creation -----------------------------------------------------------------------------

BOOL CWnd::Create(const char* className, const char* windowName, DWORD style, const RECT& rect, CWnd* parent,
                  UINT id, void*) {
    // Forcing WS_CHILD makes a parent compulsory: CreateWindowNow refuses a child whose parent has
    // no record.
    return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id);
}

BOOL CWnd::CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id, LPVOID param) {
    // Turns edges into a size: a rectangle of 10, 20, 110, 70 becomes 100x50 at 10, 20. The
    // control id travels in the menu argument, as in the Win32 call, and is taken out again by the
    // overload below.
    return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, parent != nullptr ? parent->m_hWnd : nullptr,
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), param);
}

BOOL CWnd::CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU idOrMenu, LPVOID param) {
    const auto id = static_cast<UINT>(reinterpret_cast<UINT_PTR>(idOrMenu));
    CREATESTRUCT cs;
    cs.dwExStyle = exStyle;
    cs.lpszClass = className;
    cs.lpszName = windowName;
    cs.style = static_cast<LONG>(style);
    cs.x = x;
    cs.y = y;
    cs.cx = width;
    cs.cy = height;
    cs.hwndParent = parent;
    cs.lpCreateParams = param;
    // The structure is passed on by value, so what PreCreateWindow changes affects the new window
    // but not the caller's copy.
    return CGuiThread::Call([&] { return CreateWindowNow(cs, id); });
}

// Builds a window in an order that handlers rely on: record and handle, widget, z-order and place,
// attached object, PreSubclassWindow, WM_CREATE, and last of all showing it. A separate
// registeredClass lets a window answer to one class name while taking its behaviour from another.
BOOL CWnd::CreateWindowNow(CREATESTRUCT cs, UINT id, const char* registeredClass) {
    // One object stands for at most one window; a second creation is refused and leaves the first
    // window alone.
    if (m_hWnd != nullptr) return FALSE;
    // The hook may rewrite the structure, so style, class, parent and position are read from it
    // after this call.
    if (!PreCreateWindow(cs)) return FALSE;
    const DWORD style = static_cast<DWORD>(cs.style);
    const bool child = (style & WS_CHILD) != 0;
    WindowData* parentData = cs.hwndParent != nullptr ? Data(cs.hwndParent) : nullptr;
    if (child && parentData == nullptr) return FALSE;

    const std::string behaviourClass = cs.lpszClass != nullptr ? cs.lpszClass : "";
    const std::string className = registeredClass != nullptr ? registeredClass : behaviourClass;
    auto data = std::make_unique<WindowData>();
    data->className = className;
    data->behaviour = detail::MakeBehaviour(behaviourClass, style);
    // The window is made hidden; WS_VISIBLE is applied by showing it once it exists.
    data->style = style & ~WS_VISIBLE;
    data->exStyle = cs.dwExStyle;
    // Ids are kept to 16 bits because WM_COMMAND carries them in one word: 0x12345 is stored as
    // 0x2345. Top-level windows get 0.
    data->id = child ? (id & 0xFFFF) : 0;
    data->parent = parentData != nullptr ? cs.hwndParent : nullptr;
    data->text = cs.lpszName != nullptr ? cs.lpszName : "";
    // The record is about to be moved into the registry; this plain pointer stays usable for as
    // long as the registry keeps it.
    WindowData* wd = data.get();
    // A top-level window is known to every program by the handle the bus lists it under.
    const MessageBusHooks hooks = child ? MessageBusHooks{} : CMessageBusSeam::Hooks();
    HwndNumber listed = 0;
    // The registry asks for the number through the callback and hands back the handle it settled
    // on. For a child the hooks are empty, so the callback answers 0 and nothing is listed.
    const HWND hwnd = WindowRegistry::AddListed(std::move(data), [&] {
        listed = hooks.listWindow ? hooks.listWindow(className, wd->text) : 0;
        return listed;
    });
    // If the registry settled on another number, the listing made in the callback belongs to no
    // window and is withdrawn.
    if (listed != 0 && HwndToNumber(hwnd) != listed && hooks.windowUnlisted)
        hooks.windowUnlisted(HwndFromNumber(listed));

    QWidget* parentWidget = nullptr;
    // A child lives inside its parent's client widget, so its coordinates start at the client
    // area. An owned top-level window is tied to the parent's outer widget.
    if (parentData != nullptr) parentWidget = child ? parentData->host->ClientWidget() : parentData->widget.data();
    QWidget* widget = wd->behaviour->CreateWidget(*wd, parentWidget);
    wd->widget = widget;
    // The behaviour's widget must also be a WndHostBase: the handle stored in it is what leads
    // from a Qt widget back to its window, as in GetFocus.
    wd->host = dynamic_cast<detail::WndHostBase*>(widget);
    wd->host->hwnd = hwnd;
    if (!child) ApplyTopLevelFlags(*wd, wd->behaviour->IsDialog());
    widget->hide();
    // A new child goes to the bottom of the z-order (the tab order). It lies over the children
    // made before it, as it paints over them, unless it clips itself to its siblings
    // (WS_CLIPSIBLINGS): then it lies under them. A dialog stacks its template's controls first
    // on top (CDialog::CreateControl).
    if (child) {
        parentData->zOrder.push_back(hwnd);
        if (style & WS_CLIPSIBLINGS)
            widget->lower();
        else
            widget->raise();
    }
    WindowGeometry::Place(*wd, QRect(cs.x, cs.y, cs.cx, cs.cy));
    if (wd->behaviour->cursor != nullptr) widget->setCursor(QCursor(wd->behaviour->cursor->shape));
    if (style & WS_DISABLED) widget->setEnabled(false);
    if (!wd->text.empty()) wd->behaviour->SetText(*wd, wd->text);

    // Attached before WM_CREATE is sent, so a handler that looks the window up by handle finds
    // this object. PreSubclassWindow thus runs before WM_CREATE.
    m_hWnd = hwnd;
    wd->wnd = this;
    wd->attached.push_back(this);
    PreSubclassWindow();

    cs.style = static_cast<LONG>(style);
    const LRESULT created = MessageRouter::Call(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs));
    // A WM_CREATE handler vetoes the window by returning -1. The full teardown follows, so it also
    // sees WM_DESTROY and WM_NCDESTROY.
    if (created == -1) {
        DestroyNow(hwnd);
        return FALSE;
    }
    // The handler may have destroyed the window without returning -1; the same can happen while
    // the size is reported or the window is shown, hence the later tests.
    wd = Data(hwnd);
    if (wd == nullptr) return FALSE;
    WindowGeometry::ReportCreated(*wd);
    if ((style & WS_VISIBLE) && Data(hwnd) != nullptr) ShowWindow(SW_SHOW);
    return Data(hwnd) != nullptr ? TRUE : FALSE;
}

BOOL CWnd::DestroyWindow() { return korvane::DestroyWindow(m_hWnd); }

// The newest subclassing object goes to the back of the list and takes over the messages. If A
// made the window and B subclasses it, the list is [A, B] and B receives; when B lets go,
// UnsubclassWindow picks the last one left, A.
BOOL CWnd::SubclassWindow(HWND hwnd) {
    return CGuiThread::Call([&]() -> BOOL {
        WindowData* wd = Data(hwnd);
        // An object that already has a window is refused, as its old window would keep a pointer
        // to it.
        if (wd == nullptr || m_hWnd != nullptr) return FALSE;
        m_hWnd = hwnd;
        wd->attached.push_back(this);
        wd->wnd = this;
        PreSubclassWindow();
        return TRUE;
    });
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    if (parent == nullptr) return FALSE;
    const HWND item = korvane::GetDlgItem(parent->m_hWnd, static_cast<int>(id));
    return item != nullptr ? SubclassWindow(item) : FALSE;
}

// Lets go of the window without destroying it. The handle is returned even if its record is gone,
// and the object is then free for another window.
HWND CWnd::UnsubclassWindow() {
    return CGuiThread::Call([&]() -> HWND {
        HWND hwnd = m_hWnd;
        if (WindowData* wd = Data(hwnd)) {
            std::erase(wd->attached, this);
            if (wd->wnd == this) wd->wnd = wd->attached.empty() ? nullptr : wd->attached.back();
        }
        m_hWnd = nullptr;
        return hwnd;
    });
}

// Unlike SubclassWindow, this puts the object at the front and makes it the receiver just when
// there is none. Attaching C to a window held by A gives [C, A], with A still getting the
// messages.
BOOL CWnd::Attach(HWND hwnd) {
    return CGuiThread::Call([&]() -> BOOL {
        WindowData* wd = Data(hwnd);
        if (wd == nullptr || m_hWnd != nullptr) return FALSE;
        m_hWnd = hwnd;
        wd->attached.insert(wd->attached.begin(), this);
        if (wd->wnd == nullptr) wd->wnd = this;
        return TRUE;
    });
}

HWND CWnd::Detach() { return UnsubclassWindow(); }

BOOL CWnd::PreCreateWindow(CREATESTRUCT&) { return TRUE; }
void CWnd::PreSubclassWindow() {}
void CWnd::PostNcDestroy() {}

// --- Messages -----------------------------------------------------------------------------

LRESULT CWnd::SendMessage(UINT msg, WPARAM wp, LPARAM lp) const { return korvane::SendMessage(m_hWnd, msg, wp, lp); }
BOOL CWnd::PostMessage(UINT msg, WPARAM wp, LPARAM lp) const { return korvane::PostMessage(m_hWnd, msg, wp, lp); }

LRESULT CWnd::SendDlgItemMessage(int id, UINT msg, WPARAM wp, LPARAM lp) const {
    // A missing control gives a null handle, for which SendMessage returns 0.
    return korvane::SendMessage(korvane::GetDlgItem(m_hWnd, id), msg, wp, lp);
}

// A message goes to the maps first and reaches the default procedure when no handler took it. An
// override of this method sees it before both.
LRESULT CWnd::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT result = 0;
    if (!OnWndMsg(msg, wp, lp, &result)) result = DefWindowProc(msg, wp, lp);
    return result;
}

LRESULT CWnd::DefWindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    return CGuiThread::Call([&]() -> LRESULT {
        WindowData* wd = Data(m_hWnd);
        return wd == nullptr ? 0 : wd->behaviour->DefProc(*wd, msg, wp, lp);
    });
}

// Repeats the message now being routed with its original parameters. Values that a handler changed
// in its own arguments are therefore not seen by the default procedure. Outside a message there is
// nothing to repeat and the result is 0.
LRESULT CWnd::Default() {
    const MSG* m = MessageRouter::Current();
    return m == nullptr ? 0 : DefWindowProc(m->message, m->wParam, m->lParam);
}

const MSG* CWnd::GetCurrentMessage() { return MessageRouter::Current(); }

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// Walks the maps from the most derived class to CWnd and stops at the first entry that matches.
// lookup is the number to search for, while msg is what the handler receives; they differ for
// reflected messages. found tells whether an entry matched, the return value whether its handler
// accepted.
BOOL CWnd::SearchMap(UINT lookup, UINT msg, UINT code, UINT id, WPARAM wp, LPARAM lp, LRESULT* result,
                     bool* found) {
    const bool command = lookup == WM_COMMAND || lookup == WM_NOTIFY;
    // A reflected command is searched in the control's own map, where its id adds nothing, so the
    // message and the notification code are enough.
    const bool reflectedCommand =
        lookup == WM_REFLECT_BASE + WM_COMMAND || lookup == WM_REFLECT_BASE + WM_NOTIFY;
    // The control colour messages have consecutive numbers, and one WM_CTLCOLOR entry in a map
    // serves the whole range.
    const bool ctlColor = lookup >= WM_CTLCOLORMSGBOX && lookup <= WM_CTLCOLORSTATIC;
    const bool reflectedCtlColor =
        lookup >= WM_REFLECT_BASE + WM_CTLCOLORMSGBOX && lookup <= WM_REFLECT_BASE + WM_CTLCOLORSTATIC;
    for (const MessageMap* map = GetMessageMap(); map != nullptr; map = map->base != nullptr ? map->base() : nullptr) {
        for (const MessageMapEntry* e = map->entries; e->handler != nullptr; ++e) {
            bool match;
            // A registered message gets its number at run time, so the entry points to the
            // variable holding it. Zero is what a failed registration leaves there and must not
            // match.
            if (e->registered != nullptr)
                match = *e->registered != 0 && *e->registered == lookup;
            else if (command)
                match = e->message == lookup && e->code == code && id >= e->firstId && id <= e->lastId;
            else if (reflectedCommand)
                match = e->message == lookup && e->code == code;
            else if (ctlColor)
                match = e->message == WM_CTLCOLOR;
            else if (reflectedCtlColor)
                match = e->message == WM_REFLECT_BASE + WM_CTLCOLOR;
            else
                match = e->message == lookup;
            if (!match) continue;
            *found = true;
            // The search ends here even if the handler declines: a base class entry for the same
            // message isn't tried, and the FALSE sends the message on to the default handling.
            return e->handler(this, msg, wp, lp, result) ? TRUE : FALSE;
        }
    }
    *found = false;
    return FALSE;
}

// Commands and notifications take their own routes because they match by code and id and are
// offered to the sending control first. The caller's result is written just when something handled
// the message, so WindowProc can fall back cleanly.
BOOL CWnd::OnWndMsg(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
    if (msg == WM_COMMAND) {
        if (!OnCommand(wp, lp)) return FALSE;
        *result = 0;
        return TRUE;
    }
    if (msg == WM_NOTIFY) {
        // OnNotify reads the header behind this pointer without a test of its own, so a null one
        // is stopped here.
        if (lp == 0) return FALSE;
        LRESULT r = 0;
        if (!OnNotify(wp, lp, &r)) return FALSE;
        *result = r;
        return TRUE;
    }
    LRESULT r = 0;
    bool found = false;
    if (!SearchMap(msg, msg, 0, 0, wp, lp, &r, &found)) return FALSE;
    *result = r;
    return TRUE;
}

// The sending control gets the command first, as a reflected message, and this window's map
// follows if it declines. A null lp means a menu or an accelerator, with no control to ask. For wp
// 0x00030069 the code is 3 and the id 0x69.
BOOL CWnd::OnCommand(WPARAM wp, LPARAM lp) {
    const auto control = reinterpret_cast<HWND>(lp);
    // The test against this object keeps a window that names itself as sender from reflecting the
    // command to itself.
    if (control != nullptr)
        if (CWnd* child = FromHandlePermanent(control); child != nullptr && child != this)
            if (child->OnChildNotify(WM_COMMAND, wp, lp, nullptr)) return TRUE;
    LRESULT r = 0;
    bool found = false;
    return SearchMap(WM_COMMAND, WM_COMMAND, HIWORD(wp), LOWORD(wp), wp, lp, &r, &found);
}

BOOL CWnd::OnNotify(WPARAM wp, LPARAM lp, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lp);
    if (header->hwndFrom != nullptr)
        if (CWnd* child = FromHandlePermanent(header->hwndFrom); child != nullptr && child != this)
            if (child->OnChildNotify(WM_NOTIFY, wp, lp, result)) return TRUE;
    bool found = false;
    return SearchMap(WM_NOTIFY, WM_NOTIFY, header->code, static_cast<UINT>(header->idFrom), wp, lp, result, &found);
}

// Lets a control handle what it sent to its parent. Adding WM_REFLECT_BASE keeps such entries
// apart from those for the control's own messages; the handler still gets the original number and
// parameters.
BOOL CWnd::OnChildNotify(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
    LRESULT r = 0;
    bool found = false;
    BOOL handled = FALSE;
    if (msg == WM_COMMAND)
        handled = SearchMap(WM_REFLECT_BASE + WM_COMMAND, msg, HIWORD(wp), 0, wp, lp, &r, &found);
    else if (msg == WM_NOTIFY)
        handled = SearchMap(WM_REFLECT_BASE + WM_NOTIFY, msg, reinterpret_cast<const NMHDR*>(lp)->code, 0, wp, lp,
                            &r, &found);
    else
        handled = SearchMap(WM_REFLECT_BASE + msg, msg, 0, 0, wp, lp, &r, &found);
    // OnCommand passes no result pointer, since a command has no answer to hand back.
    if (handled && result != nullptr) *result = r;
    return handled;
}

// Offers the message being routed right now to this control. It is meant to be called from a
// parent's handler, while that message is current; at other times it returns FALSE.
BOOL CWnd::SendChildNotifyLastMsg(LRESULT* result) {
    const MSG* m = MessageRouter::Current();
    return m == nullptr ? FALSE : OnChildNotify(m->message, m->wParam, m->lParam, result);
}

BOOL CWnd::ReflectLastMsg(HWND child, LRESULT* result) {
    CWnd* wnd = FromHandlePermanent(child);
    return wnd == nullptr ? FALSE : wnd->SendChildNotifyLastMsg(result);
}

// Handles Tab, Enter and Escape for a dialog. TRUE means that the key is used up and must not be
// delivered as well; FALSE lets it go on as usual.
BOOL CWnd::IsDialogMessage(LPMSG msg) {
    if (msg == nullptr || msg->message != WM_KEYDOWN) return FALSE;
    return CGuiThread::Call([&]() -> BOOL {
        // Accepts keys for the dialog or a window below it. A target without a CWnd object gives
        // null, which IsChild answers with FALSE.
        if (msg->hwnd != m_hWnd && !IsChild(FromHandlePermanent(msg->hwnd))) return FALSE;
        const HWND focus = [] {
            CWnd* f = GetFocus();
            return f != nullptr ? f->m_hWnd : nullptr;
        }();
        switch (static_cast<int>(msg->wParam)) {
            case VK_TAB: {
                std::vector<HWND> stops;
                // Goes through direct children in z-order, which is the tab order, and keeps those
                // that are tab stops, visible and enabled at this moment.
                for (HWND h : ChildrenTopFirst(m_hWnd)) {
                    WindowData* cd = Data(h);
                    if (cd != nullptr && (cd->style & WS_TABSTOP) && (cd->style & WS_VISIBLE) && !(cd->style & WS_DISABLED))
                        stops.push_back(h);
                }
                // With nowhere to go the key is still used up.
                if (stops.empty()) return TRUE;
                // GetKeyState puts the pressed state in the top bit, which makes the value
                // negative.
                const bool back = GetKeyState(VK_SHIFT) < 0;
                auto it = std::find(stops.begin(), stops.end(), focus);
                std::size_t index = 0;
                // When the focus is on none of the stops, Tab starts at the first and Shift+Tab at
                // the last.
                if (it == stops.end())
                    index = back ? stops.size() - 1 : 0;
                else if (back)
                    index = (static_cast<std::size_t>(it - stops.begin()) + stops.size() - 1) % stops.size();
                else
                    index = (static_cast<std::size_t>(it - stops.begin()) + 1) % stops.size();
                if (CWnd* next = FromHandlePermanent(stops[index])) next->SetFocus();
                return TRUE;
            }
            case VK_RETURN: {
                if (WindowData* fd = Data(focus); fd != nullptr && fd->parent == m_hWnd) {
                    // A push button with the focus takes Enter itself, ahead of the dialog's
                    // default button.
                    if (IsPushButton(*fd)) {
                        korvane::SendMessage(m_hWnd, WM_COMMAND, MAKEWPARAM(fd->id, BN_CLICKED),
                                             reinterpret_cast<LPARAM>(focus));
                        return TRUE;
                    }
                    // A multi-line edit that asked for Enter gets it as text.
                    if (platform::equalsNoCase(fd->className, WC_EDIT) && (fd->style & ES_MULTILINE) && (fd->style & ES_WANTRETURN))
                        return FALSE;
                }
                const UINT id = DefaultButtonId(m_hWnd);
                const HWND button = korvane::GetDlgItem(m_hWnd, static_cast<int>(id));
                WindowData* bd = Data(button);
                // A disabled default button swallows Enter. Without such a button the command is
                // still sent, with a null control, so a dialog lacking an OK button can handle
                // IDOK.
                if (bd != nullptr && (bd->style & WS_DISABLED)) return TRUE;
                korvane::SendMessage(m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
                return TRUE;
            }
            case VK_ESCAPE: {
                const HWND button = korvane::GetDlgItem(m_hWnd, IDCANCEL);
                WindowData* bd = Data(button);
                // Escape follows the same rule: a disabled Cancel button blocks it, a missing one
                // doesn't.
                if (bd != nullptr && (bd->style & WS_DISABLED)) return TRUE;
                korvane::SendMessage(m_hWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                                     reinterpret_cast<LPARAM>(button));
                return TRUE;
            }
            default: return FALSE;
        }
    });
}

// --- Text and children --------------------------------------------------------------------

void CWnd::SetWindowText(std::string_view text) { korvane::SetWindowText(m_hWnd, text); }

int CWnd::GetWindowText(std::string& text) const {
    const auto length = static_cast<int>(SendMessage(WM_GETTEXTLENGTH));
    // One byte more than the text for the terminating zero. The resize below cuts the buffer to
    // the count that WM_GETTEXT reported, so the zero isn't part of the string.
    std::string buffer(static_cast<std::size_t>(length) + 1, '\0');
    const auto copied = static_cast<int>(SendMessage(WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data())));
    buffer.resize(static_cast<std::size_t>(std::max(0, copied)));
    text = std::move(buffer);
    return static_cast<int>(text.size());
}

int CWnd::GetWindowText(char* buffer, int size) const { return korvane::GetWindowText(m_hWnd, buffer, size); }

int CWnd::GetWindowTextLength() const { return static_cast<int>(SendMessage(WM_GETTEXTLENGTH)); }

CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(korvane::GetDlgItem(m_hWnd, id)); }

int CWnd::GetDlgCtrlID() const {
    return CGuiThread::Call([&] {
        WindowData* wd = Data(m_hWnd);
        return wd == nullptr ? 0 : static_cast<int>(wd->id);
    });
}

int CWnd::SetDlgCtrlID(int id) {
    return CGuiThread::Call([&] {
        WindowData* wd = Data(m_hWnd);
        if (wd == nullptr) return 0;
        // Hands back the old id while storing the new one in 16 bits; -1 is stored as 65535, and
        // GetDlgItem masks its argument in the same way to find it.
        return static_cast<int>(std::exchange(wd->id, static_cast<UINT>(id) & 0xFFFF));
    });
}

void CWnd::SetDlgItemText(int id, std::string_view text) { korvane::SetWindowText(korvane::GetDlgItem(m_hWnd, id), text); }

int CWnd::GetDlgItemText(int id, std::string& text) const {
    CWnd* item = GetDlgItem(id);
    // Clearing the text keeps the caller from reading what an earlier call left in it.
    if (item == nullptr) {
        text.clear();
        return 0;
    }
    return item->GetWindowText(text);
}

void CWnd::SetDlgItemInt(int id, UINT value, BOOL isSigned) {
    char buffer[32];
    // The same bits print differently: 4294967295 becomes "-1" when signed. 32 bytes are ample for
    // either form.
    if (isSigned)
        std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(value));
    else
        std::snprintf(buffer, sizeof buffer, "%u", value);
    SetDlgItemText(id, buffer);
}

// The whole text must be one decimal number, with spaces allowed around it. "12a" and an empty
// text fail and give 0, so translated is what tells a failure from a real zero.
UINT CWnd::GetDlgItemInt(int id, BOOL* translated, BOOL isSigned) const {
    std::string text;
    GetDlgItemText(id, text);
    const char* begin = text.c_str();
    while (*begin == ' ') ++begin;
    char* end = nullptr;
    // strtoll reports overflow through errno and doesn't clear it on success, so an old value
    // would look like a failure.
    errno = 0;
    // Parsed in 64 bits so the range test sees the true value: 4000000000 is rejected as signed
    // and accepted as unsigned. A signed -5 is returned as 4294967291, which the caller casts
    // back.
    const long long value = std::strtoll(begin, &end, 10);
    while (end != nullptr && *end == ' ') ++end;
    const bool ok = end != begin && end != nullptr && *end == '\0' && errno == 0 &&
                    (isSigned ? (value >= INT32_MIN && value <= INT32_MAX) : (value >= 0 && value <= UINT32_MAX));
    if (translated != nullptr) *translated = ok ? TRUE : FALSE;
    return ok ? static_cast<UINT>(value) : 0;
}

void CWnd::CheckDlgButton(int id, UINT check) { korvane::SendMessage(korvane::GetDlgItem(m_hWnd, id), BM_SETCHECK, check, 0); }

UINT CWnd::IsDlgButtonChecked(int id) const {
    return static_cast<UINT>(korvane::SendMessage(korvane::GetDlgItem(m_hWnd, id), BM_GETCHECK, 0, 0));
}

CWnd* CWnd::GetParent() const { return FromHandle(korvane::GetParent(m_hWnd)); }

// Moves the window in three places: the widget tree, the zOrder lists of both parents, and the
// record's parent. Null makes the widget parentless. The result is the former parent, so it is
// also null after a success if there was none.
CWnd* CWnd::SetParent(CWnd* newParent) {
    return CGuiThread::Call([&]() -> CWnd* {
        WindowData* wd = Data(m_hWnd);
        if (wd == nullptr || !wd->widget) return nullptr;
        const HWND old = wd->parent;
        WindowData* pd = newParent != nullptr ? Data(newParent->m_hWnd) : nullptr;
        // A new parent without a record is refused before anything has been changed.
        if (newParent != nullptr && pd == nullptr) return nullptr;
        // Qt hides a widget when it gets a new parent, so visibility and geometry are saved and
        // put back. isHidden is asked rather than isVisible because a child of a hidden parent is
        // not visible, though nobody hid it.
        const bool hidden = wd->widget->isHidden();
        const QRect geometry = wd->widget->geometry();
        QWidget* target = pd == nullptr ? nullptr : ((wd->style & WS_CHILD) ? pd->host->ClientWidget() : pd->widget.data());
        wd->widget->setParent(target, wd->widget->windowFlags());
        wd->widget->setGeometry(geometry);
        wd->widget->setVisible(!hidden);
        if (wd->style & WS_CHILD) {
            // Top-level windows are not in any zOrder, so the lists are touched for children only.
            if (WindowData* previous = Data(old)) std::erase(previous->zOrder, m_hWnd);
            // On top of its new siblings, as the widget is.
            if (pd != nullptr) pd->zOrder.insert(pd->zOrder.begin(), m_hWnd);
        }
        wd->parent = pd != nullptr ? pd->hwnd : nullptr;
        return FromHandle(old);
    });
}

CWnd* CWnd::GetOwner() const {
    return CGuiThread::Call([&]() -> CWnd* {
        WindowData* wd = Data(m_hWnd);
        return wd == nullptr ? nullptr : FromHandle(wd->parent);
    });
}

// Climbs while the window is a child. It stops at the first one that isn't, so an owned dialog is
// its own top-level parent, not its owner.
CWnd* CWnd::GetTopLevelParent() const {
    return CGuiThread::Call([&]() -> CWnd* {
        HWND h = m_hWnd;
        WindowData* wd = Data(h);
        while (wd != nullptr && (wd->style & WS_CHILD) && wd->parent != nullptr) {
            h = wd->parent;
            wd = Data(h);
        }
        return FromHandle(h);
    });
}

// Next means lower in the z-order and previous means higher. Both give null at the ends instead of
// wrapping round, so a loop over the children with GW_CHILD and GW_HWNDNEXT comes to an end.
CWnd* CWnd::GetWindow(UINT cmd) const {
    return CGuiThread::Call([&]() -> CWnd* {
        WindowData* wd = Data(m_hWnd);
        if (wd == nullptr) return nullptr;
        if (cmd == GW_CHILD) {
            auto kids = ChildrenTopFirst(m_hWnd);
            return kids.empty() ? nullptr : FromHandle(kids.front());
        }
        // A child has a parent but no owner, although the record keeps both in the same field.
        if (cmd == GW_OWNER) return (wd->style & WS_CHILD) ? nullptr : FromHandle(wd->parent);
        auto siblings = Siblings(*wd);
        if (siblings.empty()) return nullptr;
        if (cmd == GW_HWNDFIRST) return FromHandle(siblings.front());
        if (cmd == GW_HWNDLAST) return FromHandle(siblings.back());
        auto it = std::find(siblings.begin(), siblings.end(), m_hWnd);
        if (it == siblings.end()) return nullptr;
        if (cmd == GW_HWNDNEXT) return it + 1 == siblings.end() ? nullptr : FromHandle(*(it + 1));
        if (cmd == GW_HWNDPREV) return it == siblings.begin() ? nullptr : FromHandle(*(it - 1));
        return nullptr;
    });
}

CWnd* CWnd::GetNextWindow(UINT cmd) const { return GetWindow(cmd); }

// True at any depth, but not for the window itself. The climb ends at a top-level window, so an
// owned popup doesn't count as a child of its owner.
BOOL CWnd::IsChild(const CWnd* wnd) const {
    if (wnd == nullptr) return FALSE;
    return CGuiThread::Call([&]() -> BOOL {
        WindowData* wd = Data(wnd->m_hWnd);
        while (wd != nullptr && (wd->style & WS_CHILD)) {
            if (wd->parent == m_hWnd) return TRUE;
            wd = Data(wd->parent);
        }
        return FALSE;
    });
}

// --- State --------------------------------------------------------------------------------

BOOL CWnd::ShowWindow(int cmd) { return korvane::ShowWindow(m_hWnd, cmd); }
BOOL CWnd::IsWindowVisible() const { return korvane::IsWindowVisible(m_hWnd); }
BOOL CWnd::EnableWindow(BOOL enable) { return korvane::EnableWindow(m_hWnd, enable); }

BOOL CWnd::IsWindowEnabled() const {
    return CGuiThread::Call([&]() -> BOOL {
        WindowData* wd = Data(m_hWnd);
        return wd != nullptr && !(wd->style & WS_DISABLED) ? TRUE : FALSE;
    });
}

DWORD CWnd::GetStyle() const { return static_cast<DWORD>(GetWindowLong(m_hWnd, GWL_STYLE)); }
DWORD CWnd::GetExStyle() const { return static_cast<DWORD>(GetWindowLong(m_hWnd, GWL_EXSTYLE)); }

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) {
    const DWORD old = GetStyle();
    // Removal comes before adding, so a bit named in both ends up set. From binary 0110, removing
    // 0010 and adding 1000 gives 1100.
    const DWORD now = (old & ~remove) | add;
    if (now == old) return FALSE;
    SetWindowLong(m_hWnd, GWL_STYLE, static_cast<LONG>(now));
    // With flags the caller also wants the window updated. The added ones keep size, place,
    // z-order and activation as they are, so the zeros passed are ignored.
    if (flags != 0) SetWindowPos(nullptr, 0, 0, 0, 0, flags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) {
    const DWORD old = GetExStyle();
    const DWORD now = (old & ~remove) | add;
    // FALSE here means that nothing changed, not that the call failed.
    if (now == old) return FALSE;
    SetWindowLong(m_hWnd, GWL_EXSTYLE, static_cast<LONG>(now));
    if (flags != 0) SetWindowPos(nullptr, 0, 0, 0, 0, flags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

// --- Geometry -----------------------------------------------------------------------------

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
    SetWindowPos(nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

void CWnd::MoveWindow(LPCRECT rect, BOOL repaint) {
    if (rect != nullptr) MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
    // A null insertAfter is the same as wndTop: the window goes to the top unless SWP_NOZORDER is
    // given.
    return korvane::SetWindowPos(m_hWnd, insertAfter != nullptr ? insertAfter->m_hWnd : nullptr, x, y, cx, cy, flags);
}

void CWnd::GetWindowRect(LPRECT rect) const { korvane::GetWindowRect(m_hWnd, rect); }
void CWnd::GetClientRect(LPRECT rect) const { korvane::GetClientRect(m_hWnd, rect); }

void CWnd::ClientToScreen(LPPOINT point) const {
    if (point == nullptr) return;
    CGuiThread::Call([&] {
        // For a window without a record the point is left as it was.
        if (WindowData* wd = Data(m_hWnd)) {
            const QPoint o = WindowGeometry::ClientOrigin(*wd);
            point->x += o.x();
            point->y += o.y();
        }
    });
}

void CWnd::ClientToScreen(LPRECT rect) const {
    if (rect == nullptr) return;
    // Mapping 0, 0 yields the client origin on the screen, which then shifts the whole rectangle
    // and leaves its size alone.
    POINT o{0, 0};
    ClientToScreen(&o);
    OffsetRect(rect, o.x, o.y);
}

void CWnd::ScreenToClient(LPPOINT point) const {
    if (point == nullptr) return;
    POINT o{0, 0};
    // The reverse of the mapping above: with the client origin at 100, 50, the screen point 130,
    // 70 becomes 30, 20.
    ClientToScreen(&o);
    point->x -= o.x;
    point->y -= o.y;
}

void CWnd::ScreenToClient(LPRECT rect) const {
    if (rect == nullptr) return;
    POINT o{0, 0};
    ClientToScreen(&o);
    OffsetRect(rect, -o.x, -o.y);
}

// Goes by way of the screen, so the two windows needn't be related. Without a target the result
// stays in screen coordinates.
void CWnd::MapWindowPoints(CWnd* to, LPRECT rect) const {
    if (rect == nullptr) return;
    ClientToScreen(rect);
    if (to != nullptr) to->ScreenToClient(rect);
}

void CWnd::MapWindowPoints(CWnd* to, LPPOINT points, UINT count) const {
    for (UINT i = 0; points != nullptr && i < count; ++i) {
        ClientToScreen(&points[i]);
        if (to != nullptr) to->ScreenToClient(&points[i]);
    }
}

// A child is centred in its parent's client area, in the parent's coordinates. A top-level window
// is centred on its owner, or on the work area if no owner can be seen, and is then kept inside
// the work area.
void CWnd::CenterWindow(CWnd* alternateOwner) {
    CGuiThread::Call([&] {
        WindowData* wd = Data(m_hWnd);
        if (wd == nullptr) return;
        const QRect self = WindowGeometry::WindowRect(*wd);
        QRect area;
        if (wd->style & WS_CHILD) {
            if (WindowData* pd = Data(wd->parent)) area = WindowGeometry::ClientRect(*pd);
        } else {
            RECT work{};
            SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
            const QRect workArea(work.left, work.top, work.right - work.left, work.bottom - work.top);
            // An owner given by the caller comes first, then the recorded one, then the main
            // window, unless that is the window being centred.
            HWND owner = alternateOwner != nullptr ? alternateOwner->m_hWnd : wd->parent;
            if (owner == nullptr)
                if (CWnd* main = AfxGetMainWnd(); main != nullptr && main->m_hWnd != m_hWnd) owner = main->m_hWnd;
            WindowData* od = Data(owner);
            // Centring on a hidden or minimized owner would put the window at a place the user
            // can't relate to anything.
            if (od != nullptr && od->widget && od->widget->isVisible() && !od->widget->isMinimized()) {
                area = WindowGeometry::WindowRect(*od);
                // A child's rectangle is relative to its parent, while the window being placed
                // needs screen coordinates.
                if (od->style & WS_CHILD) area.moveTopLeft(od->widget->mapToGlobal(QPoint(0, 0)));
            } else {
                area = workArea;
            }
            QPoint topLeft(area.left() + (area.width() - self.width()) / 2, area.top() + (area.height() - self.height()) / 2);
            // QRect::right is one less than left plus width, hence the + 1. The outer max wins for
            // a window larger than the work area: with 1920 available and a width of 2000 the
            // limit is -80, and 0 is used, so the left and top edges stay reachable.
            topLeft.setX(std::max(workArea.left(), std::min(topLeft.x(), workArea.right() + 1 - self.width())));
            topLeft.setY(std::max(workArea.top(), std::min(topLeft.y(), workArea.bottom() + 1 - self.height())));
            korvane::SetWindowPos(m_hWnd, nullptr, topLeft.x(), topLeft.y(), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            // Centred within the work area as the window's frame will stand, title bar counted
            // (before the manager has framed it, its rectangle is without the title bar).
            if (WindowData* placed = Data(m_hWnd); placed != nullptr && placed->widget && placed->widget->isVisible())
                detail::MonitorFit::Keep(*placed->widget);
            return;
        }
        korvane::SetWindowPos(m_hWnd, nullptr, area.left() + (area.width() - self.width()) / 2,
                              area.top() + (area.height() - self.height()) / 2, 0, 0,
                              SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    });
}

BOOL CWnd::BringWindowToTop() {
    return CGuiThread::Call([&]() -> BOOL {
        WindowData* wd = Data(m_hWnd);
        if (wd == nullptr || !wd->widget) return FALSE;
        WindowStacking::Raise(*wd->widget);
        if (!(wd->style & WS_CHILD) && wd->widget->isVisible()) wd->widget->activateWindow();
        return TRUE;
    });
}

BOOL CWnd::SetForegroundWindow() { return korvane::SetForegroundWindow(m_hWnd); }

CWnd* CWnd::SetActiveWindow() {
    // Read before the call below changes it.
    CWnd* previous = GetActiveWindow();
    SetForegroundWindow();
    return previous;
}

// The top-level window is activated first, since Qt gives keyboard focus to widgets of the active
// window. The former focus window is returned even if this one can't take the focus.
CWnd* CWnd::SetFocus() {
    return CGuiThread::Call([&]() -> CWnd* {
        CWnd* previous = GetFocus();
        WindowData* wd = Data(m_hWnd);
        if (wd == nullptr || !wd->widget) return previous;
        QWidget* top = wd->widget->window();
        if (top != nullptr && top->isVisible() && !top->isActiveWindow()) top->activateWindow();
        wd->widget->setFocus(Qt::OtherFocusReason);
        return previous;
    });
}

CWnd* CWnd::GetFocus() {
    return CGuiThread::Call([]() -> CWnd* {
        // The focus may sit on an inner Qt widget of a control. Climbing through the parents finds
        // the nearest widget that stands for a registered window.
        for (QWidget* w = QApplication::focusWidget(); w != nullptr; w = w->parentWidget())
            if (auto* host = dynamic_cast<detail::WndHostBase*>(w); host != nullptr && WindowRegistry::Exists(host->hwnd))
                return FromHandlePermanent(host->hwnd);
        return nullptr;
    });
}

CWnd* CWnd::SetCapture() { return FromHandle(korvane::SetCapture(m_hWnd)); }
CWnd* CWnd::GetCapture() { return FromHandle(korvane::GetCapture()); }

CWnd* CWnd::GetActiveWindow() {
    return CGuiThread::Call([]() -> CWnd* {
        QWidget* active = QApplication::activeWindow();
        // When a window that isn't one of this framework's hosts is active, the answer is null.
        if (auto* host = dynamic_cast<detail::WndHostBase*>(active); host != nullptr) return FromHandlePermanent(host->hwnd);
        return nullptr;
    });
}

CWnd* CWnd::GetForegroundWindow() { return GetActiveWindow(); }

// --- Painting -----------------------------------------------------------------------------

void CWnd::Invalidate(BOOL erase) { korvane::InvalidateRect(m_hWnd, nullptr, erase); }
void CWnd::InvalidateRect(LPCRECT rect, BOOL erase) { korvane::InvalidateRect(m_hWnd, rect, erase); }

void CWnd::UpdateWindow() {
    CGuiThread::Call([&] {
        WindowData* wd = Data(m_hWnd);
        // repaint draws before it returns, whereas Invalidate merely queues an update that Qt may
        // merge with others.
        if (wd != nullptr && wd->host != nullptr && wd->widget->isVisible()) wd->host->ClientWidget()->repaint();
    });
}

BOOL CWnd::RedrawWindow(LPCRECT rect, void*, UINT flags) {
    return CGuiThread::Call([&]() -> BOOL {
        WindowData* wd = Data(m_hWnd);
        if (wd == nullptr || wd->host == nullptr) return FALSE;
        QWidget* client = wd->host->ClientWidget();
        const QRect area = rect != nullptr ? QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top)
                                           : client->rect();
        // The two steps are independent: this one queues a paint for later, the next one draws at
        // once, and the flags may ask for either or both.
        if (flags & (RDW_INVALIDATE | RDW_ERASE | RDW_FRAME)) client->update(area);
        if ((flags & (RDW_UPDATENOW | RDW_ERASENOW)) && client->isVisible()) client->repaint(area);
        return TRUE;
    });
}

void CWnd::SetRedraw(BOOL redraw) { SendMessage(WM_SETREDRAW, redraw); }

// The caller owns the result and must give it to ReleaseDC, which deletes it.
CDC* CWnd::GetDC() { return new CClientDC(this); }

int CWnd::ReleaseDC(CDC* dc) {
    delete dc;
    return 1;
}

CFont* CWnd::GetFont() const {
    auto font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    return font != nullptr ? CFont::FromHandle(font) : nullptr;
}

void CWnd::SetFont(CFont* font, BOOL redraw) {
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font != nullptr ? font->m_hObject : nullptr), redraw);
}

HICON CWnd::SetIcon(HICON icon, BOOL big) {
    return reinterpret_cast<HICON>(SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

HICON CWnd::GetIcon(BOOL big) const {
    return CGuiThread::Call([&]() -> HICON {
        WindowData* wd = Data(m_hWnd);
        if (wd == nullptr) return nullptr;
        return big ? wd->bigIcon : wd->smallIcon;
    });
}

// --- Timers, boxes, menus -----------------------------------------------------------------

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, void*) { return CTimerQueue::Set(m_hWnd, id, elapse); }
BOOL CWnd::KillTimer(UINT_PTR id) { return CTimerQueue::Kill(m_hWnd, id); }

int CWnd::MessageBox(std::string_view text, std::string_view caption, UINT type) {
    return korvane::MessageBox(m_hWnd, text, caption, type);
}

// Made on first use and owned by the window's record, so items a program appends are still there
// on the next call, and the pointer must not be used after the window is destroyed. The BOOL
// argument is ignored.
CMenu* CWnd::GetSystemMenu(BOOL) const {
    return CGuiThread::Call([&]() -> CMenu* {
        WindowData* wd = Data(m_hWnd);
        if (wd == nullptr) return nullptr;
        if (!wd->systemMenu) {
            // The window commands its frame offers; a program appends its own items below them.
            wd->systemMenu = std::make_unique<CMenu>();
            wd->systemMenu->CreatePopupMenu();
            if (wd->style & WS_MINIMIZEBOX) wd->systemMenu->AppendMenu(MF_STRING, SC_MINIMIZE, "Mi&nimize");
            if (wd->style & WS_MAXIMIZEBOX) wd->systemMenu->AppendMenu(MF_STRING, SC_MAXIMIZE, "Ma&ximize");
            wd->systemMenu->AppendMenu(MF_STRING, SC_CLOSE, "&Close");
        }
        return wd->systemMenu.get();
    });
}

// --- Default handlers ---------------------------------------------------------------------

int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnWindowPosChanged(WINDOWPOS*) { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnEnable(BOOL) { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }
void CWnd::OnInitMenuPopup(CMenu*, UINT, BOOL) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMouseHover(UINT, CPoint) { Default(); }
void CWnd::OnMouseLeave() { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }

// The control is asked first through its reflected handler, so a control class can choose its own
// colours. The parent's default brush is used when it declines.
HBRUSH CWnd::OnCtlColor(CDC*, CWnd* wnd, UINT) {
    LRESULT r = 0;
    if (wnd != nullptr && wnd != this && wnd->SendChildNotifyLastMsg(&r)) return reinterpret_cast<HBRUSH>(r);
    return reinterpret_cast<HBRUSH>(Default());
}

void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT dis) {
    // Menu items have no control window to reflect to, so the menu class draws them itself.
    if (dis != nullptr && dis->CtlType == ODT_MENU) {
        CMenu::DrawOwnerItem(dis);
        return;
    }
    if (dis != nullptr && ReflectLastMsg(dis->hwndItem)) return;
    Default();
}

void CWnd::OnMeasureItem(int id, LPMEASUREITEMSTRUCT mis) {
    if (mis != nullptr && mis->CtlType == ODT_MENU) {
        CMenu::MeasureOwnerItem(mis);
        return;
    }
    // This structure is matched by the control's id instead of a handle, which is why the child is
    // looked up here.
    if (CWnd* child = GetDlgItem(id); child != nullptr && child->SendChildNotifyLastMsg()) return;
    Default();
}

void CWnd::OnHScroll(UINT, UINT, CScrollBar* bar) {
    // A null bar means the window's own scroll bar, which has no control that could take the
    // message.
    if (bar != nullptr && bar != this && bar->SendChildNotifyLastMsg()) return;
    Default();
}

void CWnd::OnVScroll(UINT, UINT, CScrollBar* bar) {
    if (bar != nullptr && bar != this && bar->SendChildNotifyLastMsg()) return;
    Default();
}

// The list box's answer is passed back, since the sender of the message acts on the result.
int CWnd::OnVKeyToItem(UINT, CWnd* listBox, UINT) {
    LRESULT r = 0;
    if (listBox != nullptr && listBox != this && listBox->SendChildNotifyLastMsg(&r)) return static_cast<int>(r);
    return static_cast<int>(Default());
}

const MessageMap* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

const MessageMap* CWnd::GetThisMessageMap() {
    using ThisClass = CWnd;
    // The entry with a null handler ends the loop in SearchMap and must stay last. The tables are
    // static because the map returned points into them.
    static const MessageMapEntry entries[] = {
        ON_WM_CTLCOLOR()
        ON_WM_DRAWITEM()
        ON_WM_MEASUREITEM()
        ON_WM_HSCROLL()
        ON_WM_VSCROLL()
        KORVANE_MSG_ENTRY(WM_VKEYTOITEM,
                          *res_ = self_->OnVKeyToItem(LOWORD(wp_), CWnd::FromHandle(reinterpret_cast<HWND>(lp_)), HIWORD(wp_)))
        {0, 0, 0, 0, nullptr, nullptr}};
    // The null base marks the root of the chain, where SearchMap stops climbing.
    static const MessageMap map = {nullptr, entries};
    return &map;
}

// --- The same operations by handle ---------------------------------------------------------

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Picks the route for a message: broadcast, a window of another program through the bus, or a
    // local window on the GUI thread, whose answer is returned once its handler is done.
    if (hwnd == nullptr) return 0;
    if (hwnd == HWND_BROADCAST) {
        for (HWND h : WindowRegistry::TopLevels()) SendMessage(h, msg, wp, lp);
        // Other programs get a broadcast by post, so the sender doesn't wait for them.
        if (auto hooks = CMessageBusSeam::Hooks(); hooks.post) hooks.post(HWND_BROADCAST, msg, wp, lp);
        return 0;
    }
    if (!WindowRegistry::Exists(hwnd)) {
        // A number given out here without a window behind it belonged to a destroyed window; the
        // message is dropped instead of being offered to other programs.
        if (WindowRegistry::IsOwnNumber(hwnd)) return 0;
        auto hooks = CMessageBusSeam::Hooks();
        if (hooks.send)
            if (auto r = hooks.send(hwnd, msg, wp, lp)) return *r;
        return 0;
    }
    return CGuiThread::Call([&] { return MessageRouter::Call(hwnd, msg, wp, lp); });
}

// Takes the same routes as SendMessage without waiting. TRUE means that the message was accepted,
// not that a handler has seen it.
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (hwnd == nullptr) return FALSE;
    if (hwnd == HWND_BROADCAST) {
        for (HWND h : WindowRegistry::TopLevels()) PostMessage(h, msg, wp, lp);
        if (auto hooks = CMessageBusSeam::Hooks(); hooks.post) hooks.post(HWND_BROADCAST, msg, wp, lp);
        return TRUE;
    }
    if (!WindowRegistry::Exists(hwnd)) {
        if (WindowRegistry::IsOwnNumber(hwnd)) return FALSE;
        auto hooks = CMessageBusSeam::Hooks();
        return hooks.post && hooks.post(hwnd, msg, wp, lp) ? TRUE : FALSE;
    }
    // The parameters are copied because the caller has moved on by the time this runs, so memory
    // that lp points to must live until delivery. The window is looked up again, as it may be
    // destroyed while the message waits.
    CGuiThread::Post([=] {
        if (WindowRegistry::Exists(hwnd)) MessageRouter::Deliver(hwnd, msg, wp, lp);
    });
    return TRUE;
}

BOOL IsWindow(HWND hwnd) { return hwnd != nullptr && WindowRegistry::Exists(hwnd) ? TRUE : FALSE; }

// Goes by the style bits, not by what Qt shows. Each window up to the first that isn't a child
// must be marked visible; a hidden owner doesn't matter.
BOOL IsWindowVisible(HWND hwnd) {
    if (!IsWindow(hwnd)) return FALSE;
    return CGuiThread::Call([&]() -> BOOL {
        WindowData* wd = Data(hwnd);
        while (wd != nullptr) {
            if (!(wd->style & WS_VISIBLE)) return FALSE;
            if (!(wd->style & WS_CHILD)) return TRUE;
            wd = Data(wd->parent);
        }
        return FALSE;
    });
}

BOOL DestroyWindow(HWND hwnd) {
    if (!IsWindow(hwnd)) return FALSE;
    return CGuiThread::Call([&] { return DestroyNow(hwnd); });
}

// Returns whether the window was visible before, so FALSE after a successful first show is normal.
BOOL ShowWindow(HWND hwnd, int cmd) {
    if (!IsWindow(hwnd)) return FALSE;
    return CGuiThread::Call([&]() -> BOOL {
        WindowData* wd = Data(hwnd);
        if (wd == nullptr || !wd->widget) return FALSE;
        const bool wasVisible = (wd->style & WS_VISIBLE) != 0;
        const bool show = cmd != SW_HIDE;
        // The message goes out when visibility really changes, and before the widget does. Its
        // handler may destroy the window, so the record is fetched again.
        if (show != wasVisible) {
            MessageRouter::Call(*wd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
            wd = Data(hwnd);
            if (wd == nullptr || !wd->widget) return wasVisible ? TRUE : FALSE;
        }
        QWidget* w = wd->widget;
        if (show)
            wd->style |= WS_VISIBLE;
        else
            wd->style &= ~WS_VISIBLE;
        const bool topLevel = !(wd->style & WS_CHILD);
        const bool activate = cmd == SW_SHOW || cmd == SW_SHOWNORMAL || cmd == SW_RESTORE || cmd == SW_SHOWMAXIMIZED;
        const bool minMax = cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE ||
                            cmd == SW_SHOWMAXIMIZED;
        // Fitted to the monitor while still hidden, so the user doesn't see it jump. Minimized and
        // maximized windows get their place from the window manager instead.
        if (topLevel && show && !w->isVisible() && !minMax) {
            detail::MonitorFit::Keep(*w);
            wd->keptFrame = detail::MonitorFit::Margins(*w);
        }
        // Qt reads this attribute when the widget is shown, so it has to be set before the switch.
        w->setAttribute(Qt::WA_ShowWithoutActivating, !activate);
        switch (cmd) {
            case SW_HIDE: w->hide(); break;
            case SW_MINIMIZE:
            case SW_SHOWMINIMIZED:
            case SW_SHOWMINNOACTIVE:
                // The minimized, maximized and normal states exist for top-level windows; a child
                // is simply shown.
                if (topLevel) w->showMinimized(); else w->show();
                break;
            case SW_SHOWMAXIMIZED:
                if (topLevel) w->showMaximized(); else w->show();
                break;
            case SW_RESTORE:
            case SW_SHOWNORMAL:
                if (topLevel) w->showNormal(); else w->show();
                break;
            default: w->show(); break;
        }
        if (topLevel && show && activate) {
            WindowStacking::Raise(*w);
            w->activateWindow();
        }
        return wasVisible ? TRUE : FALSE;
    });
}

BOOL SetWindowText(HWND hwnd, std::string_view text) {
    if (!IsWindow(hwnd)) return FALSE;
    // A string_view needn't end in a zero, but WM_SETTEXT takes a C string. The copy lives until
    // the handler has returned.
    const std::string copy(text);
    return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(copy.c_str())) != 0 ? TRUE : FALSE;
}

int GetWindowText(HWND hwnd, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    // Leaves a valid empty string if the window doesn't exist or its handler writes nothing.
    buffer[0] = '\0';
    return static_cast<int>(SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

// Looks at direct children only. If several share an id, the one highest in the z-order is found.
// The mask lets an id of -1 match a stored 65535.
HWND GetDlgItem(HWND dialog, int id) {
    if (!IsWindow(dialog)) return nullptr;
    const UINT wanted = static_cast<UINT>(id) & 0xFFFF;
    return CGuiThread::Call([&]() -> HWND {
        for (HWND h : ChildrenTopFirst(dialog))
            if (WindowData* cd = Data(h); cd != nullptr && cd->id == wanted) return h;
        return nullptr;
    });
}

// For a top-level window this is its owner, as both are kept in the same field.
HWND GetParent(HWND hwnd) {
    if (!IsWindow(hwnd)) return nullptr;
    return CGuiThread::Call([&]() -> HWND {
        WindowData* wd = Data(hwnd);
        return wd == nullptr ? nullptr : wd->parent;
    });
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    if (rect == nullptr || !IsWindow(hwnd)) return FALSE;
    return CGuiThread::Call([&]() -> BOOL {
        WindowData* wd = Data(hwnd);
        if (wd == nullptr || !wd->widget) return FALSE;
        QRect r = WindowGeometry::WindowRect(*wd);
        // A child's stored rectangle is relative to its parent, so its corner is mapped to the
        // screen.
        if (wd->style & WS_CHILD) r.moveTopLeft(wd->widget->mapToGlobal(QPoint(0, 0)));
        *rect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
        return TRUE;
    });
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    if (rect == nullptr || !IsWindow(hwnd)) return FALSE;
    return CGuiThread::Call([&]() -> BOOL {
        WindowData* wd = Data(hwnd);
        if (wd == nullptr) return FALSE;
        const QRect r = WindowGeometry::ClientRect(*wd);
        *rect = RECT{0, 0, r.width(), r.height()};
        return TRUE;
    });
}

// Starts from the present rectangle and changes the parts that the flags don't exclude. Placing
// and restacking come before showing, so the window appears in its final position; the change is
// reported after that.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    if (!IsWindow(hwnd)) return FALSE;
    return CGuiThread::Call([&]() -> BOOL {
        WindowData* wd = Data(hwnd);
        if (wd == nullptr || !wd->widget) return FALSE;
        QRect r = WindowGeometry::WindowRect(*wd);
        if (!(flags & SWP_NOMOVE)) {
            r.moveTopLeft(QPoint(x, y));
            WindowGeometry::NoteMoveAsked(hwnd);
        }
        // A negative size counts as zero.
        if (!(flags & SWP_NOSIZE)) r.setSize(QSize(std::max(0, cx), std::max(0, cy)));
        WindowGeometry::Place(*wd, r);
        if (!(flags & SWP_NOZORDER)) ApplyZOrder(*wd, insertAfter);
        if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
        if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
        // Showing, hiding and reporting can all run handlers that destroy the window, so the
        // record is fetched again before each further use.
        if ((wd = Data(hwnd)) != nullptr) WindowGeometry::Report(*wd);
        if ((wd = Data(hwnd)) != nullptr && wd->host != nullptr && !(flags & SWP_NOREDRAW))
            wd->host->ClientWidget()->update();
        return TRUE;
    });
}

BOOL InvalidateRect(HWND hwnd, LPCRECT rect, BOOL) {
    if (!IsWindow(hwnd)) return FALSE;
    return CGuiThread::Call([&]() -> BOOL {
        WindowData* wd = Data(hwnd);
        if (wd == nullptr || wd->host == nullptr) return FALSE;
        QWidget* client = wd->host->ClientWidget();
        if (rect == nullptr)
            client->update();
        else
            client->update(QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top));
        return TRUE;
    });
}

BOOL SetForegroundWindow(HWND hwnd) {
    if (!IsWindow(hwnd)) return FALSE;
    return CGuiThread::Call([&]() -> BOOL {
        WindowData* wd = Data(hwnd);
        if (wd == nullptr || !wd->widget) return FALSE;
        // A child's handle brings forward the top-level window that contains it.
        QWidget* top = wd->widget->window();
        WindowStacking::Raise(*top);
        if (top->isVisible()) top->activateWindow();
        return TRUE;
    });
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    if (!IsWindow(hwnd)) return FALSE;
    return CGuiThread::Call([&]() -> BOOL {
        WindowData* wd = Data(hwnd);
        if (wd == nullptr || !wd->widget) return FALSE;
        const bool wasDisabled = (wd->style & WS_DISABLED) != 0;
        if (enable)
            wd->style &= ~WS_DISABLED;
        else
            wd->style |= WS_DISABLED;
        wd->widget->setEnabled(enable != FALSE);
        // The names make this look reversed. Was disabled and now enabled is true == true, and was
        // enabled and now disabled is false == false: both are changes. Enabling an enabled window
        // compares false with true and sends nothing.
        if (wasDisabled == (enable != FALSE)) MessageRouter::Call(*wd, WM_ENABLE, enable ? TRUE : FALSE, 0);
        return wasDisabled ? TRUE : FALSE;
    });
}

LONG GetWindowLong(HWND hwnd, int index) {
    if (!IsWindow(hwnd)) return 0;
    return CGuiThread::Call([&]() -> LONG {
        WindowData* wd = Data(hwnd);
        if (wd == nullptr) return 0;
        switch (index) {
            case GWL_STYLE: return static_cast<LONG>(wd->style);
            case GWL_EXSTYLE: return static_cast<LONG>(wd->exStyle);
            case GWL_ID: return static_cast<LONG>(wd->id);
            default: return 0;
        }
    });
}

// Returns the former value. An unknown index gives 0 and changes nothing.
LONG SetWindowLong(HWND hwnd, int index, LONG value) {
    if (!IsWindow(hwnd)) return 0;
    return CGuiThread::Call([&]() -> LONG {
        WindowData* wd = Data(hwnd);
        if (wd == nullptr) return 0;
        const DWORD oldStyle = wd->style;
        const DWORD oldExStyle = wd->exStyle;
        switch (index) {
            case GWL_STYLE: {
                wd->style = static_cast<DWORD>(value);
                // The exclusive or leaves the bits that differ, so the widget is touched when this
                // bit really changed. Unlike EnableWindow and ShowWindow, this sends no WM_ENABLE
                // or WM_SHOWWINDOW itself.
                if ((oldStyle ^ wd->style) & WS_DISABLED) wd->widget->setEnabled(!(wd->style & WS_DISABLED));
                if ((oldStyle ^ wd->style) & WS_VISIBLE) wd->widget->setVisible((wd->style & WS_VISIBLE) != 0);
                wd->behaviour->StyleChanged(*wd, oldStyle, oldExStyle);
                return static_cast<LONG>(oldStyle);
            }
            case GWL_EXSTYLE: {
                wd->exStyle = static_cast<DWORD>(value);
                // Being topmost applies to top-level windows, and the change has to reach the
                // widget's flags and stacking as well as the record.
                if (((oldExStyle ^ wd->exStyle) & WS_EX_TOPMOST) && !(wd->style & WS_CHILD))
                    ApplyZOrder(*wd, (wd->exStyle & WS_EX_TOPMOST) ? HWND_TOPMOST : HWND_NOTOPMOST);
                wd->behaviour->StyleChanged(*wd, oldStyle, oldExStyle);
                return static_cast<LONG>(oldExStyle);
            }
            case GWL_ID: return static_cast<LONG>(std::exchange(wd->id, static_cast<UINT>(value) & 0xFFFF));
            default: return 0;
        }
    });
}

// A null class or title matches anything, and both are compared without regard to case. Windows of
// this process are preferred; the bus is asked if none fits, or straight away when the GUI thread
// isn't available.
HWND FindWindow(const char* className, const char* windowName) {
    if (CGuiThread::Available()) {
        const HWND local = CGuiThread::Call([&]() -> HWND {
            for (HWND h : WindowRegistry::TopLevels()) {
                WindowData* wd = Data(h);
                // A window being torn down still has a record but is of no use to the caller.
                if (wd == nullptr || wd->destroying) continue;
                if (className != nullptr && !platform::equalsNoCase(wd->className, className)) continue;
                if (windowName != nullptr && !platform::equalsNoCase(wd->behaviour->Text(*wd), windowName)) continue;
                return h;
            }
            return nullptr;
        });
        if (local != nullptr) return local;
    }
    auto hooks = CMessageBusSeam::Hooks();
    return hooks.findWindow ? hooks.findWindow(className, windowName) : nullptr;
}

UINT RegisterWindowMessage(std::string_view name) {
    if (name.empty()) return 0;
    // One table per suite gives out the numbers, so every program of the suite agrees on
    // them whenever it registers.
    try {
        return platform::MessageBus::registerMessage(name);
    } catch (const std::exception& e) {
        // The precision is given because the name needn't end in a zero. The 0 returned afterwards
        // is the value that SearchMap refuses to match.
        std::fprintf(stderr, "RegisterWindowMessage(\"%.*s\"): %s\n", static_cast<int>(name.size()), name.data(),
                     e.what());
        return 0;
    }
}

BOOL RegisterClass(const WNDCLASS* wc) { return wc != nullptr && detail::RegisterClassAttributes(*wc) ? TRUE : FALSE; }

// Builds the class name from the attributes themselves, so equal attributes give the same name and
// are registered once. A class style of 8, for instance, gives a name starting with "Afx:8:".
const char* AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
    static std::mutex mutex;
    // Entries of a std::map stay where they are when others are added, and none is removed here,
    // so the pointer returned remains valid for later callers.
    static std::map<std::string, std::string> names;
    char name[96];
    std::snprintf(name, sizeof name, "Afx:%x:%p:%p:%p", classStyle, static_cast<void*>(cursor),
                  static_cast<void*>(background), static_cast<void*>(icon));
    std::lock_guard lock(mutex);
    auto [it, added] = names.emplace(name, name);
    if (added) {
        WNDCLASS wc;
        wc.style = classStyle;
        wc.hCursor = cursor;
        wc.hbrBackground = background;
        wc.hIcon = icon;
        wc.lpszClassName = it->second.c_str();
        detail::RegisterClassAttributes(wc);
    }
    return it->second.c_str();
}

}  // namespace korvane
