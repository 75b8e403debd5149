/*
 * Walks a link's poll entries, whose address and bitmaps lie in parallel arrays under one index;
 * slots from m_nCount on hold stale data.
 */
#include "common/panels/PollList.h"

namespace korvane {

void PollList::Reset() {
    m_nMasterBitmaps.fill(0);
    m_nSlaveBits.fill(0);
    // Not 0, which is itself a panel ID.
    m_nSlavePanelIds.fill(kNoSlave);
    m_nCount = 0;
    m_nMainCursor = 0;
    m_nDynamicsCursor = 0;
    m_nMasterIndex = -1;
    m_bEnabled = false;
}

PanelAddress PollList::Next() {
    if (m_nCount <= 0) return kNoPanel;
    PanelAddress entry = kNoPanel;
    // At most one full round: with 3 entries and the cursor at 2, the first look is at (2 + 1) % 3
    // = 0 and the last at 2 again, so a sole Dynamics panel is returned on each call.
    for (int i = 0; i < m_nCount; ++i) {
        m_nDynamicsCursor = (m_nDynamicsCursor + 1) % m_nCount;
        entry = Entry(m_nDynamicsCursor);
        if (!entry.IsWildcard() && entry.type == enDynamics) break;
    }
    return entry;
}

std::optional<PanelRoute> PollList::LookupPanelRoute(PanelAddress panel) const {
    for (int i = 0; i < m_nCount; ++i) {
        if (Entry(i) == panel) {
            return PanelRoute{m_nMasterBitmaps[static_cast<std::size_t>(i)], m_nSlaveBits[static_cast<std::size_t>(i)]};
        }
    }
    return std::nullopt;
}

std::int32_t PollList::SlavePanelId(int mode) const {
    if (mode < 0 || mode >= kModes) return kNoSlave;
    return m_nSlavePanelIds[static_cast<std::size_t>(mode)];
}

}  // namespace korvane
