#pragma once
// The suite's programs as running processes: find them by image name, start them from the
// program folder, kill them, wait for them and read their exit codes.
//
// The image name of a program is its executable file name without folder and without a
// trailing ".exe"; names compare without regard to case, so "DeskEngine.exe", "deskengine"
// and the process of the file DeskEngine all match. Only the suite's processes are seen:
// processes of the same user that run under the same suite root (their KORVANE_ROOT, or the
// default root their environment gives when it has none). A process whose environment cannot
// be read is not the suite's. So two suites on one machine, such as parallel test runs, never
// see or kill each other's programs, and nothing else on the machine is touched. The calling
// process is never listed, found or killed.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::platform {

struct ProcessInfo {
    pid_t pid = 0;
    std::string imageName;
};

// Jiffies the machine's processors have spent since boot, all processors together.
struct CpuTimes {
    std::uint64_t busy = 0;
    std::uint64_t total = 0;
};

// The fields of /proc/<pid>/stat that the table reads, from after the command's closing
// parenthesis (a command may hold blanks and parentheses itself).
struct ProcessStat {
    std::string state;                     // the third field
    std::optional<unsigned long> flags;    // the ninth, when it is a number
    std::optional<unsigned long> envStart; // the fiftieth, when the kernel gives it as a number
};

class ProcessTable {
public:
    // "C:\Korvane\" in the suite root: where the suite's programs are installed.
    static std::filesystem::path programFolder();

    // The image name of a file name or path: "C:\Korvane\DeskEngine.exe" -> "DeskEngine".
    static std::string imageName(std::string_view fileName);
    static bool sameImage(std::string_view a, std::string_view b);

    static std::vector<ProcessInfo> list();
    // The suite's processes whose image the predicate wants, asked before anything else is
    // read of a process (for watchers that look often at a few names).
    static std::vector<ProcessInfo> listMatching(const std::function<bool(std::string_view image)>& wanted);
    static std::vector<pid_t> findByName(std::string_view imageName);
    static bool isRunning(std::string_view imageName);
    // In one look through the process table: the suite's running copies of that image (as
    // findByName), and this user's copies whose end has begun and is not done. Such a copy is
    // in no list above (with its memory its environment, and so its suite, is gone), yet it
    // holds its files and locks until the kernel has freed the rest, so whoever ends a copy to
    // start another waits for these too. Of unknown suite: only ever waited for, never killed.
    struct Copies {
        std::vector<pid_t> running;
        std::vector<pid_t> ending;
    };
    static Copies findCopies(std::string_view imageName);

    // Reaps the programs this process started that have ended (every other call here does it
    // too): a program that starts others and never asks about them calls it from a timer, so
    // that none stays a zombie. Their exit codes stay readable (exitCode).
    static void reapEnded();

    // Starts the file of that name from the folder (the program folder when empty), found
    // without regard to case and with or without ".exe", with the folder as working folder,
    // the given arguments and this process's environment (so the same suite root and port
    // offset). nullopt when there is no such file or it cannot be run. The arguments are
    // passed as they stand, never through a shell.
    static std::optional<pid_t> start(std::string_view fileName,
                                      const std::vector<std::string>& args = {},
                                      const std::filesystem::path& folder = {});

    // SIGKILL, which a process cannot refuse. False when the process has gone or is not the
    // suite's. A killed process may be listed for a few more moments, until the kernel has
    // torn it down: waitForExit tells when it has.
    static bool kill(pid_t pid);
    // Kills every suite process of the image; returns how many were sent the signal.
    static int killByName(std::string_view imageName);

    // True once the process has ended (at once when there is no such process). Waits at most
    // the time-out, measured on the Clock, polling the process every few milliseconds.
    static bool waitForExit(pid_t pid, std::chrono::milliseconds timeout);
    // The same for a process that has been killed, or whose end has begun: its end is the
    // kernel's work, not the program's, so the time-out is real time, whatever the Clock shows
    // (a test's clock that stands or flies would otherwise never wait, or never stop waiting).
    static bool waitForEnd(pid_t pid, std::chrono::milliseconds timeout);

    // The exit code of a process this process started, once it has ended and been noticed by
    // waitForExit or any other call here; nullopt while it runs or for other processes. A
    // program's exit code is taken modulo 256, so one that returns -3 is seen as 253; one
    // ended by a signal gives 128 + the signal (137 after a kill).
    static std::optional<int> exitCode(pid_t pid);

    // The machine's processor load from /proc/stat: sample twice and compare.
    static CpuTimes machineCpuTimes();
    static std::optional<CpuTimes> parseCpuTimes(std::string_view procStat);
    // A process's stat line; nullopt without a closing parenthesis or a field after it.
    static std::optional<ProcessStat> parseStat(std::string_view stat);
    // The value of a name in a NUL-separated environment block (/proc/<pid>/environ): the
    // first entry "name=value"; nullopt when the name is absent.
    static std::optional<std::string_view> environmentValue(std::string_view block, std::string_view name);
    // Percentage of the time between the samples that the processors were busy (0 to 100).
    static double cpuLoadPercent(const CpuTimes& earlier, const CpuTimes& later);
};

}  // namespace korvane::platform
