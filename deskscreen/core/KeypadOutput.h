#pragma once
// The keyboard the console keypad types on.

#include <cstdint>

namespace korvane {

// Where the keypad's keys go. A key is a virtual key or a keyboard scan code (set 1, US).
class CKeypadOutput {
public:
    enum class KeyKind { Virtual, Scan };

    virtual ~CKeypadOutput() = default;
    // One key-down (pressed) or key-up.
    virtual void Key(KeyKind kind, std::uint8_t code, bool pressed) = 0;
    // Key-down and key-up of one key.
    virtual void Tap(KeyKind kind, std::uint8_t code) = 0;
    // The caret's blink time in milliseconds (the fast blink marks a letter still open).
    virtual void SetCaretBlinkTime(int milliseconds) = 0;

    // The character of a set-1 scan code on a US keyboard (letters in lower case, digits and
    // the space among them), 0 for a key without one.
    static char ScanCodeCharacter(std::uint8_t scan);
};

}  // namespace korvane
