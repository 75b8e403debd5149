#pragma once
// The suite's process toolkit: find a program by image name, end it, start it from its folder.
// DeskScreen, DeskEngine and MixEngine start and stop one another with it.
//
// Image names compare without regard to case and to a trailing ".exe" (the programs of this PC
// carry none). Only the suite's own processes are seen and the calling process never is (see
// platform::ProcessTable). Folders are Windows paths mapped onto the suite root; a program is
// started from the file in its folder, by its full path, with its arguments passed as they
// stand, never through a shell or a search path. Every wait is measured on the suite clock and
// has a limit.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// How long a kill waits for the killed copies to be gone. A killed program cannot refuse to end,
// but it holds its files and locks until the kernel has freed its memory, which for a program
// with much of it on a busy machine takes seconds (a killed MixEngine took 4-6 s on two loaded
// processors); only one stuck inside the kernel outlasts this.
inline constexpr std::chrono::milliseconds kProgramKillWait{30000};

enum class ProgramStart {
    Started,
    CannotStart,     // no such program file in the folder, or it cannot be run
    OldCopyRunning,  // a copy that was killed had not ended by kProgramKillWait: none was started
};

// True as soon as a scan of the suite's processes finds one of that image; scans every 10 ms
// until the time-out has passed since the call. A time-out up to 10 ms gives exactly one scan.
bool IsProgramRunning(std::uint32_t timeoutMs, std::string_view imageName);
// DeskScreen's name for the same look: the name first, then the time-out.
inline bool FindProcessByName(std::string_view imageName, std::uint32_t timeoutMs) {
    return IsProgramRunning(timeoutMs, imageName);
}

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

}  // namespace korvane
