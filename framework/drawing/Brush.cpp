/*
 * Makes solid and hollow brushes and serves the system colours from a fixed table. A CBrush
 * attaches data that it makes for itself, while GetSysColorBrush hands out one shared brush per
 * colour, made on first use and kept from then on under a mutex.
 */
#include "framework/drawing/Brush.h"

#include <array>
#include <mutex>

#include "framework/windows/WinConstants.h"

namespace korvane {

HBRUSH CreateSolidBrush(COLORREF colour) {
    auto* data = new detail::BrushData;
    // Keeps the three colour bytes and clears the top one, so 0xFF0000FF is stored as 0x000000FF,
    // plain red.
    data->colour = colour & 0x00FFFFFF;
    return data;
}

BOOL CBrush::CreateSolidBrush(COLORREF colour) { return Attach(korvane::CreateSolidBrush(colour)); }

BOOL CBrush::CreateBrushIndirect(const LOGBRUSH* logBrush) {
    if (logBrush == nullptr) return FALSE;
    auto* data = new detail::BrushData;
    // BS_NULL alone makes a hollow brush; other styles, hatched ones included, become solid in
    // lbColor.
    data->hollow = logBrush->lbStyle == BS_NULL;
    data->colour = logBrush->lbColor & 0x00FFFFFF;
    return Attach(data);
}

// Returns 0 and leaves the structure alone when there is no brush or no target, otherwise the
// structure's size. A hollow brush still reports the colour it was given.
int CBrush::GetLogBrush(LOGBRUSH* logBrush) const {
    auto* data = static_cast<detail::BrushData*>(m_hObject);
    if (data == nullptr || logBrush == nullptr) return 0;
    logBrush->lbStyle = data->hollow ? BS_NULL : BS_SOLID;
    logBrush->lbColor = data->colour;
    logBrush->lbHatch = 0;
    return sizeof(LOGBRUSH);
}

CBrush* CBrush::FromHandle(HBRUSH handle) { return static_cast<CBrush*>(WrapperFor(handle)); }

namespace {
constexpr int kSysColourCount = 25;
// The position in the table is the COLOR_ index itself, so the rows must stay in the order of
// those constants. The count also sizes the brush cache and bounds both lookups; a row missing at
// the end would silently read as black.
constexpr std::array<COLORREF, kSysColourCount> kSysColours = {
    RGB(200, 200, 200),  // COLOR_SCROLLBAR
    RGB(0, 0, 0),        // COLOR_BACKGROUND
    RGB(153, 180, 209),  // COLOR_ACTIVECAPTION
    RGB(191, 205, 219),  // COLOR_INACTIVECAPTION
    RGB(240, 240, 240),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(100, 100, 100),  // COLOR_WINDOWFRAME
    RGB(0, 0, 0),        // COLOR_MENUTEXT
    RGB(0, 0, 0),        // COLOR_WINDOWTEXT
    RGB(0, 0, 0),        // COLOR_CAPTIONTEXT
    RGB(180, 180, 180),  // COLOR_ACTIVEBORDER
    RGB(244, 247, 252),  // COLOR_INACTIVEBORDER
    RGB(171, 171, 171),  // COLOR_APPWORKSPACE
    RGB(51, 153, 255),   // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(240, 240, 240),  // COLOR_BTNFACE
    RGB(160, 160, 160),  // COLOR_BTNSHADOW
    RGB(109, 109, 109),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),        // COLOR_BTNTEXT
    RGB(67, 78, 84),     // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
    RGB(105, 105, 105),  // COLOR_3DDKSHADOW
    RGB(227, 227, 227),  // COLOR_3DLIGHT
    RGB(0, 0, 0),        // COLOR_INFOTEXT
    RGB(255, 255, 225),  // COLOR_INFOBK
};
}  // namespace

COLORREF GetSysColor(int index) {
    if (index < 0 || index >= kSysColourCount) return 0;
    return kSysColours[static_cast<std::size_t>(index)];
}

// Each colour has one slot, filled on the first request, so repeated calls return the same handle.
// An index outside the table gives null, where GetSysColor gives black.
HBRUSH GetSysColorBrush(int index) {
    static std::array<detail::BrushData*, kSysColourCount> brushes{};
    static std::mutex mutex;
    if (index < 0 || index >= kSysColourCount) return nullptr;
    // Two threads asking for the same colour at once would otherwise both find the slot empty and
    // make two brushes.
    std::lock_guard lock(mutex);
    auto& slot = brushes[static_cast<std::size_t>(index)];
    if (slot == nullptr) {
        slot = new detail::BrushData;
        slot->colour = GetSysColor(index);
        // Marked as stock because callers share it and the slot keeps pointing to it; freeing it
        // would leave a dangling handle here.
        slot->stock = true;
    }
    return slot;
}

}  // namespace korvane
