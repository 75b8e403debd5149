#include "deskengine/base/CrashHandling.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "deskengine/base/CrashReport.h"
#include "platform/system/CrashHandler.h"
#include "platform/process/ProcessTable.h"

extern char** environ;

namespace korvane {

namespace fs = std::filesystem;

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kSignalCount = static_cast<int>(std::size(kFatalSignals));

// Prepared by Install; the handler only reads them (and fills the two number texts).
struct sigaction g_logHandlers[kSignalCount];
std::atomic<bool> g_armed{false};
std::atomic<bool> g_reporterStarted{false};
char g_reporter[4096];
char g_program[4096];
char g_logs[4096];
char g_pidText[24];
char g_threadText[24];
char g_pidOption[] = "--pid";
char g_threadOption[] = "--thread";
char g_programOption[] = "--program";
char g_logsOption[] = "--logs";
char* g_argv[] = {g_reporter, g_pidOption,     g_pidText, g_threadOption, g_threadText, g_programOption,
                  g_program,  g_logsOption,    g_logs,    nullptr};

bool copyText(char* out, std::size_t size, const std::string& text) {
    if (text.size() >= size || text.find('\0') != std::string::npos) return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

// --- async-signal-safe --------------------------------------------------------------------

void writeDecimal(char (&out)[24], unsigned long value) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    int i = 0;
    while (count > 0) out[i++] = digits[--count];
    out[i] = '\0';
}

void startReporter() {
    writeDecimal(g_pidText, static_cast<unsigned long>(::getpid()));
    writeDecimal(g_threadText, static_cast<unsigned long>(::syscall(SYS_gettid)));
    // The raw system call: the library's fork runs handlers and takes locks that the crashed
    // thread may hold.
    const long child = ::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
    if (child != 0) return;
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // The reporter must hold none of the crashed program's files and sockets: a restarted
    // program could not listen on its ports while a copy of them lives.
    if (::syscall(SYS_close_range, 3U, ~0U, 0U) != 0) {
        for (int fd = 3; fd < 65536; ++fd) ::close(fd);
    }
    ::execve(g_reporter, g_argv, environ);
    ::_exit(127);
}

int signalIndex(int number) {
    for (int i = 0; i < kSignalCount; ++i) {
        if (kFatalSignals[i] == number) return i;
    }
    return -1;
}

void onFatalSignal(int number, siginfo_t* info, void* context) {
    bool first = false;
    if (g_armed.load() && g_reporterStarted.compare_exchange_strong(first, true)) startReporter();
    const int index = signalIndex(number);
    if (index >= 0) {
        const struct sigaction& log = g_logHandlers[index];
        if ((log.sa_flags & SA_SIGINFO) != 0 && log.sa_sigaction != nullptr) {
            log.sa_sigaction(number, info, context);
        } else if (log.sa_handler != SIG_DFL && log.sa_handler != SIG_IGN && log.sa_handler != nullptr) {
            log.sa_handler(number);
        }
    }
    // The log's handler ends the process by the signal; should it have returned, so does this.
    platform::CrashHandler::dieBy(number);
}

// --- set-up -------------------------------------------------------------------------------

std::optional<fs::path> findReporter() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    for (const fs::path& folder : {ec ? fs::path() : self.parent_path(), platform::ProcessTable::programFolder()}) {
        if (folder.empty()) continue;
        const fs::path candidate = folder / CCrashHandling::ReporterProgram;
        if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

}  // namespace

namespace {
std::atomic<bool> g_installed{false};
}  // namespace

bool CCrashHandling::IsInstalled() { return g_installed.load(); }

CCrashHandling::Installed CCrashHandling::Install(const fs::path& programPath) {
    Installed installed;
    fs::path program = programPath;
    if (program.empty()) {
        std::error_code ec;
        program = fs::read_symlink("/proc/self/exe", ec);
    }
    const fs::path logs = CCrashReport::LogFolder();
    // No report while the texts change under a handler that might run.
    g_armed.store(false);
    installed.logFolderUsable =
        platform::CrashHandler::install(logs, platform::ProcessTable::imageName(program.filename().string()));

    installed.reporter = findReporter();
    if (installed.reporter && copyText(g_reporter, sizeof g_reporter, installed.reporter->string()) &&
        copyText(g_program, sizeof g_program, program.string()) && copyText(g_logs, sizeof g_logs, logs.string())) {
        g_armed.store(true);
    } else {
        installed.reporter.reset();
    }

    struct sigaction action {};
    action.sa_sigaction = &onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kSignalCount; ++i) {
        // The handler the log's installation has just set is the one this one hands on to.
        if (::sigaction(kFatalSignals[i], &action, &g_logHandlers[i]) != 0) {
            throw std::system_error(errno, std::generic_category(), "sigaction");
        }
    }
    g_installed.store(true);
    return installed;
}

}  // namespace korvane
