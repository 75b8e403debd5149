/*
 * Holds the process-wide flags and derives the link flags from the settings, which the console
 * type may then override.
 */
#include "mixengine/base/EngineFlags.h"

namespace korvane {

void EngineFlags::ChooseLink(bool loopback, bool panelMapperEnable, bool panelMapperLoopback, bool sharedMemComms,
                             int consoleType) {
    EngineOffline = loopback;
    AutomationLinkEnabled = !loopback && (panelMapperEnable || panelMapperLoopback);
    AutomationLinkSharedMemory = sharedMemComms && AutomationLinkEnabled;
    // Runs after the settings are applied, so the type wins. Types 1 and 6 leave the shared-memory
    // flag as computed above.
    if (consoleType == 1 || consoleType == 6) {
        AutomationLinkEnabled = false;
    } else if (consoleType == 8) {
        AutomationLinkEnabled = true;
        AutomationLinkSharedMemory = true;
    }
}

EngineFlags& Flags() {
    static EngineFlags flags;
    return flags;
}

}  // namespace korvane
