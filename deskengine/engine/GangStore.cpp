#include "deskengine/engine/GangStore.h"

#include "deskengine/engine/MixSetupRecord.h"
#include "deskengine/shell/EngineLog.h"

namespace korvane {

CGangStore::CGangStore(CMainAss* engine) : CEngineContext(engine) {}

CGangStore::CGangStore(MixSetupRecord* record) : CEngineContext(Owner{}, nullptr) { m_pMixSetup = record; }

void CGangStore::RebuildIndex() {
    if (m_pMixSetup == nullptr) return;
    MixSetupRecord& record = *m_pMixSetup;
    constexpr int kRows = MixSetupRecord::kGangRows;
    record.gangIndex.fill(-1);
    for (int leader = 0; leader < kRows; ++leader) {
        const MixSetupRecord::GangMap& row = record.gangMaps[static_cast<std::size_t>(leader)];
        int steps = 0;
        for (int member = row[static_cast<std::size_t>(leader)];
             member >= 0 && member < kRows && member != leader && steps < kRows;
             member = row[static_cast<std::size_t>(member)], ++steps)
            record.gangIndex[static_cast<std::size_t>(member)] = leader;
    }
    // Passing each leader's state on to its members (and marking the strips for the MDAC
    // refresh) is the gang part's.
    if (IsConsoleTraceOn()) TraceLine("Gang store: index rebuilt; gangs not propagated (not built)\n");
}

}  // namespace korvane
