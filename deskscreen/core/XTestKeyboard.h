#pragma once
// The keypad's keys as key events of the X display server, through its XTest extension: they
// reach whichever program has the keyboard focus on the console's PC, as keys typed on the PC's
// own keyboard do. A virtual key becomes the key of its symbol (the keypad's digits the number
// pad's), a scan code the key of its character on a US keyboard; a key the display's keyboard
// map lacks is dropped. Modifier keys held on the keypad stay held on the display. GUI thread
// only.

#include <cstdint>
#include <memory>

#include "deskscreen/core/KeypadOutput.h"

struct _XDisplay;

namespace korvane {

class CXTestKeyboard : public CKeypadOutput {
public:
    // The keyboard of the named display (null: the one DISPLAY names); null when the display
    // cannot be opened or has no XTest.
    static std::unique_ptr<CXTestKeyboard> Open(const char* displayName = nullptr);
    ~CXTestKeyboard() override;
    CXTestKeyboard(const CXTestKeyboard&) = delete;
    CXTestKeyboard& operator=(const CXTestKeyboard&) = delete;

    void Key(KeyKind kind, std::uint8_t code, bool pressed) override;
    void Tap(KeyKind kind, std::uint8_t code) override;
    // Only DeskScreen's own carets: the display has no blink time for other programs.
    void SetCaretBlinkTime(int milliseconds) override;

private:
    explicit CXTestKeyboard(_XDisplay* display) : m_pDisplay(display) {}
    _XDisplay* m_pDisplay;
};

}  // namespace korvane
