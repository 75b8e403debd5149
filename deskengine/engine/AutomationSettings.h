#pragma once
// Whether the engine runs with MixEngine's automation, as read once at the engine's start: the
// automation link, the "AutomationType" setting it was decided by, and whether an installed
// automation was switched off by that setting (DeskScreen is told).

#include <cstdint>

namespace korvane {

struct AutomationSettings {
    bool automationLink = false;
    std::uint8_t automationType = 0;
    bool automationDisabled = false;
};

}  // namespace korvane
