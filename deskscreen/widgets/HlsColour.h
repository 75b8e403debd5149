#pragma once
// A colour that can be read and changed as red, green and blue or as hue (degrees 0-360),
// luminance and saturation (0-1), converting lazily between the two; with the names of the
// 140 web colours.

#include <cstdint>
#include <span>
#include <string>

#include "framework/windows/WinDefs.h"

namespace korvane {

struct NamedColour {
    const char* name;
    COLORREF colour;
};

class CHlsColour {
public:
    explicit CHlsColour(COLORREF colour = 0);
    // From the named-colour table (index 0 to 139).
    static CHlsColour FromTable(std::size_t index);
    static std::span<const NamedColour> NamedColours();

    void SetHls(float hue, float luminance, float saturation);
    COLORREF ToColorRef() const;
    operator COLORREF() const { return ToColorRef(); }

    BYTE GetRed() const;
    BYTE GetGreen() const;
    BYTE GetBlue() const;
    float GetHue() const;
    float GetLuminance() const;
    float GetSaturation() const;
    void SetRed(BYTE v);
    void SetGreen(BYTE v);
    void SetBlue(BYTE v);
    void SetRgb(BYTE r, BYTE g, BYTE b);
    void SetHue(float v);
    void SetLuminance(float v);
    void SetSaturation(float v);

    // The web name when the colour has one (the later of two names wins), else "#" + hex.
    std::string GetName() const;
    // "%02X%02X%02X" of red, green, blue.
    std::string GetHex() const;
    // Sets red, green and blue to 0 and leaves the valid flags alone; FALSE.
    BOOL Clear(int ignored);

private:
    void EnsureRgb() const;
    void EnsureHls() const;

    mutable BYTE m_r = 0;
    mutable BYTE m_g = 0;
    mutable BYTE m_b = 0;
    mutable float m_hue = 0.0F;
    mutable float m_saturation = 0.0F;
    mutable float m_luminance = 0.0F;
    mutable bool m_rgbValid = true;
    mutable bool m_hlsValid = false;
};

}  // namespace korvane
