#pragma once
// The gang store: gangs of fader sections, a leader with members that follow its moves, kept in
// the mix setup record's gang maps (one row per leader, its members as a chain through the row)
// and the gang index (each element's leader). What the engine needs of it now is the index
// rebuilt from the maps after a load and at the desk reset; passing the leaders' state on to
// their members and everything MixEngine asks of the gangs belong to the gang part, which is not
// built yet (its operations trace and do nothing).
//
// Runs on the "MainAss" thread only.

#include "deskengine/engine/EngineContext.h"

namespace korvane {

class CGangStore : public CEngineContext {
public:
    // A part of the engine, on the engine's live record.
    explicit CGangStore(CMainAss* engine);
    // On a record of its own, for the engine's tools and tests.
    explicit CGangStore(MixSetupRecord* record);

    // gangIndex from the gang maps: every element on a row's chain has that row as its leader,
    // every other element none (-1). A chain is walked at most once around the row, so a row
    // that loops never holds the engine. The members' offsets are left as they are: they are
    // worked out again when the leaders' state is passed on, which is the gang part's.
    void RebuildIndex();
};

}  // namespace korvane
