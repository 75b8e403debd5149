#pragma once
// The snapshot store that moves snapshots between the console's panels and the mix setup. Until
// it is built no transfer runs, and a service pass has nothing to do.

#include "deskengine/engine/EngineContext.h"

namespace korvane {

class CSnapshotStore : public CEngineContext {
public:
    explicit CSnapshotStore(CMainAss* engine) : CEngineContext(engine) {}

    // Called by every main-loop pass while the panels are not being bootloaded.
    void Service() {}
};

}  // namespace korvane
