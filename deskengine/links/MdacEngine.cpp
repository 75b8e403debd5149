#include "deskengine/links/MdacEngine.h"

#include <algorithm>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "deskengine/engine/MixSetupRecord.h"

namespace korvane {

namespace {

bool ValidStrip(int strip) { return strip >= 0 && strip < MixSetupRecord::kStripCount; }

}  // namespace

int CMdacEngine::SelectionMode() const { return GetMixSetup().selectionMode; }

int CMdacEngine::ReadUserSetting(std::string_view name, int def) const {
    int value = def;
    CCurrentUserRegistryObject().ReadInt(SuiteRegistryKey, name, value, def);
    return value;
}

int CMdacEngine::ReadMachineSetting(std::string_view name, int def) const {
    int value = def;
    CLocalMachineRegistryObject().ReadInt(SuiteRegistryKey, name, value, def);
    return value;
}

bool CMdacEngine::IsPathValueZero(int path, int section, bool eightTrack) const {
    const MixSetupRecord& mix = GetMixSetup();
    if (eightTrack) {
        if (path < 0 || path >= MixSetupRecord::kEightTrackCount) return false;
        return mix.eightTrackMix[static_cast<std::size_t>(path)].onSwitch == 0;
    }
    if (!ValidStrip(path) || section < 0 || section >= MixSetupRecord::kSectionCount) return false;
    return mix.mixValues[static_cast<std::size_t>(path)][static_cast<std::size_t>(section)][2] == 0;
}

std::array<char, 12> CMdacEngine::GetPathNameSlot(int path) const {
    if (!ValidStrip(path)) return {};
    return GetMixSetup().channelNames[static_cast<std::size_t>(path)];
}

std::string CMdacEngine::FormatStripName(int path) const { return korvane::FormatStripName(path, true); }

int CMdacEngine::GetTrimSum(int path, int pass) const {
    if (!ValidStrip(path) || pass < 0 || pass > 1) return 0;
    const auto& values = GetMixSetup().mixValues[static_cast<std::size_t>(path)]
                                                                              [static_cast<std::size_t>(pass)];
    return std::clamp(values[0] + values[1] + values[3], -32767, 32767);
}

std::array<std::int16_t, 7> CMdacEngine::GetEqPanelEntry(int strip) const {
    if (!ValidStrip(strip)) return {};
    return GetMixSetup().eqValues[static_cast<std::size_t>(strip)];
}

std::array<std::int16_t, 12> CMdacEngine::GetEq4Entry(int strip) const {
    if (!ValidStrip(strip)) return {};
    return GetMixSetup().eq4Values[static_cast<std::size_t>(strip)];
}

bool CMdacEngine::GetEqFlag(int strip) const {
    if (!ValidStrip(strip)) return false;
    return GetMixSetup().eqFlags[static_cast<std::size_t>(strip)] != 0;
}

std::array<std::uint8_t, 4> CMdacEngine::GetPathLevelBytes(int strip) const {
    if (!ValidStrip(strip)) return {};
    return GetMixSetup().routing[static_cast<std::size_t>(strip)];
}

const DawStripRecord& CMdacEngine::GetDawStrip(int) const {
    static const DawStripRecord kEmpty;
    return kEmpty;
}

}  // namespace korvane
