#pragma once
// Colours as hue, luminance and saturation on the 0 to 240 scale the original's shell offers
// (its colour buttons lighten and darken faces this way). A grey has hue 160.

#include "framework/windows/WinDefs.h"

namespace korvane {

void ColorRGBToHLS(COLORREF colour, WORD* hue, WORD* luminance, WORD* saturation);
COLORREF ColorHLSToRGB(WORD hue, WORD luminance, WORD saturation);

}  // namespace korvane
