#pragma once
// What one serial link polls: the panels found on it in the order found, with the bitmaps of
// their identity replies, the slave panel of each slave mode and the poll thread's two cursors.
// The boot scan fills it before any poll thread runs; afterwards only the link's own poll
// thread moves the cursors.

#include <array>
#include <cstdint>
#include <optional>

#include "common/panels/PanelAddress.h"

namespace korvane {

struct PanelRoute {
    std::uint8_t masterBitmap = 0;
    std::uint8_t slaveBits = 0;
};

struct PollList {
    static constexpr int kMaxEntries = 24;
    static constexpr int kModes = 6;
    // A slave mode no panel answered as.
    static constexpr std::int32_t kNoSlave = 12;

    std::array<std::uint16_t, kMaxEntries> m_wEntries{};  // PanelAddress::Packed
    std::array<std::uint8_t, kMaxEntries> m_nMasterBitmaps{};
    std::array<std::uint8_t, kMaxEntries> m_nSlaveBits{};
    std::array<std::int32_t, kModes> m_nSlavePanelIds{};
    std::int32_t m_nCount = 0;
    std::int32_t m_nMainCursor = 0;
    std::int32_t m_nDynamicsCursor = 0;
    std::int32_t m_nMasterIndex = -1;
    bool m_bEnabled = false;

    PanelAddress Entry(int index) const { return PanelAddress::FromPacked(m_wEntries.at(static_cast<std::size_t>(index))); }
    // Empties the list (the entries' old contents stay, hidden by the count).
    void Reset();
    // The next Dynamics panel after the dynamics cursor, round the list; the entry looked at
    // last when the list holds none; kNoPanel for an empty list.
    PanelAddress Next();
    // The panel's bitmaps when the list holds it.
    std::optional<PanelRoute> LookupPanelRoute(PanelAddress panel) const;
    // The slave panel ID of a mode, kNoSlave for a mode without one or outside 0..5.
    std::int32_t SlavePanelId(int mode) const;
};

}  // namespace korvane
