#pragma once
// Last words of a program that crashes: on a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT) a crash log with the signal, the program, the thread, the time and the call stack
// is written, then the signal takes its default action, so the exit status (and a core dump
// where the system keeps them) still shows what happened.
//
// The log is "<program>- 0x<thread id in hex> <local date YYYY-MM-DD>.log" in the crash-log
// folder: a second crash on the same thread and day replaces the file, any other crash gets a
// file of its own, and no crash ever overwrites the log of an earlier run by accident.
// Everything the handler needs is prepared at installation; the handler itself only makes
// async-signal-safe calls.

#include <filesystem>
#include <string_view>

namespace korvane::platform {

class CrashHandler {
public:
    // Installs the handlers for the process and prepares the calling thread (see
    // prepareThread). programName defaults to this program's image name. The folder (and the
    // event log's) is made only when a crash is written into it, so a program that never
    // crashes leaves none behind; returns false when it cannot be used, and crashes then go to
    // stderr only.
    // Installing again replaces the folder and name.
    static bool install(const std::filesystem::path& folder, std::string_view programName = {});

    // Gives the calling thread an alternate signal stack, so that a stack overflow on it is
    // logged too (the handler cannot run on the stack that overflowed). A thread that already
    // has one keeps it. Threads that may recurse deeply call this first.
    static void prepareThread();

    // Ends the process by the signal with its default action, so the exit status shows it.
    // Async-signal-safe: for handlers that run before or instead of this one's.
    [[noreturn]] static void dieBy(int signalNumber);
};

}  // namespace korvane::platform
