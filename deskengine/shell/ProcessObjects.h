#pragma once
// DeskEngine's objects and constants that exist once for the whole process: the crash-log
// folder, the timecode service's second message name, the name of the front-panel update
// message, and the path of the mix setup in use.

#include <string>
#include <string_view>

#include "common/names/FolderNames.h"  // CrashLogFolder

namespace korvane {

inline constexpr std::string_view TimecodeDifferentMessageName = "TimeCodeDifferentMessage";
inline constexpr std::string_view AssignDlgUpdateMessageName = "AssignDlgUpdate";
// The default mix setup: the program folder, "default" and ".rcl".
inline constexpr std::string_view DefaultMixSetupPath = "C:\\Korvane\\default.rcl";

// The mix setup in use: empty until the engine root starts, then the default path; a load, or
// a save under another name, makes that file the one in use. Safe from any thread.
std::string GetCurrentMixSetupPath();
void SetCurrentMixSetupPath(std::string_view path);

}  // namespace korvane
