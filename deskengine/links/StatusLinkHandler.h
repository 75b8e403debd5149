#pragma once
// The handler of the status options that reach the engine (automation flags and bit maps). The
// options themselves are applied by the status-link part of the engine; until it is built no
// option arrives and a service pass has nothing to do.

#include "deskengine/engine/EngineContext.h"

namespace korvane {

class CStatusLinkHandler : public CEngineContext {
public:
    explicit CStatusLinkHandler(CMainAss* engine) : CEngineContext(engine) {}

    // Served once per main-loop pass.
    void Service() {}
};

}  // namespace korvane
