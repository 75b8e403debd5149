/*
 * Ends older console programs by walking one fixed table from top to bottom and handing the image
 * names of each group not spared to KillProgram. The results are dropped, so a program that
 * outlasts its 1 ms wait does not stop the walk.
 */
#include "common/process/ConsolePrograms.h"

#include "common/process/ProcessControl.h"
#include "platform/sync/NamedLock.h"

namespace korvane {

namespace {

// A killed program normally ends within milliseconds; the reboot dialog does not wait longer.
constexpr std::uint32_t kGroupKillWaitMs = 1;

}  // namespace

const std::vector<ConsoleProgramGroup>& ConsolePrograms::Groups() {
    static const std::vector<ConsoleProgramGroup> groups{
        {kPanelMapper, {"PanelMapper", "PanelMapperWPK", "PanelMapperZPK"}, "PanelMapperZet"},
        {kSlotPlanner,
         {"SlotPlanner", "SlotPlannerWPK", "SlotPlannerZPK", "DspManager", "DspManagerWPK", "DspManagerZPK", "DspLoader"},
         "SlotPlannerZet"},
        {kIoManager, {"IoManager"}, "IoManagerZet"},
        {kAutomation, {"MixengineRZQ", "MixenginePXT", "Mixengine"}, "AutomationZet"},
        {kSurfaceControl, {"Quorix", "QuorixServer"}, "QuorixZet"},
    };
    return groups;
}

void ConsolePrograms::KillConsolePrograms(int callerKind, bool force) {
    KillProgram(kGroupKillWaitMs, kClientImage);
    for (const ConsoleProgramGroup& group : Groups()) {
        // This leaves the loop rather than the group: a group added after the surface-control one
        // would be passed over for this caller too.
        if (group.sparedBy == kSurfaceControl && callerKind == kSurfaceControl) return;
        if (group.sparedBy == callerKind) continue;
        // A held lock spares all images of the group, not just the one holding it.
        if (!force && platform::NamedLock::isHeld(group.instanceLock)) continue;
        for (std::string_view image : group.images) KillProgram(kGroupKillWaitMs, image);
    }
}

}  // namespace korvane
