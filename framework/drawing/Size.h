/*
 * Adds construction from two numbers or from a SIZE, and comparison by both fields, to the plain
 * SIZE structure.
 */
#pragma once
// A width and a height.

#include "framework/windows/WinDefs.h"

namespace korvane {

class CSize : public SIZE {
public:
    CSize() = default;
    CSize(int w, int h) {
        cx = w;
        cy = h;
    }
    CSize(SIZE s) : SIZE(s) {}

    bool operator==(const SIZE& o) const { return cx == o.cx && cy == o.cy; }
    bool operator!=(const SIZE& o) const { return !(*this == o); }
};

}  // namespace korvane
