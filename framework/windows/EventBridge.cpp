/*
 * Turns the Qt events of a hosted window into Windows messages and lets default message handling
 * reach Qt again. Translate picks a handler by event type; the handler builds the message and
 * usually calls the window procedure with the event on the host's pending stack. When the
 * procedure falls through to default handling, Forward finds that entry and gives the event to Qt.
 * Mouse and key input passes PreTranslateMessage first and updates InputState before the message
 * goes out. Translate returns true when the event is dealt with, with the event handler's answer
 * in result, and false when Qt should go on with it.
 */
#include <QApplication>
#include <QWindow>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QTimer>

#include "framework/drawing/DC.h"
#include "framework/windows/InputState.h"
#include "framework/windows/MessageRouter.h"
#include "framework/drawing/PaintSession.h"
#include "framework/windows/WinConstants.h"
#include "framework/windows/WindowBehaviour.h"
#include "framework/windows/WindowGeometry.h"
#include "framework/windows/WindowRegistry.h"
#include "framework/windows/WndHost.h"
#include "framework/windows/Wnd.h"

namespace korvane::detail {

WndHostBase::~WndHostBase() = default;

namespace {

// The window that last received WM_SETFOCUS through Translate. The next FocusIn reports it as the
// window losing the focus, and FocusOut clears it.
HWND g_focus = nullptr;

// Climbs from a Qt widget to the nearest host that still has a registered window, so an inner
// widget such as a viewport resolves to the window around it. Null when no ancestor is a host.
HWND HwndOfWidget(QWidget* widget) {
    for (QWidget* w = widget; w != nullptr; w = w->parentWidget())
        if (auto* host = dynamic_cast<WndHostBase*>(w); host != nullptr && WindowRegistry::Exists(host->hwnd))
            return host->hwnd;
    return nullptr;
}

// Calls the procedure with the Qt event pending, so that its default handling reaches Qt.
void CallWithPending(WndHostBase& host, QEvent* event, bool viewportEvent, UINT msg, WPARAM wp, LPARAM lp) {
    // Messages nest, since a procedure can trigger further Qt events, so pending is used as a
    // stack: each call pushes its own entry and pops it on return. The event pointer is only valid
    // during this call.
    host.pending.push_back({event, msg, viewportEvent, false});
    MessageRouter::Call(host.hwnd, msg, wp, lp);
    host.pending.pop_back();
}

// An input message goes the message loop's way: PreTranslateMessage first.
void DeliverInput(WndHostBase& host, QEvent* event, bool viewportEvent, UINT msg, WPARAM wp, LPARAM lp) {
    // The window is looked up again after PreTranslate because a handler there may have destroyed
    // it. A message that PreTranslate consumes never reaches the procedure, so Qt's own handling
    // does not run for it either.
    MSG m = MessageRouter::Make(host.hwnd, msg, wp, lp);
    if (!MessageRouter::PreTranslate(m) && WindowRegistry::Exists(host.hwnd))
        CallWithPending(host, event, viewportEvent, msg, wp, lp);
    // Accepted whoever handled it, otherwise Qt would offer the same input to the parent widget as
    // well.
    event->accept();
}

// Gives 0 for buttons without a message here, such as a back button; Mouse then returns false and
// Qt handles the event itself.
UINT MouseMessage(QEvent::Type type, Qt::MouseButton button) {
    switch (type) {
        case QEvent::MouseMove: return WM_MOUSEMOVE;
        case QEvent::MouseButtonPress:
            return button == Qt::LeftButton    ? WM_LBUTTONDOWN
                   : button == Qt::RightButton ? WM_RBUTTONDOWN
                   : button == Qt::MiddleButton ? WM_MBUTTONDOWN
                                                : 0;
        case QEvent::MouseButtonRelease:
            return button == Qt::LeftButton    ? WM_LBUTTONUP
                   : button == Qt::RightButton ? WM_RBUTTONUP
                   : button == Qt::MiddleButton ? WM_MBUTTONUP
                                                : 0;
        case QEvent::MouseButtonDblClick:
            return button == Qt::LeftButton    ? WM_LBUTTONDBLCLK
                   : button == Qt::RightButton ? WM_RBUTTONDBLCLK
                   : button == Qt::MiddleButton ? WM_MBUTTONDBLCLK
                                                : 0;
        default: return 0;
    }
}

// Starts at most one hover timer per window, from a mouse move and only while a hover report is
// wanted. Further moves do not restart it; they only update lastMouse, which the timer reads when
// it fires.
void ScheduleHover(WndHostBase& host, WindowData& wd) {
    if (!(wd.trackFlags & TME_HOVER) || wd.hoverScheduled) return;
    wd.hoverScheduled = true;
    // The timer captures the handle rather than the WindowData, which may be gone when it fires.
    // Using the widget as context also drops the timer if the widget dies first.
    const HWND hwnd = wd.hwnd;
    QTimer::singleShot(static_cast<int>(wd.hoverTime), host.Widget(), [hwnd] {
        WindowData* w = WindowRegistry::Find(hwnd);
        if (w == nullptr || !w->hoverScheduled) return;
        w->hoverScheduled = false;
        // The request can be cancelled while the timer runs, so the flag is tested again. Clearing
        // it below makes one request give one report.
        if (!(w->trackFlags & TME_HOVER)) return;
        w->trackFlags &= ~TME_HOVER;
        const UINT keys = InputState::MouseKeyFlags(QGuiApplication::mouseButtons(), QGuiApplication::keyboardModifiers());
        PostMessage(hwnd, WM_MOUSEHOVER, keys, MAKELPARAM(w->lastMouse.x(), w->lastMouse.y()));
    });
}

// The edges a WM_NCHITTEST answer asks to drag; none for any other answer.
Qt::Edges ResizeEdges(LRESULT hit) {
    switch (hit) {
        case HTLEFT: return Qt::LeftEdge;
        case HTRIGHT: return Qt::RightEdge;
        case HTTOP: return Qt::TopEdge;
        case HTTOPLEFT: return Qt::TopEdge | Qt::LeftEdge;
        case HTTOPRIGHT: return Qt::TopEdge | Qt::RightEdge;
        case HTBOTTOM: return Qt::BottomEdge;
        case HTBOTTOMLEFT: return Qt::BottomEdge | Qt::LeftEdge;
        case HTBOTTOMRIGHT: return Qt::BottomEdge | Qt::RightEdge;
        default: return {};
    }
}

// A left press on a top-level window first asks the window where it was hit, in screen
// co-ordinates, as the system does; an edge or corner (a size grip's answer) starts the
// platform's resize of the window instead of a click.
bool StartedResize(WndHostBase& host, QMouseEvent* me) {
    if (me->type() != QEvent::MouseButtonPress || me->button() != Qt::LeftButton) return false;
    QWidget* widget = host.Widget();
    if (widget == nullptr || !widget->isWindow()) return false;
    const QPoint at = me->globalPosition().toPoint();
    // Each co-ordinate is packed into 16 bits, so on a screen left of the primary one x = -5
    // travels as 0xFFFB and must be read back as a signed value.
    const LRESULT hit = MessageRouter::Call(host.hwnd, WM_NCHITTEST, 0,
                                            MAKELPARAM(static_cast<DWORD>(at.x()), static_cast<DWORD>(at.y())));
    const Qt::Edges edges = ResizeEdges(hit);
    // Without a native window handle there is nothing to resize. If the platform refuses the
    // resize, false comes back too and the press goes on as an ordinary click.
    if (edges == Qt::Edges{} || widget->windowHandle() == nullptr) return false;
    return widget->windowHandle()->startSystemResize(edges);
}

// A child window that answers WM_NCHITTEST with HTTRANSPARENT (a static without SS_NOTIFY)
// lets the mouse go on to its parent: Qt hands an ignored mouse event to the parent widget.
// A disabled child window takes no mouse input either: the system gives it to the parent.
bool PassesMouseToParent(WndHostBase& host, const WindowData& wd, QMouseEvent* me) {
    QWidget* widget = host.Widget();
    if (widget == nullptr || widget->isWindow()) return false;
    // Tested before WM_NCHITTEST, so a disabled child is passed over without its procedure being
    // asked.
    if ((wd.style & WS_CHILD) && (wd.style & WS_DISABLED)) return true;
    const QPoint at = me->globalPosition().toPoint();
    return MessageRouter::Call(host.hwnd, WM_NCHITTEST, 0,
                               MAKELPARAM(static_cast<DWORD>(at.x()), static_cast<DWORD>(at.y()))) == HTTRANSPARENT;
}

// The order matters: a resize takes the press first, then a transparent or disabled child hands it
// on, and only a message that this window really gets changes the input state. The return value
// says whether the event was dealt with; result is what Qt is told.
bool Mouse(WndHostBase& host, WindowData& wd, QMouseEvent* me, bool viewportEvent, bool& result) {
    const UINT msg = MouseMessage(me->type(), me->button());
    if (msg == 0) return false;
    if (StartedResize(host, me)) {
        result = true;
        return true;
    }
    if (PassesMouseToParent(host, wd, me)) {
        // Both the ignored event and the false result are needed for Qt to carry the event on to
        // the parent widget.
        me->ignore();
        result = false;
        return true;
    }
    // Updated before delivery so that a handler calling GetAsyncKeyState or GetCursorPos sees the
    // state belonging to this message.
    InputState::Update(me->modifiers(), me->buttons());
    InputState::NoteCursor(me->globalPosition().toPoint());
    const QPoint pos = me->position().toPoint();
    // Qt's buttons() leaves out the button just released, so a left release with nothing else held
    // arrives as WM_LBUTTONUP without MK_LBUTTON.
    const WPARAM wp = InputState::MouseKeyFlags(me->buttons(), me->modifiers());
    const LPARAM lp = MAKELPARAM(static_cast<DWORD>(pos.x()), static_cast<DWORD>(pos.y()));
    if (msg == WM_MOUSEMOVE) {
        wd.lastMouse = pos;
        ScheduleHover(host, wd);
    }
    DeliverInput(host, me, viewportEvent, msg, wp, lp);
    result = true;
    return true;
}

// Keys without a virtual key code return false and stay with Qt. For the others the key table is
// updated first, then the message is built and delivered.
bool Key(WndHostBase& host, QKeyEvent* ke, bool& result) {
    const int vk = InputState::VirtualKey(ke->key(), ke->modifiers());
    if (vk == 0) return false;
    const bool press = ke->type() == QEvent::KeyPress;
    InputState::Update(ke->modifiers(), QGuiApplication::mouseButtons());
    // Qt sends a release and a press for each repeat. Leaving before KeyUp keeps the key marked as
    // down while it is held.
    if (!press && ke->isAutoRepeat()) {
        // A held key repeats its key-down only.
        ke->accept();
        result = true;
        return true;
    }
    if (press)
        InputState::KeyDown(vk);
    else
        InputState::KeyUp(vk);
    // Repeat count 1 in the low word, scan code in bits 16 to 23, bit 30 for "was down before",
    // bit 31 for a release. With scan code 0x1E a first press gives 0x001E0001, a repeat
    // 0x401E0001 and the release 0xC01E0001.
    LPARAM lp = 1 | (static_cast<LPARAM>(ke->nativeScanCode() & 0xFF) << 16);
    if (press && ke->isAutoRepeat()) lp |= LPARAM(1) << 30;
    if (!press) lp |= (LPARAM(1) << 30) | (LPARAM(1) << 31);
    // Alt+Space is a system key: it opens the window menu instead of reaching the control.
    const bool systemKey = vk == VK_SPACE && ke->modifiers() == Qt::AltModifier;
    if (systemKey) lp |= LPARAM(1) << 29;
    const UINT msg = systemKey ? (press ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (press ? WM_KEYDOWN : WM_KEYUP);
    DeliverInput(host, ke, false, msg, static_cast<WPARAM>(vk), lp);
    result = true;
    return true;
}

// The session spans both messages: the background is erased first, then WM_PAINT draws over it
// with the Qt event pending, so default handling can let Qt paint the control.
void Paint(WndHostBase& host, WindowData& wd, QPaintEvent* pe, bool viewportEvent) {
    const HWND hwnd = wd.hwnd;
    PaintSession session(hwnd, host.ClientWidget(), pe->region());
    if (wd.behaviour->QtPaints()) wd.behaviour->BeforeQtPaint(wd);
    {
        // The inner scope releases the erase DC before WM_PAINT starts.
        auto eraseDC = MakeWindowDC(hwnd);
        MessageRouter::Call(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(eraseDC.get()), 0);
    }
    // The erase handler may have destroyed the window, so the saved handle is checked and wd is
    // not touched again.
    if (WindowRegistry::Exists(hwnd)) CallWithPending(host, pe, viewportEvent, WM_PAINT, 0, 0);
}

}  // namespace

// Searches from the newest entry, so a nested message finds its own event and not an outer one.
// False means that no Qt event stands behind this message, as when the program sent it itself.
bool EventBridge::Forward(WndHostBase& host, UINT msg) {
    for (auto it = host.pending.rbegin(); it != host.pending.rend(); ++it) {
        if (it->message != msg || it->forwarded) continue;
        // Marked before Qt runs, so a second default call for the same message, even one made from
        // inside QtHandle, cannot hand Qt the event twice.
        it->forwarded = true;
        // Qt allows one active painter per paint device, so the session is suspended before Qt
        // paints the widget itself.
        if (msg == WM_PAINT)
            if (auto* session = PaintSession::Active(host.hwnd)) session->Suspend();
        host.QtHandle(it->event, it->viewport);
        return true;
    }
    return false;
}

bool EventBridge::Translate(WndHostBase& host, QEvent* event, bool viewportEvent, bool& result) {
    WindowData* wd = WindowRegistry::Find(host.hwnd);
    if (wd == nullptr) return false;
    // A host with a separate client widget sees events from both the outer widget and the
    // viewport. Paint, mouse and leave events count only from the client; keys, focus, geometry,
    // closing and activation only from the outer widget.
    const bool separateClient = host.ClientWidget() != host.Widget();
    const bool clientEvent = !separateClient || viewportEvent;
    switch (event->type()) {
        case QEvent::Paint:
            if (!clientEvent) return false;
            Paint(host, *wd, static_cast<QPaintEvent*>(event), viewportEvent);
            result = true;
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            if (!clientEvent) return false;
            // A window being destroyed swallows mouse input; reporting it as handled keeps Qt from
            // acting on it.
            if (wd->destroying) {
                result = true;
                return true;
            }
            return Mouse(host, *wd, static_cast<QMouseEvent*>(event), viewportEvent, result);
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            if (viewportEvent || wd->destroying) return false;
            return Key(host, static_cast<QKeyEvent*>(event), result);
        case QEvent::FocusIn: {
            if (viewportEvent) return false;
            const HWND old = g_focus;
            g_focus = host.hwnd;
            CallWithPending(host, event, false, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
            result = true;
            return true;
        }
        case QEvent::FocusOut: {
            if (viewportEvent) return false;
            // Qt has already switched its focus widget when it sends FocusOut, so this is the
            // window gaining the focus, or null when the focus leaves the program's windows.
            const HWND next = HwndOfWidget(QApplication::focusWidget());
            if (g_focus == host.hwnd) g_focus = nullptr;
            CallWithPending(host, event, false, WM_KILLFOCUS, reinterpret_cast<WPARAM>(next), 0);
            result = true;
            return true;
        }
        case QEvent::Move:
        case QEvent::Resize:
            if (viewportEvent) return false;
            // Only reported; returning false lets Qt carry out its own move or resize handling
            // too.
            WindowGeometry::Report(*wd);
            return false;
        case QEvent::Close:
            if (viewportEvent) return false;
            // Qt must not close the widget itself: the WM_CLOSE handler decides, and a window
            // already being destroyed is not asked again.
            event->ignore();
            if (!wd->destroying) MessageRouter::Call(host.hwnd, WM_CLOSE, 0, 0);
            result = true;
            return true;
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
            if (viewportEvent || (wd->style & WS_CHILD)) return false;
            CallWithPending(host, event, false, WM_ACTIVATE,
                            event->type() == QEvent::WindowActivate ? WA_ACTIVE : WA_INACTIVE, 0);
            result = true;
            return true;
        case QEvent::Leave:
            if (!clientEvent) return false;
            // Makes a hover timer still running find nothing to do, unless a later move schedules
            // again.
            wd->hoverScheduled = false;
            if (wd->trackFlags & TME_LEAVE) {
                // A leave ends the whole request, hover included, so the program must call
                // TrackMouseEvent again for another report.
                wd->trackFlags = 0;
                PostMessage(host.hwnd, WM_MOUSELEAVE, 0, 0);
            }
            return false;
        case QEvent::ContextMenu:
            // The context-menu message comes from the right button's release, not from Qt's
            // context-menu event.
            event->accept();
            result = true;
            return true;
        default: return false;
    }
}

}  // namespace korvane::detail
