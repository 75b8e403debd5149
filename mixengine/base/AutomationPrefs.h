#pragma once
// The operator's automation preferences (HKCU), read at start and again whenever another
// program broadcasts "MixEngineReadAutoamationPrefs".

#include <atomic>

namespace korvane {

struct AutomationPrefs {
    std::atomic<bool> AutoAddScope{true};
    std::atomic<bool> CTClearScope{false};
    std::atomic<bool> SafetyStopOn{false};
    std::atomic<int> KorvaneAutDef{0};
};

AutomationPrefs& Prefs();
// Missing values read as their defaults.
void ReadAutomationPrefs();

// The revision threshold for an "Auto Keep Frequency" setting.
int RevisionThresholdFor(int frequency);

}  // namespace korvane
