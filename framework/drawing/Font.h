#pragma once
// A font described as the suite's code describes fonts (height in pixels, negative for the
// character height, weight 100-900, face name). The faces the suite names map to installed
// metric-compatible faces (Arial, "MS Shell Dlg", Tahoma and friends to Liberation Sans).

#include <QFont>
#include <string>
#include <string_view>

#include "framework/drawing/GdiObject.h"

namespace korvane {

class CDC;

class CFont : public CGdiObject {
public:
    BOOL CreateFontIndirect(const LOGFONT* logFont);
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                    BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                    BYTE quality, BYTE pitchAndFamily, std::string_view face);
    // pointSize in tenths of a point.
    BOOL CreatePointFont(int pointSize, std::string_view face, CDC* dc = nullptr);
    BOOL CreatePointFontIndirect(const LOGFONT* logFont, CDC* dc = nullptr);
    int GetLogFont(LOGFONT* logFont) const;
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
    static CFont* FromHandle(HFONT handle);
};

HFONT CreateFontIndirect(const LOGFONT* logFont);

namespace detail {
// The installed face for a face name of the suite (unchanged when none is known).
std::string MapFontFace(std::string_view face);
// The Qt font for a handle (the system font for null).
const QFont& QtFontOf(HFONT font);
QFont QtFontFromLogFont(const LOGFONT& logFont);
// The height of a line of text in the font as it is drawn (ascent and descent added, then
// rounded up, as a line is laid out): the font's tmHeight, a text extent's height and a
// one-line DT_CALCRECT, so that a control as tall as the font holds the line it draws.
int LineHeight(const QFont& font);
// Pixel height of a point size on the suite's 96-dpi screen (negative: character height).
int PointsToLogicalHeight(int tenthsOfPoint);
}  // namespace detail

}  // namespace korvane
