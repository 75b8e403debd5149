/*
 * Copies the automation preferences from the registry into one process-wide object and maps a keep
 * frequency to a revision threshold. Each read replaces the fields one after another, so a reader
 * on another thread may see a mix of old and new values during a refresh.
 */
#include "mixengine/base/AutomationPrefs.h"

#include <array>

#include "common/registry/CurrentUserRegistryObject.h"
#include "mixengine/base/EngineNames.h"

namespace korvane {

AutomationPrefs& Prefs() {
    static AutomationPrefs prefs;
    return prefs;
}

void ReadAutomationPrefs() {
    using namespace engine_names;
    CCurrentUserRegistryObject registry;
    int value = 0;
    AutomationPrefs& prefs = Prefs();
    registry.ReadInt(AutomationPrefsKey, AutoAddScope, value, 1);
    prefs.AutoAddScope = value != 0;
    registry.ReadInt(AutomationPrefsKey, CTClearScope, value, 0);
    prefs.CTClearScope = value != 0;
    registry.ReadInt(AutomationPrefsKey, SafetyStopOn, value, 0);
    prefs.SafetyStopOn = value != 0;
    registry.ReadInt(AutomationPrefsKey, KorvaneAutDef, value, 0);
    prefs.KorvaneAutDef = value;
}

// The frequency is the index into the table: 3 gives 10 and 5 gives 50. Anything outside 0 to 5,
// negatives included, gives 10.
int RevisionThresholdFor(int frequency) {
    constexpr std::array<int, 6> kThresholds{0, 0, 5, 10, 20, 50};
    if (frequency >= 0 && frequency < static_cast<int>(kThresholds.size()))
        return kThresholds[static_cast<std::size_t>(frequency)];
    return 10;
}

}  // namespace korvane
