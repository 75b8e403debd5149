/*
 * Builds the actions before the input, in member order, so links is moved from only after the
 * actions have read it.
 */
#include "deskengine/engine/ConsoleInputParts.h"

namespace korvane {

CConsoleInputParts::CConsoleInputParts(CConsoleInput::Links links, CPluginLink* pluginLink,
                                       CEngineInputActions::Parts parts, bool automationLink)
    : m_Actions(m_Input, links, pluginLink, std::move(parts)), m_Input(std::move(links), m_Actions) {
    m_Input.SetAutomationLink(automationLink);
}

}  // namespace korvane
