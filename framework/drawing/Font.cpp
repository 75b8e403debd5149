/*
 * Turns logical font descriptions into Qt fonts. The create methods all end in the free
 * CreateFontIndirect, which only stores a copy of the description in a new FontData; no Qt font is
 * made at that point. QtFontOf builds the Qt font on the first request for a handle and keeps it
 * in the same FontData, so later requests reuse it. Point sizes become negative pixel heights
 * before the description is stored.
 */
#include "framework/drawing/Font.h"

#include <QFontMetricsF>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

#include "framework/windows/WinConstants.h"
#include "platform/system/NoCase.h"

namespace korvane {

namespace detail {

namespace {
struct FaceMapping {
    const char* from;
    const char* to;
};
// The array size must match the number of rows: an extra row does not compile, and a missing one
// leaves null pointers for MapFontFace to compare with.
constexpr std::array<FaceMapping, 14> kFaces = {{
    {"", "Liberation Sans"},
    {"System", "Liberation Sans"},
    {"Arial", "Liberation Sans"},
    {"MS Shell Dlg", "Liberation Sans"},
    {"MS Shell Dlg 2", "Liberation Sans"},
    {"MS Sans Serif", "Liberation Sans"},
    {"Microsoft Sans Serif", "Liberation Sans"},
    {"Tahoma", "Liberation Sans"},
    {"Segoe UI", "Liberation Sans"},
    {"Verdana", "Liberation Sans"},
    {"Courier New", "Liberation Mono"},
    {"Consolas", "Liberation Mono"},
    {"Times New Roman", "Liberation Serif"},
    {"Arial Narrow", "Liberation Sans Narrow"},
}};

// One lock for all handles; it guards the built flag and the cached font in their FontData.
std::mutex g_fontMutex;
}  // namespace

// Compares the whole name without regard to case, so "ARIAL" maps but "Arial Black" comes back
// unchanged.
std::string MapFontFace(std::string_view face) {
    for (const auto& m : kFaces)
        if (platform::equalsNoCase(face, m.from)) return m.to;
    return std::string(face);
}

int LineHeight(const QFont& font) { return static_cast<int>(std::ceil(QFontMetricsF(font).height())); }

// An inch is 720 tenths of a point, so 90 (9 points) gives 90 * 96 / 720 = 12, returned as -12.
// The sign makes QtFontFromLogFont take it as a character height.
int PointsToLogicalHeight(int tenthsOfPoint) { return -MulDiv(tenthsOfPoint, 96, 720); }

QFont QtFontFromLogFont(const LOGFONT& lf) {
    QFont font(QString::fromStdString(MapFontFace(lf.lfFaceName)));
    font.setKerning(false);
    int pixels = 12;
    if (lf.lfHeight < 0) {
        pixels = -lf.lfHeight;
    } else if (lf.lfHeight > 0) {
        // A positive height is the cell height (ascent plus descent): find the character
        // height that gives it.
        QFont probe = font;
        // Measures the cell at 100 pixels and scales in proportion: if that cell is 115 high, a
        // requested height of 23 gives 23 * 100 / 115 = 20 pixels.
        probe.setPixelSize(100);
        const double cell = QFontMetricsF(probe).height();
        pixels = static_cast<int>(std::lround(lf.lfHeight * 100.0 / (cell > 0 ? cell : 100.0)));
    }
    // Qt accepts only pixel sizes above zero, and rounding a small cell height can give 0.
    font.setPixelSize(std::max(1, pixels));
    const int weight = lf.lfWeight <= 0 ? FW_NORMAL : std::clamp<int>(lf.lfWeight, 1, 1000);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);
    if (lf.lfQuality == NONANTIALIASED_QUALITY)
        font.setStyleStrategy(QFont::NoAntialias);
    else if (lf.lfQuality == ANTIALIASED_QUALITY || lf.lfQuality == CLEARTYPE_QUALITY ||
             lf.lfQuality == CLEARTYPE_NATURAL_QUALITY)
        font.setStyleStrategy(QFont::PreferAntialias);
    // Stretch is a percentage of the natural average width, so it is worked out after size, weight
    // and style are set: width 6 against a natural 8 gives 75. A width of zero or less keeps the
    // natural proportions.
    if (lf.lfWidth > 0) {
        const double natural = QFontMetricsF(font).averageCharWidth();
        if (natural > 0)
            font.setStretch(std::clamp(static_cast<int>(std::lround(100.0 * lf.lfWidth / natural)), 1, 4000));
    }
    return font;
}

// The reference points into the handle's FontData, so it must not be used after that data is
// freed.
const QFont& QtFontOf(HFONT handle) {
    if (handle == nullptr) handle = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    std::lock_guard lock(g_fontMutex);
    if (!handle->built) {
        handle->font = QtFontFromLogFont(handle->logFont);
        handle->built = true;
    }
    return handle->font;
}

}  // namespace detail

HFONT CreateFontIndirect(const LOGFONT* logFont) {
    if (logFont == nullptr) return nullptr;
    auto* data = new detail::FontData;
    data->logFont = *logFont;
    // MapFontFace later reads the name as a C string, so a caller's unterminated name is cut here.
    data->logFont.lfFaceName[LF_FACESIZE - 1] = '\0';
    return data;
}

// The qualifier is needed because the member's name hides the free function.
BOOL CFont::CreateFontIndirect(const LOGFONT* logFont) { return Attach(korvane::CreateFontIndirect(logFont)); }

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                       BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                       BYTE quality, BYTE pitchAndFamily, std::string_view face) {
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfUnderline = underline;
    lf.lfStrikeOut = strikeOut;
    lf.lfCharSet = charSet;
    lf.lfOutPrecision = outPrecision;
    lf.lfClipPrecision = clipPrecision;
    lf.lfQuality = quality;
    lf.lfPitchAndFamily = pitchAndFamily;
    const auto n = std::min<std::size_t>(face.size(), LF_FACESIZE - 1);
    std::copy_n(face.data(), n, lf.lfFaceName);
    lf.lfFaceName[n] = '\0';
    return CreateFontIndirect(&lf);
}

BOOL CFont::CreatePointFont(int pointSize, std::string_view face, CDC*) {
    LOGFONT lf;
    lf.lfHeight = pointSize;
    lf.lfCharSet = DEFAULT_CHARSET;
    const auto n = std::min<std::size_t>(face.size(), LF_FACESIZE - 1);
    std::copy_n(face.data(), n, lf.lfFaceName);
    return CreatePointFontIndirect(&lf);
}

// Works on a copy, so the caller's description keeps its height in tenths of a point. The device
// context is ignored; the scale is fixed at 96 dpi.
BOOL CFont::CreatePointFontIndirect(const LOGFONT* logFont, CDC*) {
    if (logFont == nullptr) return FALSE;
    LOGFONT lf = *logFont;
    lf.lfHeight = detail::PointsToLogicalHeight(lf.lfHeight);
    return CreateFontIndirect(&lf);
}

// Gives back the stored description, with the face name as requested rather than the mapped one,
// and a point size already converted to pixels. Returns 0 and writes nothing without a font or a
// destination.
int CFont::GetLogFont(LOGFONT* logFont) const {
    auto* data = static_cast<detail::FontData*>(m_hObject);
    if (data == nullptr || logFont == nullptr) return 0;
    *logFont = data->logFont;
    return sizeof(LOGFONT);
}

CFont* CFont::FromHandle(HFONT handle) { return static_cast<CFont*>(WrapperFor(handle)); }

}  // namespace korvane
