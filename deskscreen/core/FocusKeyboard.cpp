/*
 * Translates a keypad code into a Qt key, its text and a keypad flag through one of two lookups
 * chosen by the code's kind, then adds the held modifiers and sends the event synchronously. The
 * held modifiers are the only state kept between calls, so a modifier's press must be followed by
 * its release or later keys stay modified.
 */
#include "deskscreen/core/FocusKeyboard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "framework/windows/WinConstants.h"

namespace korvane {

namespace {

constexpr std::uint8_t kLeftWindows = 0x5B;

struct QtKey {
    // Zero marks a code without a translation; Key() then sends nothing.
    int key = 0;
    QString text;
    bool keypad = false;
};

QtKey FromScanCode(std::uint8_t scan) {
    // Both keypad signs are caught before the table lookup: 0x4E lies past the table's end and
    // 0x37 has no entry in it.
    if (scan == 0x4E) return {Qt::Key_Plus, "+", true};
    if (scan == 0x37) return {Qt::Key_Asterisk, "*", true};
    const char c = CKeypadOutput::ScanCodeCharacter(scan);
    if (c == 0) return {0, {}, false};
    // Qt numbers letters by their capitals, and digits and signs by their ASCII value: 'q' gives
    // Key_A + 16, which is Key_Q, while the text stays "q".
    const int key = c >= 'a' && c <= 'z' ? Qt::Key_A + (c - 'a') : c;
    return {key, QString(QChar(c)), false};
}

QtKey FromVirtualKey(std::uint8_t vk) {
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) {
        const int digit = vk - VK_NUMPAD0;
        return {Qt::Key_0 + digit, QString(QChar('0' + digit)), true};
    }
    switch (vk) {
        case VK_BACK: return {Qt::Key_Backspace, "\b", false};
        case VK_TAB: return {Qt::Key_Tab, "\t", false};
        case VK_RETURN: return {Qt::Key_Return, "\r", false};
        case VK_LEFT: return {Qt::Key_Left, {}, false};
        case VK_RIGHT: return {Qt::Key_Right, {}, false};
        case VK_UP: return {Qt::Key_Up, {}, false};
        case VK_DOWN: return {Qt::Key_Down, {}, false};
        case VK_DELETE: return {Qt::Key_Delete, {}, false};
        case VK_MULTIPLY: return {Qt::Key_Asterisk, "*", true};
        case VK_DIVIDE: return {Qt::Key_Slash, "/", true};
        case VK_DECIMAL: return {Qt::Key_Period, ".", true};
        case 0xBB: return {Qt::Key_Equal, "=", false};
        case 0x2B: return {Qt::Key_Enter, "\r", true};  // the keypad's Enter
        case kLeftWindows: return {Qt::Key_Meta, {}, false};
        case VK_SHIFT: return {Qt::Key_Shift, {}, false};
        case VK_CONTROL: return {Qt::Key_Control, {}, false};
        case VK_MENU: return {Qt::Key_Alt, {}, false};
        default: return {0, {}, false};
    }
}

Qt::KeyboardModifier ModifierOf(std::uint8_t vk) {
    switch (vk) {
        case VK_SHIFT: return Qt::ShiftModifier;
        case VK_CONTROL: return Qt::ControlModifier;
        case VK_MENU: return Qt::AltModifier;
        default: return Qt::NoModifier;
    }
}

}  // namespace

void CFocusKeyboard::Key(KeyKind kind, std::uint8_t code, bool pressed) {
    if (kind == KeyKind::Virtual) {
        // The held state is updated before the focus check, so a modifier released while nothing
        // has the focus does not stay held.
        if (const Qt::KeyboardModifier modifier = ModifierOf(code); modifier != Qt::NoModifier)
            m_Held.setFlag(modifier, pressed);
    }
    const QtKey key = kind == KeyKind::Virtual ? FromVirtualKey(code) : FromScanCode(code);
    QWidget* focus = QApplication::focusWidget();
    if (key.key == 0 || focus == nullptr) return;
    Qt::KeyboardModifiers modifiers = m_Held;
    if (key.keypad) modifiers |= Qt::KeypadModifier;
    QString text = key.text;
    // Ctrl and Alt combinations type nothing; Shift types the capital.
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier)) text.clear();
    if (modifiers & Qt::ShiftModifier) text = text.toUpper();
    QKeyEvent event(pressed ? QEvent::KeyPress : QEvent::KeyRelease, key.key, modifiers, code, code, 0, text);
    // sendEvent delivers before it returns and takes no ownership, so the event may live on the
    // stack.
    QApplication::sendEvent(focus, &event);
}

void CFocusKeyboard::Tap(KeyKind kind, std::uint8_t code) {
    Key(kind, code, true);
    // The focus is looked up afresh, so if the press moved it, the release goes to the newly
    // focused widget.
    Key(kind, code, false);
}

// For example, 500 ms on and 500 ms off is passed to Qt as 1000.
void CFocusKeyboard::SetCaretBlinkTime(int milliseconds) {
    // The blink time is how long the caret stays on (and off); Qt counts the whole cycle.
    if (qApp != nullptr) QApplication::setCursorFlashTime(2 * milliseconds);
}

}  // namespace korvane
