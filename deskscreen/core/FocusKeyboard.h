#pragma once
// The keypad's local keyboard: each key becomes a key event of DeskScreen's focused window, as
// if typed on the PC's own keyboard (the window's key handling, and a control's typing of the
// character, follow as for any key). Ctrl, Alt and Shift held on the keypad modify the keys that
// follow. Nothing is typed while no window of DeskScreen has the focus. GUI thread only.

#include <Qt>

#include "deskscreen/core/KeypadOutput.h"

namespace korvane {

class CFocusKeyboard : public CKeypadOutput {
public:
    void Key(KeyKind kind, std::uint8_t code, bool pressed) override;
    void Tap(KeyKind kind, std::uint8_t code) override;
    void SetCaretBlinkTime(int milliseconds) override;

private:
    Qt::KeyboardModifiers m_Held;
};

}  // namespace korvane
