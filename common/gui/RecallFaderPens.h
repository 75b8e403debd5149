#pragma once
// The pens of the recall faders and of the external monitor module's highlight.

#include "framework/drawing/Pen.h"
#include "framework/windows/WinConstants.h"

namespace korvane {

inline constexpr COLORREF ExtMonHighlightColour = RGB(250, 252, 83);
// The recall fader's stored-level mark: what the Qt painter of the fader draws with.
inline constexpr COLORREF RecallFaderMagentaColour = RGB(255, 0, 255);
inline constexpr int RecallFaderPenWidth = 3;

class RecallFaderPens {
public:
    CPen ExtMonHighlightPen{PS_SOLID, 2, ExtMonHighlightColour};
    CPen RecallFaderPenWhite{PS_SOLID, 3, RGB(255, 255, 255)};
    CPen RecallFaderPenGreen{PS_SOLID, 3, RGB(0, 255, 0)};
    CPen RecallFaderPenMagenta{PS_SOLID, RecallFaderPenWidth, RecallFaderMagentaColour};

    static RecallFaderPens& Get();
};

}  // namespace korvane
