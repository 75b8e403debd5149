#pragma once
// The drawing objects of DeskScreen's message section.

#include "framework/drawing/Brush.h"
#include "framework/drawing/Pen.h"
#include "framework/windows/WinConstants.h"

namespace korvane {

class MessageSectionPens {
public:
    CBrush MessageBrushBlack{RGB(0, 0, 0)};
    CBrush MessageBrushBackground{RGB(39, 80, 98)};
    CPen MessagePenWhite{PS_SOLID, 1, RGB(255, 255, 255)};

    static MessageSectionPens& Get();
};

}  // namespace korvane
