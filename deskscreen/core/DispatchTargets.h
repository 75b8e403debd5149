#pragma once
// The two core objects the dispatcher hands engine messages to besides the pages: the timecode
// window (CTimeCodeWindow) and the console keypad (CConsoleKeypad). The main dialog gives the
// dispatcher these views of them, so the dispatcher and its tests need neither window.

#include <cstdint>
#include <string_view>

namespace korvane {

class CTimecodeWindowTarget {
public:
    virtual ~CTimecodeWindowTarget() = default;
    // Event 0: the timecode source's state.
    virtual void SetSourceState(std::int32_t state) = 0;
    // The window's display mode: DAW record 129 shows its text in mode 1, event 50 in mode 4.
    virtual int GetSourceMode() const = 0;
    // A text (program text) in the window's character display.
    virtual void ShowDawText(std::string_view text) = 0;
    // The plug-in flag and the indicator that shows it (event 49).
    virtual bool GetPluginFlag() const = 0;
    virtual void SetPluginFlag(bool on) = 0;
};

class CConsoleKeyTarget {
public:
    virtual ~CConsoleKeyTarget() = default;
    // A type-3 record: a console keypad key pressed (true) or released.
    virtual void OnConsoleKey(std::uint8_t keyCode, bool pressed) = 0;
};

}  // namespace korvane
