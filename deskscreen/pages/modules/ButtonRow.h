#pragma once
// One picture button of a module page's button row: its id, its place and its pictures (off,
// off pressed, on, on pressed; 0 for a button that has no on state).

#include "framework/drawing/Rect.h"
#include "framework/windows/WinDefs.h"

namespace korvane {

struct ButtonRow {
    UINT id;
    CRect rect;
    UINT off, offPressed, on, onPressed;
};

}  // namespace korvane
