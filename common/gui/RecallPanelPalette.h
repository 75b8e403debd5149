#pragma once
// The fixed palette of solid pens and brushes that DeskScreen's recall panels and external
// monitor module paint with: made once for the program's run, selected by the painters as they
// need them, never changed.

#include "framework/drawing/Brush.h"
#include "framework/drawing/Pen.h"
#include "framework/windows/WinConstants.h"

namespace korvane {

inline constexpr COLORREF RecallMagentaColour = RGB(255, 0, 255);
inline constexpr COLORREF RecallWhiteColour = RGB(255, 255, 255);
// The light grey of the recall pointers (pens and brush alike).
inline constexpr COLORREF RecallLightGreyColour = RGB(229, 229, 229);
// The colour of RecallPenNone: no setting ever chose one, so it is black.
inline constexpr COLORREF RecallNoneColour = RGB(0, 0, 0);

class RecallPanelPalette {
public:
    CPen RecallPenNone{PS_SOLID, 1, RecallNoneColour};
    CPen RecallPenBlack{PS_SOLID, 1, RGB(0, 0, 0)};
    CPen RecallPenBlackWide{PS_SOLID, 4, RGB(0, 0, 0)};
    CPen RecallPenDarkGrey{PS_SOLID, 1, RGB(53, 53, 53)};
    CBrush RecallBrushMagenta{RecallMagentaColour};
    CPen RecallPenMagenta{PS_SOLID, 1, RecallMagentaColour};
    CPen RecallPenGrey{PS_SOLID, 1, RGB(150, 150, 150)};
    CBrush RecallBrushSlate{RGB(29, 80, 98)};
    CPen RecallPenSlateWide{PS_SOLID, 5, RGB(29, 80, 98)};
    CPen RecallPenLightGrey{PS_SOLID, 1, RecallLightGreyColour};
    CPen RecallPenMagentaWide{PS_SOLID, 4, RecallMagentaColour};
    CBrush RecallBrushBackground{RGB(39, 80, 98)};
    CBrush RecallBrushBlack{RGB(0, 0, 0)};
    CBrush RecallBrushBlack2{RGB(0, 0, 0)};
    CBrush RecallBrushGreen{RGB(0, 255, 0)};
    CBrush RecallBrushBlue{RGB(0, 0, 255)};
    CBrush RecallBrushDarkGreen{RGB(0, 75, 0)};
    CBrush RecallBrushDarkGrey{RGB(53, 53, 53)};
    CBrush RecallBrushDarkRed{RGB(100, 0, 0)};
    CBrush RecallBrushMidGreen{RGB(0, 153, 51)};
    CBrush RecallBrushPaleBlue{RGB(140, 191, 229)};
    CBrush RecallBrushGrey{RGB(153, 153, 153)};
    CBrush RecallBrushOlive{RGB(96, 96, 0)};
    CBrush RecallBrushLightGrey{RecallLightGreyColour};
    CBrush RecallBrushOrange{RGB(255, 153, 51)};
    CBrush RecallBrushRed{RGB(255, 0, 0)};
    CBrush RecallBrushBrick{RGB(181, 73, 57)};
    CBrush RecallBrushYellow{RGB(255, 255, 0)};
    CBrush RecallBrushWhite{RecallWhiteColour};
    CPen RecallPenWhite{PS_SOLID, 1, RecallWhiteColour};
    CPen RecallPenLightGreyWide{PS_SOLID, 4, RecallLightGreyColour};

    // The program's one palette (the recall panels and the external monitor module share it).
    static RecallPanelPalette& Get();
};

}  // namespace korvane
