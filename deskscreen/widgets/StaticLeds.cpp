/*
 * Shows one lamp picture for each state and owns the loaded bitmaps. Loading fills the slots and
 * resets the lamp to Unlit; SetState then switches between the pictures already held.
 */
#include "deskscreen/widgets/StaticLeds.h"

#include "deskscreen/res/BitmapIds.h"
#include "framework/drawing/Bitmap.h"
#include "framework/drawing/GdiObject.h"

namespace korvane {

CStaticLeds::~CStaticLeds() {
    for (HBITMAP& b : m_hStates) {
        if (b != nullptr) DeleteObject(b);
        b = nullptr;
    }
}

BOOL CStaticLeds::LoadBitmaps(UINT red, UINT green, UINT unlit, UINT white, UINT yellow, UINT dimYellow) {
    const UINT ids[kStates] = {red, green, unlit, white, yellow, dimYellow};
    bool any = false;
    for (int i = 0; i < kStates; ++i) {
        // A zero id or a failed load leaves the slot's earlier picture in place, so one missing
        // picture does not spoil the rest.
        if (ids[i] == 0) continue;
        HBITMAP loaded = LoadBitmap(ids[i]);
        if (loaded == nullptr) continue;
        if (m_hStates[i] != nullptr) DeleteObject(m_hStates[i]);
        m_hStates[i] = loaded;
        any = true;
    }
    m_nState = Unlit;
    SetBitmap(m_hStates[Unlit]);
    return any;
}

BOOL CStaticLeds::LoadStandardBitmaps() {
    return LoadBitmaps(res::IDB_LED_RED, res::IDB_LED_GREEN, res::IDB_LED_OFF, res::IDB_LED_WHITE,
                       res::IDB_LED_YELLOW, res::IDB_LED_DIM_YELLOW);
}

// States out of range are ignored. The early return also checks the bitmap the control holds, so a
// picture set by other means is replaced even when the state is unchanged.
void CStaticLeds::SetState(int state) {
    if (state < 0 || state >= kStates) return;
    // A lamp shown as it is already is not drawn again (the pages' blink timers set it each tick).
    if (state == m_nState && m_hStates[static_cast<std::size_t>(state)] != nullptr &&
        GetBitmap() == m_hStates[static_cast<std::size_t>(state)])
        return;
    m_nState = state;
    SetBitmap(m_hStates[static_cast<std::size_t>(state)]);
}

}  // namespace korvane
