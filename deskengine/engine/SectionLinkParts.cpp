/*
 * Gives the section links guarded access to the panel map, the change marks and the bypass lamp,
 * and finds related strips for them. ChannelCount sets the upper bound that Mark applies to
 * channel strips, so without a panel map 64-75 are the strips still marked. The ring walk and the
 * strip stepping both have a step limit, so a broken table or an uncovered desk cannot hold them.
 */
#include "deskengine/engine/SectionLinkParts.h"

#include <algorithm>

#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/panellink/ConsolePanelMap.h"

namespace korvane {

int SectionLinkParts::ChannelCount() const {
    if (panelMap == nullptr) return 0;
    return std::clamp(panelMap->GetChannelCount(), 0, MixSetupRecord::kChannelStripCount);
}

bool SectionLinkParts::HasPanel(int strip, int panelType) const {
    if (panelMap == nullptr || strip < 0 || strip / 8 >= CConsolePanelMap::kPanelIds) return false;
    return panelMap->IsChannelPanelPresent(strip, panelType);
}

void SectionLinkParts::Mark(int changeSet, int strip) const {
    const bool channel = strip >= 0 && strip < ChannelCount();
    const bool master = strip >= 64 && strip <= 75;
    if ((channel || master) && markChanged) markChanged(changeSet, strip);
}

void SectionLinkParts::RefreshBypassLamp() const {
    if (refreshBypassLamp) refreshBypassLamp();
}

void WalkSectionRing(const std::int16_t* ring, int strip, const std::function<void(int member)>& visit) {
    constexpr int kBase = MixSetupRecord::kMonitorElementBase;
    constexpr int kEntries = MixSetupRecord::kLinkEntries;
    const int start = strip + kBase;
    int element = start;
    for (int steps = 0; steps < kEntries; ++steps) {
        const int member = element >= kBase ? element - kBase : element;
        if (member >= 0 && member < MixSetupRecord::kStripCount) visit(member);
        const int next = ring[element];
        // A negative entry at the start ends the walk after one visit, so an unlinked strip is
        // still handled once.
        if (next == start || next < 0 || next >= kEntries) return;
        element = next;
    }
}

int StepSectionStrip(int strip, int direction, int count, const std::function<bool(int)>& covered) {
    if (count <= 0) return -1;
    int candidate = direction == 1 ? strip + 1 : strip - 1;
    if (candidate >= count) candidate = 0;
    if (candidate < 0) candidate = count - 1;
    for (int tries = 0; tries < 8; ++tries) {
        if (candidate / 8 < 12 && covered(candidate)) return candidate;
        const int group = candidate / 8;
        // With group 1 uncovered, going up from 7 tries 8 and then 16; going down from 16 tries 15
        // and then 7.
        candidate = direction == 1 ? ((group + 1) % 8) * 8 : ((group + 7) % 8) * 8 + 7;
        if (candidate >= count) candidate = direction == 1 ? 0 : count - 1;
    }
    return -1;
}

}  // namespace korvane
