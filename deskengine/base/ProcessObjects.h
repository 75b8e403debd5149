#pragma once
// DeskEngine's objects and constants that exist once for the whole process: the crash-log
// folder, the timecode service's second message name, the name of the front-panel update
// message, the path of the mix setup in use and the MIDI timecode reader's stopwatch.

#include <string>
#include <string_view>

#include "common/names/FolderNames.h"  // CrashLogFolder

namespace korvane {

class CStopwatch;

inline constexpr std::string_view TimecodeDifferentMessageName = "TimeCodeDifferentMessage";
inline constexpr std::string_view AssignDlgUpdateMessageName = "AssignDlgUpdate";
// The default mix setup: the program folder, "default" and ".rcl".
inline constexpr std::string_view DefaultMixSetupPath = "C:\\Korvane\\default.rcl";

// The mix setup in use: empty until the engine root starts, then the default path; a load, or
// a save under another name, makes that file the one in use. Safe from any thread.
std::string GetCurrentMixSetupPath();
void SetCurrentMixSetupPath(std::string_view path);

// "MTC Time:", tracing to the debugger, started with the program: while "TCdebug" is on the MIDI
// timecode reader reports through it the time since its previous report.
CStopwatch& MtcStopwatch();

}  // namespace korvane
