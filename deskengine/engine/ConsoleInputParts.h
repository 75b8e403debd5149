#pragma once
// The console input and the engine's actions it asks of the other parts, made together: the
// input hands its actions on to the engine's parts, and the actions fall back to the input's own
// flags where no part takes them, so each is made over the other. One object holds the two and
// makes the actions first, given the input it makes next over them; neither uses the other while
// it is being made, and the actions outlive the input.

#include "deskengine/engine/ConsoleInput.h"
#include "deskengine/engine/EngineInputActions.h"

namespace korvane {

class CConsoleInputParts {
public:
    // pluginLink and parts: what the actions reach (see CEngineInputActions). automationLink:
    // whether automation is enabled, as the input starts.
    explicit CConsoleInputParts(CConsoleInput::Links links, CPluginLink* pluginLink = nullptr,
                                CEngineInputActions::Parts parts = {}, bool automationLink = false);
    CConsoleInputParts(const CConsoleInputParts&) = delete;
    CConsoleInputParts& operator=(const CConsoleInputParts&) = delete;

    CConsoleInput& Input() { return m_Input; }

private:
    CEngineInputActions m_Actions;
    CConsoleInput m_Input;
};

}  // namespace korvane
