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

class CEngineSections;
class DawBridgeOutlet;
class SelectionLinks;

class CSelectionParts {
public:
    // input, parts, the sections and the DAW bridge outlet outlive the selection parts. The
    // sections and the selection parts are a declared pair: the selection moves the EQ, dynamics
    // and reverb/aux sections' strips and steps their knobs through the sections given here, and
    // the sections ask the selection modes for the selected strip and light their lamps through
    // the functions the parts owner gives them (CEngineParts::SectionLinks). The sections are made
    // first and do not reach the selection parts until these are made.
    CSelectionParts(CConsoleInput& input, const CConsoleInput::Links& links, SelectionLinks& parts,
                    CEngineSections& sections, DawBridgeOutlet& dawOutlet);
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
