#pragma once
// What follows a program's crash once its crash log is written: an error entry in the event
// log, then the operator's choice. On the console that runs the whole suite (console type 8)
// the suite is restarted, after an optional diagnostic report; anywhere else the crashed
// program alone is restarted, or left ended.
//
// None of this can run inside the dying process, so the reporter program CrashReport runs it
// once the program has ended (CCrashHandling starts it from the crash's signal handler; see
// docs/crash-handling.md).

#include <sys/types.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "deskengine/base/CrashQuestion.h"

namespace korvane {

enum class CrashOutcome {
    ProgramRestarted,       // the operator said Yes and the program was started again
    RestartFailed,          // the operator said Yes but the program could not be started
    ProgramLeftEnded,       // the operator said No
    SuiteRestartRequested,  // console type 8: the launcher was asked to restart the suite
};

class CCrashReport {
public:
    static constexpr std::string_view Caption = "Velk";
    static constexpr int SuiteConsoleType = 8;
    static constexpr std::string_view SuiteRestartQuestion =
        "Unfortunately the Korvane Software has encountered a problem and needs to be restarted\n\n"
        "Do you want the save a diagnostic file first?";
    // With the program's name in place of %s.
    static constexpr std::string_view ProgramRestartQuestion =
        "Unfortunately the Software Component %s has stopped responding\n\n Restart?";
    static constexpr std::string_view DiagnosticToolFolder = "c:\\korvane\\";
    static constexpr std::string_view DiagnosticTool = "FaultDigest";
    static constexpr std::string_view DiagnosticToolArgument = "GetInfo";
    // The diagnostic tool gets this long to finish its report; the suite is restarted after
    // it in any case.
    static constexpr std::chrono::minutes DiagnosticToolPatience{10};

    // "<program>- 0x<thread id, lower-case hex> <YYYY-MM-DD>.log": the name the crash handler
    // gives the log of a crash on that thread on that local date.
    static std::string LogFileName(std::string_view program, pid_t thread, const std::tm& localDate);
    // The crash log folder in the suite root.
    static std::filesystem::path LogFolder();
    // The log of a crash of the program on that thread, written on the local date of `now` or
    // the day before (a crash just before midnight); nullopt when there is none.
    static std::optional<std::filesystem::path> FindLog(const std::filesystem::path& folder, std::string_view program,
                                                        pid_t thread, std::time_t now);

    // programPath: the crashed program's executable; logPath: its crash log (a file that
    // cannot be read counts as a log of no lines).
    CCrashReport(std::filesystem::path programPath, std::filesystem::path logPath);

    // Writes "Program Crash log <log> line:<lines>" as an error to the event log (under the
    // name the process goes by), waits 500 ms, reads the console type and asks the question.
    CrashOutcome HandleProgramCrash(CCrashQuestion& question) const;

private:
    void RunDiagnosticTool() const;

    std::filesystem::path m_ProgramPath;
    std::filesystem::path m_LogPath;
};

}  // namespace korvane
