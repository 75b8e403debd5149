/*
 * Turns keypad codes into X key events in two steps: a virtual key or scan code becomes a key
 * symbol, then the display's keyboard map turns that symbol into a key code. A code that fails
 * either step sends nothing. Each object owns its display connection, opened by Open and closed by
 * the destructor.
 */
#include "deskscreen/core/XTestKeyboard.h"

#include <QApplication>

#include "framework/windows/WinConstants.h"

// Last: the X headers define names as macros.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace korvane {

namespace {

constexpr std::uint8_t kLeftWindows = 0x5B;

KeySym FromVirtualKey(std::uint8_t vk) {
    // Digit symbols are consecutive, so the offset carries over: VK_NUMPAD0 + 5 gives XK_KP_0 + 5,
    // the number pad's 5.
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return XK_KP_0 + (vk - VK_NUMPAD0);
    switch (vk) {
        case VK_BACK: return XK_BackSpace;
        case VK_TAB: return XK_Tab;
        case VK_RETURN: return XK_Return;
        case VK_LEFT: return XK_Left;
        case VK_RIGHT: return XK_Right;
        case VK_UP: return XK_Up;
        case VK_DOWN: return XK_Down;
        case VK_DELETE: return XK_Delete;
        case VK_MULTIPLY: return XK_KP_Multiply;
        case VK_DIVIDE: return XK_KP_Divide;
        case VK_DECIMAL: return XK_KP_Decimal;
        case 0xBB: return XK_equal;
        case 0x2B: return XK_KP_Enter;
        case kLeftWindows: return XK_Super_L;
        case VK_SHIFT: return XK_Shift_L;
        case VK_CONTROL: return XK_Control_L;
        case VK_MENU: return XK_Alt_L;
        default: return NoSymbol;
    }
}

KeySym FromScanCode(std::uint8_t scan) {
    // These two are tested before the character lookup so that they give number pad keys, not
    // plain characters.
    if (scan == 0x4E) return XK_KP_Add;
    if (scan == 0x37) return XK_KP_Multiply;
    // Latin-1 characters are their own key symbols.
    const char c = CKeypadOutput::ScanCodeCharacter(scan);
    // Going through unsigned char keeps a character above 127 from sign-extending into a wrong
    // symbol.
    return c != 0 ? static_cast<KeySym>(static_cast<unsigned char>(c)) : NoSymbol;
}

}  // namespace

std::unique_ptr<CXTestKeyboard> CXTestKeyboard::Open(const char* displayName) {
    ::Display* display = XOpenDisplay(displayName);
    if (display == nullptr) return nullptr;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        // No object owns the connection yet, so it must be closed here.
        XCloseDisplay(display);
        return nullptr;
    }
    return std::unique_ptr<CXTestKeyboard>(new CXTestKeyboard(display));
}

CXTestKeyboard::~CXTestKeyboard() { XCloseDisplay(m_pDisplay); }

void CXTestKeyboard::Key(KeyKind kind, std::uint8_t code, bool pressed) {
    const KeySym symbol = kind == KeyKind::Virtual ? FromVirtualKey(code) : FromScanCode(code);
    if (symbol == NoSymbol) return;
    const KeyCode key = XKeysymToKeycode(m_pDisplay, symbol);
    // Zero means that no key on this display carries the symbol.
    if (key == 0) return;
    XTestFakeKeyEvent(m_pDisplay, key, pressed ? True : False, CurrentTime);
    // Xlib buffers requests; without the flush the event could wait until later traffic.
    XFlush(m_pDisplay);
}

void CXTestKeyboard::Tap(KeyKind kind, std::uint8_t code) {
    Key(kind, code, true);
    Key(kind, code, false);
}

void CXTestKeyboard::SetCaretBlinkTime(int milliseconds) {
    // The blink time is how long the caret stays on (and off); Qt counts the whole cycle.
    if (qApp != nullptr) QApplication::setCursorFlashTime(2 * milliseconds);
}

}  // namespace korvane
