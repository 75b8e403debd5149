#pragma once
// The crash report's question put to the operator in a message box: Yes and No with the stop
// icon, owned by no window, brought to the front and kept above every other window. Asking
// blocks until a button is pressed. The program needs its application object first.

#include <string_view>

#include "deskengine/base/CrashQuestion.h"

namespace korvane {

class CMessageBoxCrashQuestion : public CCrashQuestion {
public:
    // True when a window can reach an operator here: a display server is named (DISPLAY or
    // WAYLAND_DISPLAY) and Qt is not told to draw offscreen or to no screen at all. Where it is
    // false the question goes to CHeadlessCrashQuestion.
    static bool CanAsk();

    Answer Ask(std::string_view caption, std::string_view text) override;
};

}  // namespace korvane
