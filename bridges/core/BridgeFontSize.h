#pragma once
// The point size of a bridge dialog's font: h / 80 of the primary monitor's height h (480 when
// rescaling is off), then, with rescaling on a screen taller than 480, reduced by 0.7 above 1000
// pixels or 0.8 above 700, and by 0.9 above 500. A pure function, so every screen is a case.

namespace korvane {

inline constexpr int kBridgeBaseScreenHeight = 480;

int BridgeDialogFontSize(bool rescale, int primaryMonitorHeight);

}  // namespace korvane
