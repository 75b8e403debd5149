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

CEngineAutomation::CEngineAutomation(Parts parts, CAutomationHost& host) {
    MixSetupRecord* mix = &parts.mixSetup;
    MixSetupRecord::LinkRing* tables[] = {&mix->linkRingsA, &mix->linkRingsB, &mix->linkRingsD, &mix->linkRingsC};
    std::array<CPathLinkTable*, 4> links{};
    for (std::size_t i = 0; i < m_PathLinks.size(); ++i) {
        m_PathLinks[i] = std::make_unique<CPathLinkTable>(tables[i], &host);
        links[i] = m_PathLinks[i].get();
    }
    CGangStore* gangs = &parts.gangs;
    CConsoleInput* input = &parts.input;
    AutomationState& automation = parts.automation;

    CKeyModes::Parts keyParts;
    keyParts.host = &host;
    keyParts.input = input;
    keyParts.mixSetup = mix;
    keyParts.gangStore = gangs;
    keyParts.pathLinks = links;
    keyParts.pathCount = automation.pathCount > 0 ? automation.pathCount : CFaderAutomation::kPathCount;
    keyParts.applyHeldMoves = [this] { m_pFaders->ApplyHeldMoves(); };
    m_pKeyModes = std::make_unique<CKeyModes>(keyParts, automation);

    CFaderAutomation::Parts faderParts;
    faderParts.host = &host;
    faderParts.input = input;
    faderParts.pluginLink = &parts.pluginLink;
    faderParts.mixSetup = mix;
    faderParts.gangStore = gangs;
    faderParts.keyModes = m_pKeyModes.get();
    faderParts.pathLinks = links;
    CEngineSections& sections = parts.sections;
    faderParts.eqStrip = [&sections] { return sections.Eq().GetStrip(); };
    faderParts.dynStrip = [&sections] { return sections.Dyn().GetStrip(); };
    faderParts.pathCount = keyParts.pathCount;
    m_pFaders = std::make_unique<CFaderAutomation>(faderParts, automation);

    CAutomationKeys::Parts keys;
    keys.host = &host;
    keys.input = input;
    keys.keyModes = m_pKeyModes.get();
    keys.faders = m_pFaders.get();
    keys.tableA = links[0];
    keys.modes = &parts.selection.Modes();
    keys.events = &parts.selection.Events();
    keys.revLink = &sections.Rev();
    m_pKeys = std::make_unique<CAutomationKeys>(keys, automation, parts.desk);
}

CEngineAutomation::~CEngineAutomation() = default;

}  // namespace korvane
