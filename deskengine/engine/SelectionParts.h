#pragma once
// The selection modes, the selection events and the DAW keys, made together: each reaches the
// other two (a selection mode's change lights the DAW keys' lamps, a DAW key changes the
// selection, a selection refreshes the modes' lamps), so one object holds the three and gives
// each the others when it makes them. None uses the others while it is being made.

#include "deskengine/engine/ConsoleInput.h"
#include "deskengine/engine/DawKeys.h"
#include "deskengine/engine/SelectionEvents.h"
#include "deskengine/engine/SelectionModes.h"

namespace korvane {

class DawBridgeOutlet;
class SelectionLinks;

class CSelectionParts {
public:
    // input, parts and the DAW bridge outlet outlive the selection parts.
    CSelectionParts(CConsoleInput& input, const CConsoleInput::Links& links, SelectionLinks& parts,
                    DawBridgeOutlet& dawOutlet);
    CSelectionParts(const CSelectionParts&) = delete;
    CSelectionParts& operator=(const CSelectionParts&) = delete;

    CSelectionModes& Modes() { return m_Modes; }
    CSelectionEvents& Events() { return m_Events; }
    CDawKeys& DawKeys() { return m_DawKeys; }

private:
    CSelectionModes m_Modes;
    CSelectionEvents m_Events;
    CDawKeys m_DawKeys;
};

}  // namespace korvane
