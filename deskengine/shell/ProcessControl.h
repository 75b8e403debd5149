#pragma once
// DeskEngine's process toolkit: find the suite's companion programs by image name, end them,
// start them from their folder, and the settings that choose the DAW bridge and tell whether the
// legacy automation program is installed.
//
// Image names compare without regard to case and to a trailing ".exe" (the programs of this PC
// carry none). Only the suite's own processes are seen and the calling process never is (see
// platform::ProcessTable). Folders are Windows paths mapped onto the suite root; a program is
// started from the file in its folder, with its arguments passed as they stand, never through a
// shell. Every wait is measured on the suite clock and has a limit.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

struct ServerSettings;

// How long a kill waits for the killed copies to be gone. A killed program cannot refuse to end;
// only one stuck inside the kernel outlasts this.
inline constexpr std::chrono::milliseconds kProgramKillWait{5000};

enum class ProgramStart {
    Started,
    CannotStart,     // no such program file in the folder, or it cannot be run
    OldCopyRunning,  // a copy that was killed had not ended by kProgramKillWait: none was started
};

// True as soon as a scan of the suite's processes finds one of that image; scans every 10 ms
// until the time-out has passed since the call. A time-out up to 10 ms gives exactly one scan.
bool IsProgramRunning(std::uint32_t timeoutMs, std::string_view imageName);

// Kills every running copy of the image and waits, up to the time-out in all, until none is left.
// 0 when every copy ended in time (or none ran), 1 when one is still running; that is also
// written, once per call, to the event log as a warning.
int KillProgram(std::uint32_t timeoutMs, std::string_view imageName);

// Starts folder + file with the folder as working folder. An empty folder is the program
// folder. The hidden flag is the caller's wish for the window; the suite's programs decide their
// own visibility, so it changes nothing here.
ProgramStart StartProgram(std::string_view folder, std::string_view file, const std::vector<std::string>& arguments,
                          bool hidden);

// With the kill flag, kills the running copies of the file's image first and starts the new copy
// only once they are gone; then StartProgram.
ProgramStart RestartProgram(std::string_view folder, std::string_view file, const std::vector<std::string>& arguments,
                            bool kill, bool hidden);

// Splits a program's path at its last separator ('\' or '/'): folder = up to and including it
// (empty when there is none), file = the rest, taken whole. False when the path names no file.
bool SplitProgramPath(std::string_view path, std::string& folder, std::string& file);

// RestartProgram of a path's folder and file with no arguments; CannotStart when the path names
// no file.
ProgramStart RestartProgramFromPath(std::string_view path, bool kill, bool hidden);

// The machine's "DAWType" setting: 1 or 2 as stored; missing, unreadable or any other value 0.
// Read anew at every call.
int ReadDawType();
// The image name of the DAW bridge the setting selects: "HuiLink", "LogicLink" or "NuendoLink".
std::string_view GetDawBridgeProgram();

// Kills the three DAW bridges in table order. True when none of them runs any more.
bool KillDawBridgePrograms();
// Kills every DAW bridge and starts the selected one from the program folder.
ProgramStart StartDawBridgeProgram();

// Kills PreampHuiLink, then PreampLink. True when neither runs any more.
bool KillPreampPrograms();
// Kills both preamplifier programs, then starts PreampLink and PreampHuiLink from the program
// folder, in this order. Started when both started, otherwise the first failure.
ProgramStart StartPreampPrograms();

// Restarts MixEngine from the legacy automation folder, killing a running copy first.
ProgramStart RestartMixEngine();

// "C", the drive that holds the suite's system folders.
std::string GetSystemDrive();
// "C:\Bravik\": the legacy automation folder, from which MixEngine is started.
std::string GetLegacyAutomationFolder();
// "C:\bravik\BravikPlus.exe": whose presence says the legacy automation program is installed.
std::string GetLegacyAutomationProgram();

// True when the automation link is not looped back, the legacy automation program is installed
// and, when readSetting is set, the operator's "AutomationType" setting is 1.
bool CheckLegacyAutomation(const ServerSettings& settings, bool readSetting);

}  // namespace korvane
