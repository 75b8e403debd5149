#pragma once
// Ends the program that owns a top-level window of a class, as the server-settings switches
// and the desktop of a program that offers them do.

#include <chrono>
#include <optional>
#include <string_view>

namespace korvane {

// Finds the first top-level window of the class in this suite; when there is one, kills the
// process that owns it and waits for it to end. A wait of nullopt is "no limit" to the caller;
// it is held to kKillWindowProcessLongestWait, since a killed process ends at once and a wait
// that never ends would hang the operator's screen. True when no window of the class remains.
inline constexpr std::chrono::milliseconds kKillWindowProcessLongestWait{30000};
bool KillWindowProcess(std::string_view windowClass, std::optional<std::chrono::milliseconds> wait);

}  // namespace korvane
