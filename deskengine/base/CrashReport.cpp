/*
 * Runs the dialogue that follows a crash: it records the log's line count, asks the operator one
 * question and acts on the answer. The console type picks the branch, either a broadcast that asks
 * for a suite restart or a restart of the crashed program alone. The log lookup rebuilds the file
 * name from program, thread and date, so the name format here must match the one the log was
 * written under.
 */
#include "deskengine/base/CrashReport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/names/FolderNames.h"
#include "common/registry/ConsoleConfig.h"
#include "common/base/EventLogEntry.h"
#include "common/names/WindowMessageNames.h"
#include "deskengine/base/ProcessControl.h"
#include "platform/system/Clock.h"
#include "platform/bus/MessageBus.h"
#include "platform/process/ProcessTable.h"
#include "platform/system/SuiteRoot.h"

namespace korvane {

namespace fs = std::filesystem;
using platform::Clock;
using platform::ProcessTable;

namespace {

constexpr std::uint32_t kPauseBeforeQuestionMs = 500;
constexpr std::uint32_t kDiagnosticToolStartMs = 1000;
constexpr std::uint32_t kDiagnosticToolPollMs = 250;

// The log is opened as it is read, and only a regular file is read: a name that stands for a
// pipe or a device by the time the report comes would otherwise hold the report up for ever.
int CountLines(const fs::path& file) {
    // The type check below uses the open descriptor, so it judges the very file that is read, even
    // if the name is pointed elsewhere meanwhile.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return 0;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return 0;
    }
    int lines = 0;
    // Starting as a line end makes an empty file count 0 lines.
    char last = '\n';
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // End of file and a read error both end the loop; after an error the lines counted so far
        // stand.
        if (got <= 0) break;
        for (ssize_t i = 0; i < got; ++i)
            if (buffer[i] == '\n') ++lines;
        last = buffer[got - 1];
    }
    ::close(fd);
    // For example "a\nb" holds one line end but counts as 2 lines, while "a\nb\n" counts 2 without
    // this step.
    if (last != '\n') ++lines;  // a last line without its end
    return lines;
}

std::tm LocalDate(std::time_t when) {
    std::tm local{};
    ::localtime_r(&when, &local);
    return local;
}

}  // namespace

std::string CCrashReport::LogFileName(std::string_view program, pid_t thread, const std::tm& localDate) {
    char tail[64];
    // tm_year counts from 1900 and tm_mon from 0, hence the additions. Thread 4660 gives "- 0x1234
    // " before the date.
    std::snprintf(tail, sizeof tail, "- 0x%lx %04d-%02d-%02d.log", static_cast<unsigned long>(thread),
                  localDate.tm_year + 1900, localDate.tm_mon + 1, localDate.tm_mday);
    return std::string(program) + tail;
}

fs::path CCrashReport::LogFolder() { return platform::SuiteRoot::mapPath(CrashLogFolder); }

std::optional<fs::path> CCrashReport::FindLog(const fs::path& folder, std::string_view program, pid_t thread,
                                              std::time_t now) {
    // Today is tried first, so it wins when both logs exist. A crash at 23:59 reported at 00:01 is
    // found on the second pass.
    for (const std::time_t day : {now, now - 24 * 60 * 60}) {
        const fs::path candidate = folder / LogFileName(program, thread, LocalDate(day));
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

CCrashReport::CCrashReport(fs::path programPath, fs::path logPath)
    : m_ProgramPath(std::move(programPath)), m_LogPath(std::move(logPath)) {}

CrashOutcome CCrashReport::HandleProgramCrash(CCrashQuestion& question) const {
    CEventLogEntry eventLog;
    eventLog.LogError("Program Crash log " + m_LogPath.string() + " line:" + std::to_string(CountLines(m_LogPath)));

    Clock::instance().sleep(std::chrono::milliseconds(kPauseBeforeQuestionMs));
    CConsoleConfig config(true);
    const std::string program = ProcessTable::imageName(m_ProgramPath.filename().string());

    if (GetConsoleConfiguration().BravikConsoleType == SuiteConsoleType) {
        // The answer decides only whether the diagnostic tool runs first; the restart broadcast
        // below follows Yes and No alike.
        if (question.Ask(Caption, SuiteRestartQuestion) == CCrashQuestion::Answer::Yes) RunDiagnosticTool();
        platform::MessageBus::broadcast(platform::MessageBus::registerMessage(MessageName::msgServiceControl),
                                        static_cast<std::uint64_t>(ServiceControlCode::Restart), 0);
        return CrashOutcome::SuiteRestartRequested;
    }

    std::string text(ProgramRestartQuestion);
    // The question text must keep its "%s": without it find returns npos and replace throws
    // std::out_of_range.
    text.replace(text.find("%s"), 2, program);
    if (question.Ask(Caption, text) == CCrashQuestion::Answer::No) return CrashOutcome::ProgramLeftEnded;
    return RestartProgramFromPath(m_ProgramPath.string(), false, false) == ProgramStart::Started
               ? CrashOutcome::ProgramRestarted
               : CrashOutcome::RestartFailed;
}

void CCrashReport::RunDiagnosticTool() const {
    Clock& clock = Clock::instance();
    RestartProgram(DiagnosticToolFolder, DiagnosticTool, {std::string(DiagnosticToolArgument)}, false, false);
    // Gives the tool time to appear among the running programs; checked at once, it could seem
    // finished already. If it never started, the loop below ends at its first check.
    clock.sleep(std::chrono::milliseconds(kDiagnosticToolStartMs));
    // The deadline is taken after the start pause, so the whole wait can reach about 10 minutes
    // and 1 second, plus one poll.
    const std::uint64_t deadline =
        clock.uptimeMs() + std::chrono::duration_cast<std::chrono::milliseconds>(DiagnosticToolPatience).count();
    while (IsProgramRunning(0, DiagnosticTool) && clock.uptimeMs() < deadline) {
        clock.sleep(std::chrono::milliseconds(kDiagnosticToolPollMs));
    }
}

}  // namespace korvane
