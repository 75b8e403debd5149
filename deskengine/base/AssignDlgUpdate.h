#pragma once
// The engine's display updates for the front panel: the registered message "AssignDlgUpdate"
// posted to DeskEngine's main window with the update code and its value.

#include <cstdint>

namespace korvane {

// Posts while the front-panel update switch is not 0, and code 1008 always. True when the
// message went to the window: false without a main window, before the message is registered,
// or while the switch holds the update back. Safe from any thread; never waits for the window.
bool PostAssignDlgUpdate(std::int32_t code, std::int32_t value);

}  // namespace korvane
