/*
 * Keeps a colour in two forms, RGB bytes and hue, luminance and saturation floats, each with a
 * flag that says whether it is current. Reading a form converts it from the other one when its
 * flag is off, and the result is cached. Changing one component first brings its own form up to
 * date, then marks the other form stale. The converters are const and write mutable fields, so
 * even a getter can change the object's stored state. A fixed table of web names serves lookups by
 * index and by colour.
 */
#include "deskscreen/widgets/HlsColour.h"

#include <fmt/printf.h>

#include <algorithm>
#include <array>

namespace korvane {

namespace {

// The order matters: FromTable takes an index into this table and GetName searches it from the
// end. Two colours appear twice, aqua/cyan and fuchsia/magenta, and the later name is the one
// reported. Inserting a row shifts the indexes after it.
constexpr NamedColour kNamed[] = {
    {"aliceblue", RGB(240, 248, 255)}, {"antiquewhite", RGB(250, 235, 215)}, {"aqua", RGB(0, 255, 255)},
    {"aquamarine", RGB(127, 255, 212)}, {"azure", RGB(240, 255, 255)}, {"beige", RGB(245, 245, 220)},
    {"bisque", RGB(255, 228, 196)}, {"black", RGB(0, 0, 0)}, {"blanchedalmond", RGB(255, 235, 205)},
    {"blue", RGB(0, 0, 255)}, {"blueviolet", RGB(138, 43, 226)}, {"brown", RGB(165, 42, 42)},
    {"burlywood", RGB(222, 184, 135)}, {"cadetblue", RGB(95, 158, 160)}, {"chartreuse", RGB(127, 255, 0)},
    {"chocolate", RGB(210, 105, 30)}, {"coral", RGB(255, 127, 80)}, {"cornflower", RGB(100, 149, 237)},
    {"cornsilk", RGB(255, 248, 220)}, {"crimson", RGB(220, 20, 60)}, {"cyan", RGB(0, 255, 255)},
    {"darkblue", RGB(0, 0, 139)}, {"darkcyan", RGB(0, 139, 139)}, {"darkgoldenrod", RGB(184, 134, 11)},
    {"darkgray", RGB(169, 169, 169)}, {"darkgreen", RGB(0, 100, 0)}, {"darkkhaki", RGB(189, 183, 107)},
    {"darkmagenta", RGB(139, 0, 139)}, {"darkolivegreen", RGB(85, 107, 47)}, {"darkorange", RGB(255, 140, 0)},
    {"darkorchid", RGB(153, 50, 204)}, {"darkred", RGB(139, 0, 0)}, {"darksalmon", RGB(233, 150, 122)},
    {"darkseagreen", RGB(143, 188, 143)}, {"darkslateblue", RGB(72, 61, 139)}, {"darkslategray", RGB(47, 79, 79)},
    {"darkturquoise", RGB(0, 206, 209)}, {"darkviolet", RGB(148, 0, 211)}, {"deeppink", RGB(255, 20, 147)},
    {"deepskyblue", RGB(0, 191, 255)}, {"dimgray", RGB(105, 105, 105)}, {"dodgerblue", RGB(30, 144, 255)},
    {"firebrick", RGB(178, 34, 34)}, {"floralwhite", RGB(255, 250, 240)}, {"forestgreen", RGB(34, 139, 34)},
    {"fuchsia", RGB(255, 0, 255)}, {"gainsboro", RGB(220, 220, 220)}, {"ghostwhite", RGB(248, 248, 255)},
    {"gold", RGB(255, 215, 0)}, {"goldenrod", RGB(218, 165, 32)}, {"gray", RGB(128, 128, 128)},
    {"green", RGB(0, 128, 0)}, {"greenyellow", RGB(173, 255, 47)}, {"honeydew", RGB(240, 255, 240)},
    {"hotpink", RGB(255, 105, 180)}, {"indianred", RGB(205, 92, 92)}, {"indigo", RGB(75, 0, 130)},
    {"ivory", RGB(255, 255, 240)}, {"khaki", RGB(240, 230, 140)}, {"lavender", RGB(230, 230, 250)},
    {"lavenderblush", RGB(255, 240, 245)}, {"lawngreen", RGB(124, 252, 0)}, {"lemonchiffon", RGB(255, 250, 205)},
    {"lightblue", RGB(173, 216, 230)}, {"lightcoral", RGB(240, 128, 128)}, {"lightcyan", RGB(224, 255, 255)},
    {"lightgoldenrodyellow", RGB(250, 250, 210)}, {"lightgreen", RGB(144, 238, 144)},
    {"lightgrey", RGB(211, 211, 211)}, {"lightpink", RGB(255, 182, 193)}, {"lightsalmon", RGB(255, 160, 122)},
    {"lightseagreen", RGB(32, 178, 170)}, {"lightskyblue", RGB(135, 206, 250)},
    {"lightslategray", RGB(119, 136, 153)}, {"lightsteelblue", RGB(176, 196, 222)},
    {"lightyellow", RGB(255, 255, 224)}, {"lime", RGB(0, 255, 0)}, {"limegreen", RGB(50, 205, 50)},
    {"linen", RGB(250, 240, 230)}, {"magenta", RGB(255, 0, 255)}, {"maroon", RGB(128, 0, 0)},
    {"mediumaquamarine", RGB(102, 205, 170)}, {"mediumblue", RGB(0, 0, 205)}, {"mediumorchid", RGB(186, 85, 211)},
    {"mediumpurple", RGB(147, 112, 219)}, {"mediumseagreen", RGB(60, 179, 113)},
    {"mediumslateblue", RGB(123, 104, 238)}, {"mediumspringgreen", RGB(0, 250, 154)},
    {"mediumturquoise", RGB(72, 209, 204)}, {"mediumvioletred", RGB(199, 21, 133)},
    {"midnightblue", RGB(25, 25, 112)}, {"mintcream", RGB(245, 255, 250)}, {"mistyrose", RGB(255, 228, 225)},
    {"moccasin", RGB(255, 228, 181)}, {"navajowhite", RGB(255, 222, 173)}, {"navy", RGB(0, 0, 128)},
    {"oldlace", RGB(253, 245, 230)}, {"olive", RGB(128, 128, 0)}, {"olivedrab", RGB(107, 142, 35)},
    {"orange", RGB(255, 165, 0)}, {"orangered", RGB(255, 69, 0)}, {"orchid", RGB(218, 112, 214)},
    {"palegoldenrod", RGB(238, 232, 170)}, {"palegreen", RGB(152, 251, 152)},
    {"paleturquoise", RGB(175, 238, 238)}, {"palevioletred", RGB(219, 112, 147)},
    {"papayawhip", RGB(255, 239, 213)}, {"peachpuff", RGB(255, 218, 185)}, {"peru", RGB(205, 133, 63)},
    {"pink", RGB(255, 192, 203)}, {"plum", RGB(221, 160, 221)}, {"powderblue", RGB(176, 224, 230)},
    {"purple", RGB(128, 0, 128)}, {"red", RGB(255, 0, 0)}, {"rosybrown", RGB(188, 143, 143)},
    {"royalblue", RGB(65, 105, 225)}, {"saddlebrown", RGB(139, 69, 19)}, {"salmon", RGB(250, 128, 114)},
    {"sandybrown", RGB(244, 164, 96)}, {"seagreen", RGB(46, 139, 87)}, {"seashell", RGB(255, 245, 238)},
    {"sienna", RGB(160, 82, 45)}, {"silver", RGB(192, 192, 192)}, {"skyblue", RGB(135, 206, 235)},
    {"slateblue", RGB(106, 90, 205)}, {"slategray", RGB(112, 128, 144)}, {"snow", RGB(255, 250, 250)},
    {"springgreen", RGB(0, 255, 127)}, {"steelblue", RGB(70, 130, 180)}, {"tan", RGB(210, 180, 140)},
    {"teal", RGB(0, 128, 128)}, {"thistle", RGB(216, 191, 216)}, {"tomato", RGB(255, 99, 71)},
    {"turquoise", RGB(64, 224, 208)}, {"violet", RGB(238, 130, 238)}, {"wheat", RGB(245, 222, 179)},
    {"white", RGB(255, 255, 255)}, {"whitesmoke", RGB(245, 245, 245)}, {"yellow", RGB(255, 255, 0)},
    {"yellowgreen", RGB(154, 205, 50)},
};
// Holds the table to the index range 0 to 139 that FromTable documents.
static_assert(std::size(kNamed) == 140);

// Gives one channel from the low level m1, the high level m2 and an angle h in degrees. The level
// climbs from m1 to m2 over 0-60, stays at m2 to 180, falls back by 240 and rests at m1 to 360.
// With m1 = 0, m2 = 1 and h = 30 it is 0.5, which becomes 127. The loops first bring h into 0-360,
// since callers add or subtract 120.
BYTE Channel(float m1, float m2, float h) {
    while (h < 0.0F) h += 360.0F;
    while (h > 360.0F) h -= 360.0F;
    float v;
    if (h < 60.0F) v = m1 + (m2 - m1) * h / 60.0F;
    else if (h < 180.0F) v = m2;
    else if (h < 240.0F) v = m1 + (m2 - m1) * (240.0F - h) / 60.0F;
    else v = m1;
    // The clamp keeps an out-of-range luminance or saturation from overflowing the byte. The cast
    // cuts the fraction off and does not round.
    return static_cast<BYTE>(std::clamp(v * 255.0F, 0.0F, 255.0F));
}

}  // namespace

// The flags keep their defaults, RGB current and hue, luminance and saturation stale, so
// construction does no conversion.
CHlsColour::CHlsColour(COLORREF colour) : m_r(GetRValue(colour)), m_g(GetGValue(colour)), m_b(GetBValue(colour)) {}

// An index past the table gives black and not an error.
CHlsColour CHlsColour::FromTable(std::size_t index) {
    return CHlsColour(index < std::size(kNamed) ? kNamed[index].colour : 0);
}

std::span<const NamedColour> CHlsColour::NamedColours() { return kNamed; }

// All three values are replaced, so nothing old has to be converted first. They are stored as
// given, without a range check.
void CHlsColour::SetHls(float hue, float luminance, float saturation) {
    m_hue = hue;
    m_luminance = luminance;
    m_saturation = saturation;
    m_hlsValid = true;
    m_rgbValid = false;
}

void CHlsColour::EnsureHls() const {
    if (m_hlsValid) return;
    const int r = m_r;
    const int g = m_g;
    const int b = m_b;
    const int mx = std::max({r, g, b});
    const int mn = std::min({r, g, b});
    // 510 is twice 255, so the mean of the strongest and weakest channel lands in 0-1.
    m_luminance = static_cast<float>(mx + mn) / 510.0F;
    // A grey has no hue, and delta would be 0 in the divisions below, so hue and saturation are
    // set to 0.
    if (mx == mn) {
        m_saturation = 0.0F;
        m_hue = 0.0F;
    } else {
        const float delta = static_cast<float>(mx - mn);
        // Neither divisor can be 0 here: mx is above mn, so mx + mn is at least 1 and 510 - mx -
        // mn is at least 1.
        m_saturation = m_luminance <= 0.5F ? delta / static_cast<float>(mx + mn)
                                           : delta / static_cast<float>(510 - mx - mn);
        const float rc = static_cast<float>(mx - r) / delta;
        const float gc = static_cast<float>(mx - g) / delta;
        const float bc = static_cast<float>(mx - b) / delta;
        float hue = 0.0F;
        // The strongest channel picks the sector: red around 360, green around 120, blue around
        // 240. On a tie the later line wins, with the same angle: yellow gives 420 from red, then
        // 60 from green. Pure red gives 60 * (1 + 6 - 1) = 360, not 0.
        if (r == mx) hue = 60.0F * (bc + 6.0F - gc);
        if (g == mx) hue = 60.0F * (rc + 2.0F - bc);
        if (b == mx) hue = 60.0F * (gc + 4.0F - rc);
        // Only the red formula can pass 360, as it spans 300 to 420.
        if (hue > 360.0F) hue -= 360.0F;
        m_hue = hue;
    }
    m_hlsValid = true;
}

void CHlsColour::EnsureRgb() const {
    if (m_rgbValid) return;
    const float l = m_luminance;
    const float s = m_saturation;
    // Without saturation the hue has no effect, and the three channels are equal.
    if (s == 0.0F) {
        const auto v = static_cast<BYTE>(std::clamp(l * 255.0F, 0.0F, 255.0F));
        m_r = m_g = m_b = v;
    } else {
        // m2 is the strongest level and m1 the weakest; their mean is the luminance. For luminance
        // 0.5 and saturation 1 they are 1 and 0, and a hue of 360 then gives back 255, 0, 0.
        const float m2 = l <= 0.5F ? l + l * s : l + s - l * s;
        const float m1 = 2.0F * l - m2;
        m_r = Channel(m1, m2, m_hue + 120.0F);
        m_g = Channel(m1, m2, m_hue);
        m_b = Channel(m1, m2, m_hue - 120.0F);
    }
    m_rgbValid = true;
}

COLORREF CHlsColour::ToColorRef() const {
    EnsureRgb();
    return RGB(m_r, m_g, m_b);
}

BYTE CHlsColour::GetRed() const { EnsureRgb(); return m_r; }
BYTE CHlsColour::GetGreen() const { EnsureRgb(); return m_g; }
BYTE CHlsColour::GetBlue() const { EnsureRgb(); return m_b; }
float CHlsColour::GetHue() const { EnsureHls(); return m_hue; }
float CHlsColour::GetLuminance() const { EnsureHls(); return m_luminance; }
float CHlsColour::GetSaturation() const { EnsureHls(); return m_saturation; }

// EnsureRgb must run before the write: if the bytes were stale, the other two channels would be
// old, and a later conversion would overwrite v.
void CHlsColour::SetRed(BYTE v) { EnsureRgb(); m_r = v; m_hlsValid = false; }
void CHlsColour::SetGreen(BYTE v) { EnsureRgb(); m_g = v; m_hlsValid = false; }
void CHlsColour::SetBlue(BYTE v) { EnsureRgb(); m_b = v; m_hlsValid = false; }
// Replaces the whole RGB form, so no conversion is needed beforehand.
void CHlsColour::SetRgb(BYTE r, BYTE g, BYTE b) {
    m_r = r;
    m_g = g;
    m_b = b;
    m_rgbValid = true;
    m_hlsValid = false;
}
// Converts first so that the other two components are current. On a grey the new hue is stored but
// shows no difference until the saturation is raised.
void CHlsColour::SetHue(float v) { EnsureHls(); m_hue = v; m_rgbValid = false; }
void CHlsColour::SetLuminance(float v) { EnsureHls(); m_luminance = v; m_rgbValid = false; }
void CHlsColour::SetSaturation(float v) { EnsureHls(); m_saturation = v; m_rgbValid = false; }

// Writes red first, as on the web: orange (255, 165, 0) gives FFA500. A COLORREF printed as one
// hex number would have blue first.
std::string CHlsColour::GetHex() const {
    EnsureRgb();
    return fmt::sprintf("%02X%02X%02X", m_r, m_g, m_b);
}

std::string CHlsColour::GetName() const {
    const COLORREF c = ToColorRef();
    // Counts down with an unsigned index, so the test comes before the decrement and the loop ends
    // after row 0. Running backwards makes (0, 255, 255) come out as cyan, not aqua.
    for (std::size_t i = std::size(kNamed); i-- > 0;)
        if (kNamed[i].colour == c) return kNamed[i].name;
    return "#" + GetHex();
}

BOOL CHlsColour::Clear(int) {
    m_r = m_g = m_b = 0;
    return FALSE;
}

}  // namespace korvane
