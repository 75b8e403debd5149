/*
 * Converts colours between RGB and HLS in integer arithmetic, adding half the divisor before most
 * divisions to round to nearest. The way back derives two bounds from luminance and saturation,
 * then reads each channel from HueToRgb at hues a third of the circle apart.
 */
#include "framework/drawing/HlsColour.h"

#include <algorithm>

namespace korvane {

namespace {

constexpr int kHlsMax = 240;
constexpr int kRgbMax = 255;
constexpr int kUndefinedHue = kHlsMax * 2 / 3;

// Gives a channel's level between n1 and n2 on the 240-step hue circle: it rises over steps 0 to
// 40, stays at n2 up to 120, falls until 160 and then rests at n1. The single wrap covers the
// third that the caller adds or takes away, for example -80 becoming 160.
int HueToRgb(int n1, int n2, int hue) {
    if (hue < 0) hue += kHlsMax;
    if (hue > kHlsMax) hue -= kHlsMax;
    if (hue < kHlsMax / 6) return n1 + (((n2 - n1) * hue + kHlsMax / 12) / (kHlsMax / 6));
    if (hue < kHlsMax / 2) return n2;
    if (hue < kHlsMax * 2 / 3) return n1 + (((n2 - n1) * (kHlsMax * 2 / 3 - hue) + kHlsMax / 12) / (kHlsMax / 6));
    return n1;
}

}  // namespace

void ColorRGBToHLS(COLORREF colour, WORD* hue, WORD* luminance, WORD* saturation) {
    const int r = GetRValue(colour);
    const int g = GetGValue(colour);
    const int b = GetBValue(colour);
    const int high = std::max({r, g, b});
    const int low = std::min({r, g, b});
    const int l = ((high + low) * kHlsMax + kRgbMax) / (2 * kRgbMax);
    int h = kUndefinedHue;
    int s = 0;
    if (high != low) {
        const int spread = high - low;
        if (l <= kHlsMax / 2)
            s = (spread * kHlsMax + (high + low) / 2) / (high + low);
        else
            s = (spread * kHlsMax + (2 * kRgbMax - high - low) / 2) / (2 * kRgbMax - high - low);
        // Each channel's distance from the highest one, scaled to 40. For RGB 255, 0, 128 they are
        // 0, 40 and 20, so the hue is 20 - 40 = -20, which wraps to 220.
        const int rd = ((high - r) * (kHlsMax / 6) + spread / 2) / spread;
        const int gd = ((high - g) * (kHlsMax / 6) + spread / 2) / spread;
        const int bd = ((high - b) * (kHlsMax / 6) + spread / 2) / spread;
        if (r == high)
            h = bd - gd;
        else if (g == high)
            h = kHlsMax / 3 + rd - bd;
        else
            h = 2 * kHlsMax / 3 + gd - rd;
        if (h < 0) h += kHlsMax;
        if (h > kHlsMax) h -= kHlsMax;
    }
    if (hue != nullptr) *hue = static_cast<WORD>(h);
    if (luminance != nullptr) *luminance = static_cast<WORD>(l);
    if (saturation != nullptr) *saturation = static_cast<WORD>(s);
}

COLORREF ColorHLSToRGB(WORD hue, WORD luminance, WORD saturation) {
    const int h = hue;
    const int l = std::min<int>(luminance, kHlsMax);
    const int s = std::min<int>(saturation, kHlsMax);
    if (s == 0) {
        const int grey = (l * kRgbMax) / kHlsMax;
        return RGB(grey, grey, grey);
    }
    // For luminance 120 and saturation 240, m2 is 240 and m1 is 0; at hue 0 the channels become
    // 255, 0 and 0.
    const int m2 = l <= kHlsMax / 2 ? (l * (kHlsMax + s) + kHlsMax / 2) / kHlsMax : l + s - ((l * s) + kHlsMax / 2) / kHlsMax;
    const int m1 = 2 * l - m2;
    auto channel = [&](int h2) {
        return std::clamp((HueToRgb(m1, m2, h2) * kRgbMax + kHlsMax / 2) / kHlsMax, 0, kRgbMax);
    };
    return RGB(channel(h + kHlsMax / 3), channel(h), channel(h - kHlsMax / 3));
}

}  // namespace korvane
