#pragma once
// What the EQ, dynamics and reverb/aux section links share of the engine: the live mix setup
// record, the panel map (which strip groups carry which section panel), the change marks of the
// periodic panel refresh, the bypass lamp and the hold flags of the path-link tables whose rings
// the sections follow. The engine fills it when it makes the links; tests fill it with their
// own recorders.

#include <cstdint>
#include <functional>

namespace korvane {

class CConsolePanelMap;
struct MixSetupRecord;

// Strips 0-75 have section values in the mix setup record.
inline constexpr int kSectionStrips = 76;

struct SectionLinkParts {
    MixSetupRecord* mixSetup = nullptr;
    const CConsolePanelMap* panelMap = nullptr;
    // CMdacData::MarkChanged (change set, strip). The links mark only strips below the channel
    // count and 64-75.
    std::function<void(int changeSet, int strip)> markChanged;
    // The bypass lamp of the selected strip shown again (the selection modes').
    std::function<void()> refreshBypassLamp;
    // The hold (suspend) flags of the path-link tables over link rings B, C and D; null: never held.
    const std::uint8_t* holdB = nullptr;
    const std::uint8_t* holdC = nullptr;
    const std::uint8_t* holdD = nullptr;

    // The panel map's channel-strip count, 0-64.
    int ChannelCount() const;
    // Whether a panel of the type serves the strip's group of 8 (groups 0-11).
    bool HasPanel(int strip, int panelType) const;
    // Strips 0 to the channel count - 1 and 64-75 are marked; others are left out.
    void Mark(int changeSet, int strip) const;
    void RefreshBypassLamp() const;
};

// The section link rings hold element s + 132 for strip s; the walk from one element round its
// ring. Calls visit with each member strip (0-75), the start first. A ring that does not come
// back within the table's size, or that leaves the table, ends the walk there.
void WalkSectionRing(const std::int16_t* ring, int strip, const std::function<void(int member)>& visit);

// The stepping rule of the sections: from the strip one on (direction 1) or back (0), wrapping
// at the channel count; a candidate whose group the section does not serve gives way to the next
// group's first (or the previous group's last) strip, up to 8 tries. -1 when none was found.
int StepSectionStrip(int strip, int direction, int count, const std::function<bool(int)>& covered);

}  // namespace korvane
