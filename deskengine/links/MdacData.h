#pragma once
// The MDAC change sets from which the periodic panel refresh builds the panels' messages. Until the
// refresh is built nothing is marked, and a service pass sends nothing.

#include "deskengine/engine/EngineContext.h"

namespace korvane {

class CMdacData : public CEngineContext {
public:
    explicit CMdacData(CMainAss* engine) : CEngineContext(engine) {}

    // Called by every work pass.
    void ServiceDirectFaderControl() {}
};

}  // namespace korvane
