/*
 * Supplies the parts of the engine view that need only the registry, the mix setup record or the
 * shared name formatter; the rest stays virtual for the implementing class.
 */
#include "deskengine/links/MdacEngine.h"

#include <algorithm>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "deskengine/base/MixSetupRecord.h"

namespace korvane {

namespace {

bool ValidStrip(int strip) { return strip >= 0 && strip < MixSetupRecord::kStripCount; }

}  // namespace

int CMdacEngine::SelectionMode() const { return GetMixSetup().selectionMode; }

int CMdacEngine::ReadUserSetting(std::string_view name, int def) const {
    // Starting from def means a read that leaves value alone still returns the default.
    int value = def;
    CCurrentUserRegistryObject().ReadInt(SuiteRegistryKey, name, value, def);
    return value;
}

int CMdacEngine::ReadMachineSetting(std::string_view name, int def) const {
    int value = def;
    CLocalMachineRegistryObject().ReadInt(SuiteRegistryKey, name, value, def);
    return value;
}

// The namespace prefix is needed: inside the class the bare name finds this one-argument member
// first.
std::string CMdacEngine::FormatStripName(int path) const { return korvane::FormatStripName(path, true); }

int CMdacEngine::GetTrimSum(int path, int pass) const {
    // Checked before the casts below, where a negative index would become a huge one.
    if (!ValidStrip(path) || pass < 0 || pass > 1) return 0;
    const auto& values = GetMixSetup().mixValues[static_cast<std::size_t>(path)]
                                                                              [static_cast<std::size_t>(pass)];
    // Entry 2 is left out of the sum; 20000 + 15000 + 0 comes back as 32767.
    return std::clamp(values[0] + values[1] + values[3], -32767, 32767);
}

}  // namespace korvane
