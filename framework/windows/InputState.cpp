/*
 * Holds the input state that the message handlers query and maps Qt keys and cursors to their
 * Windows counterparts. The event bridge writes keys, modifiers, buttons and cursor position
 * through InputState as events arrive; the free functions read them back. That part is kept in
 * atomics and can be read from any thread. Capture, the current cursor and the tracking flags are
 * plain data, so the functions using them go through CGuiThread::Call and touch them on the GUI
 * thread only.
 */
#include "framework/windows/InputState.h"

#include <QApplication>
#include <QCursor>
#include <QWidget>

#include <array>
#include <atomic>

#include "framework/drawing/GdiHandles.h"
#include "framework/windows/GuiThread.h"
#include "framework/windows/WinConstants.h"
#include "framework/windows/WindowRegistry.h"
#include "framework/windows/WndHost.h"

namespace korvane {

namespace {
// One flag per virtual key code, used as the index.
std::array<std::atomic<bool>, 256> g_keys{};
std::atomic<int> g_modifiers{0};
std::atomic<int> g_buttons{0};
HWND g_capture = nullptr;
std::atomic<bool> g_cursorSeen{false};
std::atomic<int> g_cursorX{0};
std::atomic<int> g_cursorY{0};
HCURSOR g_cursor = nullptr;

// Modifiers and mouse buttons come from the snapshot of the last input event, not from g_keys, so
// a Shift released while another program had the keyboard is put right by the next event. Other
// keys depend on their own KeyDown and KeyUp; codes outside 1 to 255 read as up.
bool Down(int vk) {
    const auto mods = static_cast<Qt::KeyboardModifiers>(g_modifiers.load());
    const auto buttons = static_cast<Qt::MouseButtons>(g_buttons.load());
    switch (vk) {
        case VK_SHIFT: return mods.testFlag(Qt::ShiftModifier);
        case VK_CONTROL: return mods.testFlag(Qt::ControlModifier);
        case VK_MENU: return mods.testFlag(Qt::AltModifier);
        case VK_LBUTTON: return buttons.testFlag(Qt::LeftButton);
        case VK_RBUTTON: return buttons.testFlag(Qt::RightButton);
        case VK_MBUTTON: return buttons.testFlag(Qt::MiddleButton);
        default: return vk > 0 && vk < 256 && g_keys[static_cast<std::size_t>(vk)].load();
    }
}
}  // namespace

// 0x8000 as a signed 16-bit value is -32768, so both "& 0x8000" and "< 0" tests work. The low bit
// is never set.
std::int16_t GetAsyncKeyState(int vk) { return Down(vk) ? static_cast<std::int16_t>(0x8000) : 0; }
// Gives the same answer, so there is no toggle bit for keys like Caps Lock.
std::int16_t GetKeyState(int vk) { return GetAsyncKeyState(vk); }

BOOL GetCursorPos(LPPOINT point) {
    if (point == nullptr) return FALSE;
    // Without a real screen there is no pointer to ask: the last mouse event tells.
    if (g_cursorSeen.load() && QGuiApplication::platformName() == QLatin1String("offscreen")) {
        *point = POINT{g_cursorX.load(), g_cursorY.load()};
        return TRUE;
    }
    // Also reached on the offscreen platform until the first mouse event has been noted.
    const QPoint p = QCursor::pos();
    *point = POINT{p.x(), p.y()};
    return TRUE;
}

// Only records the request: the hover timer starts with the next mouse move, and the reports come
// from the event bridge. Fails for a null request or an unknown window.
BOOL TrackMouseEvent(LPTRACKMOUSEEVENT request) {
    if (request == nullptr) return FALSE;
    return CGuiThread::Call([&]() -> BOOL {
        auto* wd = detail::WindowRegistry::Find(request->hwndTrack);
        if (wd == nullptr) return FALSE;
        if (request->dwFlags & TME_CANCEL) {
            // Cancels just the reports named in the request. A hover timer already running finds
            // its flag cleared and posts nothing.
            wd->trackFlags &= ~(request->dwFlags & (TME_HOVER | TME_LEAVE));
            return TRUE;
        }
        // Added to what was asked before, so separate hover and leave requests can stand together.
        wd->trackFlags |= request->dwFlags & (TME_HOVER | TME_LEAVE);
        wd->hoverTime = request->dwHoverTime == HOVER_DEFAULT ? 400 : request->dwHoverTime;
        return TRUE;
    });
}

// The handles point into a static table, so they stay valid for the whole run, compare equal for
// the same id, and must not be freed. The case indices below depend on the order of the table.
HCURSOR LoadCursor(UINT standardId) {
    static std::array<detail::CursorData, 8> cursors = {{
        {Qt::ArrowCursor}, {Qt::IBeamCursor}, {Qt::WaitCursor}, {Qt::CrossCursor},
        {Qt::SizeAllCursor}, {Qt::PointingHandCursor}, {Qt::BusyCursor}, {Qt::ForbiddenCursor},
    }};
    switch (standardId) {
        case IDC_ARROW: return &cursors[0];
        case IDC_IBEAM: return &cursors[1];
        case IDC_WAIT: return &cursors[2];
        case IDC_CROSS: return &cursors[3];
        case IDC_SIZEALL: return &cursors[4];
        case IDC_HAND: return &cursors[5];
        case IDC_APPSTARTING: return &cursors[6];
        case IDC_NO: return &cursors[7];
        default: return nullptr;
    }
}

HCURSOR SetCursor(HCURSOR cursor) {
    return CGuiThread::Call([&] {
        HCURSOR previous = g_cursor;
        g_cursor = cursor;
        // Only the widget now under the pointer changes. A null cursor hides the pointer; with no
        // widget there, the cursor is just remembered for the next caller's return value.
        if (QWidget* under = QApplication::widgetAt(QCursor::pos()))
            under->setCursor(cursor != nullptr ? QCursor(cursor->shape) : QCursor(Qt::BlankCursor));
        return previous;
    });
}

HWND SetCapture(HWND hwnd) {
    return CGuiThread::Call([&] {
        HWND previous = g_capture;
        if (previous != nullptr && previous != hwnd)
            if (auto* wd = detail::WindowRegistry::Find(previous); wd != nullptr && wd->widget)
                wd->widget->releaseMouse();
        // Recorded even when the window is hidden or unknown; the mouse itself is grabbed only for
        // a visible one.
        g_capture = hwnd;
        if (auto* wd = detail::WindowRegistry::Find(hwnd); wd != nullptr && wd->widget && wd->widget->isVisible())
            wd->host->ClientWidget()->grabMouse();
        return previous;
    });
}

// Succeeds even when nothing is captured. The lookup covers a window destroyed while it held the
// capture, which has no widget left to release.
BOOL ReleaseCapture() {
    return CGuiThread::Call([] {
        if (g_capture != nullptr)
            if (auto* wd = detail::WindowRegistry::Find(g_capture); wd != nullptr && wd->widget)
                wd->host->ClientWidget()->releaseMouse();
        g_capture = nullptr;
        return TRUE;
    });
}

HWND GetCapture() {
    // A destroyed window may still be stored here, so the handle is checked and reported as null.
    return CGuiThread::Call([] { return detail::WindowRegistry::Exists(g_capture) ? g_capture : nullptr; });
}

namespace detail {

// Letters, digits and function keys are contiguous in both numberings, so an offset is enough:
// Key_C gives 'A' + 2 = 'C', and Key_5 gives '5', or VK_NUMPAD0 + 5 from the keypad. A result of 0
// makes the event bridge leave the key to Qt.
int InputState::VirtualKey(int key, Qt::KeyboardModifiers modifiers) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return modifiers.testFlag(Qt::KeypadModifier) ? VK_NUMPAD0 + (key - Qt::Key_0) : '0' + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + (key - Qt::Key_F1);
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter: return VK_RETURN;
        case Qt::Key_Escape: return VK_ESCAPE;
        case Qt::Key_Tab:
        // Qt reports Shift+Tab as Backtab; handlers expect VK_TAB and check Shift themselves.
        case Qt::Key_Backtab: return VK_TAB;
        case Qt::Key_Space: return VK_SPACE;
        case Qt::Key_Backspace: return VK_BACK;
        case Qt::Key_Delete: return VK_DELETE;
        case Qt::Key_Insert: return VK_INSERT;
        case Qt::Key_Home: return VK_HOME;
        case Qt::Key_End: return VK_END;
        case Qt::Key_PageUp: return VK_PRIOR;
        case Qt::Key_PageDown: return VK_NEXT;
        case Qt::Key_Left: return VK_LEFT;
        case Qt::Key_Up: return VK_UP;
        case Qt::Key_Right: return VK_RIGHT;
        case Qt::Key_Down: return VK_DOWN;
        case Qt::Key_Shift: return VK_SHIFT;
        case Qt::Key_Control: return VK_CONTROL;
        case Qt::Key_Alt: return VK_MENU;
        case Qt::Key_Pause: return VK_PAUSE;
        case Qt::Key_CapsLock: return VK_CAPITAL;
        case Qt::Key_NumLock: return VK_NUMLOCK;
        case Qt::Key_ScrollLock: return VK_SCROLL;
        // The four operators map to the keypad codes whichever key typed them.
        case Qt::Key_Asterisk: return VK_MULTIPLY;
        case Qt::Key_Plus: return VK_ADD;
        case Qt::Key_Minus: return VK_SUBTRACT;
        case Qt::Key_Slash: return VK_DIVIDE;
        default: return 0;
    }
}

void InputState::KeyDown(int vk) {
    if (vk > 0 && vk < 256) g_keys[static_cast<std::size_t>(vk)] = true;
}

void InputState::KeyUp(int vk) {
    if (vk > 0 && vk < 256) g_keys[static_cast<std::size_t>(vk)] = false;
}

void InputState::NoteCursor(const QPoint& global) {
    g_cursorX = global.x();
    g_cursorY = global.y();
    // Set last, so a reader that sees the flag finds both co-ordinates written.
    g_cursorSeen = true;
}

POINT InputState::LastCursor() { return POINT{g_cursorX.load(), g_cursorY.load()}; }

void InputState::Update(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
    g_modifiers = static_cast<int>(modifiers.toInt());
    g_buttons = static_cast<int>(buttons.toInt());
}

// Left button with Ctrl gives MK_LBUTTON | MK_CONTROL = 0x0009. Alt has no MK_ flag and is left
// out.
UINT InputState::MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    UINT flags = 0;
    if (buttons.testFlag(Qt::LeftButton)) flags |= MK_LBUTTON;
    if (buttons.testFlag(Qt::RightButton)) flags |= MK_RBUTTON;
    if (buttons.testFlag(Qt::MiddleButton)) flags |= MK_MBUTTON;
    if (modifiers.testFlag(Qt::ShiftModifier)) flags |= MK_SHIFT;
    if (modifiers.testFlag(Qt::ControlModifier)) flags |= MK_CONTROL;
    return flags;
}

}  // namespace detail
}  // namespace korvane
