#pragma once
// The snapshot store that moves snapshots between the console's panels and the mix setup. Until
// it is built no transfer runs, and a service pass has nothing to do.

#include <string_view>

#include "deskengine/engine/EngineContext.h"

namespace korvane {

class CSnapshotStore : public CEngineContext {
public:
    explicit CSnapshotStore(CMainAss* engine) : CEngineContext(engine) {}

    // Called by every main-loop pass while the panels are not being bootloaded.
    void Service() {}
    // Loads a store and writes its snapshot to the console. Until transfers are built every
    // store is refused, and the caller loads the default mix setup instead.
    bool LoadSnapshotFile(std::string_view /*fileName*/, bool /*takeStoreBlock*/) { return false; }
};

}  // namespace korvane
