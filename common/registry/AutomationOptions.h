#pragma once
// The automation engine's options, kept under the server key of the local machine's settings.
// The member initialisers are what a read gives for missing settings.

#include <cstdint>

namespace korvane {

struct AutomationOptions {
    std::int32_t AutoZulCacheSize = 2;
    std::int32_t AutoOptPriority = 1;
    std::int32_t AutoOptComms = 0;
    std::int32_t AutoOptThin = 0;

    bool operator==(const AutomationOptions&) const = default;
};

AutomationOptions& ReadAutomationOptions(AutomationOptions& options);
void WriteAutomationOptions(const AutomationOptions& options);

}  // namespace korvane
