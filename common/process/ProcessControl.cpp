#include "common/process/ProcessControl.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <vector>

#include <fmt/printf.h>

#include "common/base/EventLogEntry.h"
#include "platform/process/ProcessTable.h"
#include "platform/system/Clock.h"
#include "platform/system/SuiteRoot.h"

namespace fs = std::filesystem;

namespace korvane {

using platform::ProcessTable;
using platform::SuiteRoot;

namespace {

constexpr std::uint32_t kScanIntervalMs = 10;

constexpr std::uint32_t KillWaitMs() { return static_cast<std::uint32_t>(kProgramKillWait.count()); }

// The process list is read from /proc; should that ever fail, nothing is taken to run.
bool AnyCopyRunning(std::string_view imageName) {
    try {
        return ProcessTable::isRunning(imageName);
    } catch (const std::exception&) {
        return false;
    }
}

CEventLogEntry& KillLog() {
    static CEventLogEntry log;
    return log;
}

}  // namespace

bool IsProgramRunning(std::uint32_t timeoutMs, std::string_view imageName) {
    platform::Clock& clock = platform::Clock::instance();
    const std::uint64_t start = clock.uptimeMs();
    for (;;) {
        if (AnyCopyRunning(imageName)) return true;
        if (clock.uptimeMs() - start + kScanIntervalMs >= timeoutMs) return false;
        clock.sleep(std::chrono::milliseconds(kScanIntervalMs));
    }
}

int KillProgram(std::uint32_t timeoutMs, std::string_view imageName) {
    platform::Clock& clock = platform::Clock::instance();
    const std::uint64_t deadline = clock.uptimeMs() + timeoutMs;
    const auto remaining = [&] {
        const std::uint64_t now = clock.uptimeMs();
        return std::chrono::milliseconds(now >= deadline ? 0 : deadline - now);
    };
    for (;;) {
        bool endingLeft = false;
        try {
            const ProcessTable::Copies copies = ProcessTable::findCopies(imageName);
            for (const pid_t pid : copies.running) {
                // A copy that ended meanwhile cannot be killed and needs no wait. One killed but
                // not ended in time is no longer in the lists either: it is still there.
                if (ProcessTable::kill(pid) && !ProcessTable::waitForEnd(pid, remaining())) endingLeft = true;
            }
            // A copy whose end began before it was looked for (killed by another, or ending on
            // its own) is in no list, yet holds its files and locks until that end is done: the
            // copy started next would find them taken. Its suite can no longer be read, so it may
            // be another suite's: it is waited for, but never makes the kill fail.
            for (const pid_t pid : copies.ending) ProcessTable::waitForEnd(pid, remaining());
            // None running: nothing more to wait for, and no second look through every process
            // (a start-up ends many programs that are not there, each a walk of the whole table).
            if (copies.running.empty() && !endingLeft) return 0;
        } catch (const std::exception&) {
            // Looked at again below; what is still running is reported then.
        }
        if (!endingLeft && !AnyCopyRunning(imageName)) return 0;
        if (remaining().count() == 0) break;
        // A copy that started while the others were killed.
        clock.sleep(std::chrono::milliseconds(std::min<std::uint64_t>(kScanIntervalMs, remaining().count())));
    }
    KillLog().LogWarning(fmt::sprintf("Failed to Kill %s error:%x", imageName, static_cast<unsigned>(ETIMEDOUT)));
    return 1;
}

ProgramStart StartProgram(std::string_view folder, std::string_view file, const std::vector<std::string>& arguments,
                          bool /*hidden*/) {
    try {
        const fs::path where = folder.empty() ? ProcessTable::programFolder() : SuiteRoot::mapPath(folder);
        return ProcessTable::start(file, arguments, where) ? ProgramStart::Started : ProgramStart::CannotStart;
    } catch (const std::exception&) {
        return ProgramStart::CannotStart;
    }
}

ProgramStart RestartProgram(std::string_view folder, std::string_view file, const std::vector<std::string>& arguments,
                            bool kill, bool hidden) {
    // Two copies side by side would fight over their links, so the new one waits until the
    // old ones are gone.
    if (kill && KillProgram(KillWaitMs(), file) != 0) return ProgramStart::OldCopyRunning;
    return StartProgram(folder, file, arguments, hidden);
}

bool SplitProgramPath(std::string_view path, std::string& folder, std::string& file) {
    const std::size_t cut = path.find_last_of("\\/");
    const std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
    if (name.empty()) return false;
    folder = cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
    file = name;
    return true;
}

ProgramStart RestartProgramFromPath(std::string_view path, bool kill, bool hidden) {
    std::string folder;
    std::string file;
    if (!SplitProgramPath(path, folder, file)) return ProgramStart::CannotStart;
    return RestartProgram(folder, file, {}, kill, hidden);
}

}  // namespace korvane
