#pragma once
// The engine's state that is no part's own: the links the parts are made over, the automation
// settings and flags, the console link's state, the desk settings, what MixEngine's replay tags
// set and the periodic save. The root keeps one for the engine's life (made before the parts,
// read by the front panel while they are still being made); the parts owner hands each part the
// pieces it uses.

#include <cstdint>

#include "deskengine/engine/AutomationSettings.h"
#include "deskengine/engine/AutomationState.h"
#include "deskengine/engine/ConsoleLinkState.h"
#include "deskengine/engine/DeskSettings.h"
#include "deskengine/engine/EngineLinks.h"
#include "deskengine/engine/PeriodicSave.h"
#include "deskengine/engine/ReplayTagState.h"

namespace korvane {

struct EngineState {
    EngineLinks links;
    AutomationSettings settings;
    AutomationState automation;
    ConsoleLinkState console;
    DeskSettings desk;
    ReplayTagState replayTags;
    PeriodicSave save;
    // The locate time the front panel sets in timecode units (0 after the mix reset).
    std::int32_t locateTime = 0;
};

}  // namespace korvane
