/*
 * Builds the automation side of the engine in one pass and wires its pieces together. Four
 * path-link tables are laid over the live mix record, then come the key modes, the faders and the
 * keys, which take references to what was made before them. One call goes the other way: the key
 * modes reach the faders through a callback.
 */
#include "deskengine/engine/EngineAutomation.h"

#include "deskengine/engine/AutomationKeys.h"
#include "deskengine/engine/EngineSections.h"
#include "deskengine/engine/FaderAutomation.h"
#include "deskengine/engine/KeyModes.h"
#include "deskengine/engine/AutomationState.h"
#include "deskengine/engine/SelectionParts.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/engine/PathLinkTable.h"
#include "deskengine/engine/SelectionModes.h"

namespace korvane {

CEngineAutomation::CEngineAutomation(Parts parts, CAutomationHost& host, CMixEngineOutlet& mixEngine) {
    MixSetupRecord* mix = &parts.mixSetup;
    // PathLinks(int) indexes by this order, so slot 2 is ring D and slot 3 is ring C; the brace
    // lists below keep it too.
    MixSetupRecord::LinkRing* tables[] = {&mix->linkRingsA, &mix->linkRingsB, &mix->linkRingsD, &mix->linkRingsC};
    std::array<CPathLinkTable*, 4> links{};
    for (std::size_t i = 0; i < m_PathLinks.size(); ++i) {
        m_PathLinks[i] = std::make_unique<CPathLinkTable>(tables[i], &host);
        links[i] = m_PathLinks[i].get();
    }
    AutomationState& automation = parts.automation;

    // A path count of zero or less falls back to the fader class's constant, and both parts below
    // get the same number.
    const int pathCount = automation.pathCount > 0 ? automation.pathCount : CFaderAutomation::kPathCount;
    // The callback looks up m_pFaders when it runs. That pointer is still null here, so nothing
    // may call it before the next step has made the faders.
    m_pKeyModes = std::make_unique<CKeyModes>(
        CKeyModes::Parts{.host = host,
                         .mixEngine = mixEngine,
                         .input = parts.input,
                         .mixSetup = parts.mixSetup,
                         .gangStore = parts.gangs,
                         .pathLinks = {*links[0], *links[1], *links[2], *links[3]},
                         .pathCount = pathCount,
                         .applyHeldMoves = [this] { m_pFaders->ApplyHeldMoves(); }},
        automation);

    // The strip callbacks outlive this constructor, so they capture the sections object itself,
    // not the by-value parts.
    CEngineSections& sections = parts.sections;
    m_pFaders = std::make_unique<CFaderAutomation>(
        CFaderAutomation::Parts{.host = host,
                                .mixEngine = mixEngine,
                                .input = parts.input,
                                .pluginLink = &parts.pluginLink,
                                .mixSetup = parts.mixSetup,
                                .gangStore = parts.gangs,
                                .keyModes = *m_pKeyModes,
                                .pathLinks = {*links[0], *links[1], *links[2], *links[3]},
                                .eqStrip = [&sections] { return sections.Eq().GetStrip(); },
                                .dynStrip = [&sections] { return sections.Dyn().GetStrip(); },
                                .pathCount = pathCount},
        automation);

    m_pKeys = std::make_unique<CAutomationKeys>(CAutomationKeys::Parts{.host = host,
                                                                       .mixEngine = mixEngine,
                                                                       .input = parts.input,
                                                                       .keyModes = *m_pKeyModes,
                                                                       .faders = *m_pFaders,
                                                                       .tableA = *links[0],
                                                                       .modes = &parts.selection.Modes(),
                                                                       .events = &parts.selection.Events(),
                                                                       .revLink = &sections.Rev()},
                                                automation, parts.desk);
}

// Members are destroyed in reverse order: the keys go before the faders and key modes they refer
// to, and the tables go last.
CEngineAutomation::~CEngineAutomation() = default;

}  // namespace korvane
