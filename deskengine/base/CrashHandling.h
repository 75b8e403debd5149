#pragma once
// A program's crash handling: on a fatal signal the crash log is written into the crash log
// folder (platform CrashHandler) and the reporter program CrashReport is started, which waits
// until the crashed program has ended and then makes the crash report (CCrashReport) where it
// is safe to do so. The handler only makes async-signal-safe calls: it starts the reporter
// with arguments prepared here and hands the signal on to the log's handler.
//
// CrashReport --pid <pid> --thread <thread id> --program <executable> --logs <folder>

#include <filesystem>
#include <optional>
#include <string_view>

namespace korvane {

class CCrashHandling {
public:
    static constexpr std::string_view ReporterProgram = "CrashReport";

    struct Installed {
        bool logFolderUsable = false;  // false: crashes are told on standard error only
        std::optional<std::filesystem::path> reporter;  // nullopt: no report follows a crash
    };

    // Installs the handlers for the process. programPath is the executable a report restarts
    // (this program's own when empty); the log is named after its file. The reporter is the
    // CrashReport beside this program's executable, else the one in the program folder.
    // Installing again replaces the program and the reporter.
    static Installed Install(const std::filesystem::path& programPath = {});
    // True once Install has run in this process: whoever only wants the crash log then leaves
    // the handlers alone, so the report still follows a crash.
    static bool IsInstalled();
};

}  // namespace korvane
