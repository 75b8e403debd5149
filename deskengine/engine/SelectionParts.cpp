/*
 * Makes the three selection parts in one object; the members are built in declaration order, so
 * the first ones bind references to siblings not yet constructed.
 */
#include "deskengine/engine/SelectionParts.h"

namespace korvane {

CSelectionParts::CSelectionParts(CConsoleInput& input, const CConsoleInput::Links& links, SelectionLinks& parts,
                                 CEngineSections& sections, DawBridgeOutlet& dawOutlet)
    : m_Modes(input, links, parts, sections, m_DawKeys, m_Events),
      m_Events(input, links, parts, sections, m_Modes, m_DawKeys),
      m_DawKeys(input, links, parts, sections, dawOutlet, m_Modes, m_Events) {}

}  // namespace korvane
