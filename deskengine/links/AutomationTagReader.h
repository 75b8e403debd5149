#pragma once
// The reader of what MixEngine sends on the automation read link. Until the automation side of the
// engine is built nothing is read: automation runs only where the older automation program is
// installed, and then MixEngine's messages wait in its link.

#include "deskengine/engine/EngineContext.h"

namespace korvane {

class CAutomationTagReader : public CEngineContext {
public:
    explicit CAutomationTagReader(CMainAss* engine) : CEngineContext(engine) {}

    void Reset() {}
    // Served once per work pass while automation is enabled.
    void Service() {}
};

}  // namespace korvane
