#pragma once
// A console lamp state (the panels' LED codes, "enLedOff" .. "enLedYellowFlashFast") as the front
// panel's colour buttons show it: a face colour and a blink.

#include <cstdint>

#include "framework/windows/WinDefs.h"

namespace korvane {

struct LedLook {
    enum Blink : std::int32_t { None = 0, Slow = 1, Fast = 2 };
    COLORREF colour = 0;
    Blink blink = None;
};

// Any other state: black, steady.
LedLook LedStateColour(std::int32_t state);

}  // namespace korvane
