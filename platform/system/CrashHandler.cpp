#include "platform/system/CrashHandler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <system_error>

#include "platform/process/ProcessTable.h"
#include "platform/system/EventLog.h"

namespace korvane::platform {

namespace {

struct FatalSignal {
    int number;
    const char* name;
};
constexpr FatalSignal kFatalSignals[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGILL, "SIGILL"}, {SIGFPE, "SIGFPE"}, {SIGABRT, "SIGABRT"},
};

constexpr std::size_t kAltStackSize = 128 * 1024;
constexpr int kMaxFrames = 128;
// A crash log that cannot be finished in this time (a lock held by the dying thread, a hung
// disk) must not keep the broken program alive.
constexpr unsigned kLoggingSeconds = 10;
constexpr int kWriteWaitMs = 1000;
constexpr int kDrainMs = 1000;

// A folder the handler writes into, made only when a crash needs it, so that a program that
// never crashes (one that ends at once for want of a display, say) leaves no folder behind: the
// deepest folder of its path that exists at installation, held open, and the path below it that
// is still to be made (mkdirat and openat are safe in a signal handler).
class PreparedFolder {
public:
    // True when the folder can be made (or is there) at a crash.
    bool prepare(const std::filesystem::path& folder) {
        std::error_code ec;
        std::filesystem::path base = std::filesystem::absolute(folder, ec).lexically_normal();
        std::filesystem::path below;
        while (!base.empty() && base != base.root_path() && !std::filesystem::is_directory(base, ec)) {
            below = below.empty() ? base.filename() : base.filename() / below;
            base = base.parent_path();
        }
        const std::string rest = below.string();
        if (rest.size() >= sizeof m_missing) return false;
        std::memcpy(m_missing, rest.c_str(), rest.size() + 1);
        const int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int previous = m_baseFd.exchange(fd);
        if (previous >= 0) ::close(previous);
        return fd >= 0;
    }
    // In the handler: the folder, made where it is missing, open for openat; -1 without it. The
    // caller closes it.
    int open() const {
        const int base = m_baseFd.load();
        if (base < 0) return -1;
        if (m_missing[0] == '\0') return ::openat(base, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        char path[sizeof m_missing];
        std::memcpy(path, m_missing, sizeof path);
        for (char* c = path; ; ++c) {
            if (*c != '/' && *c != '\0') continue;
            const char end = *c;
            *c = '\0';
            if (::mkdirat(base, path, 0755) != 0 && errno != EEXIST) return -1;
            *c = end;
            if (end == '\0') break;
        }
        return ::openat(base, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }

private:
    std::atomic<int> m_baseFd{-1};
    char m_missing[256] = "";
};

// Set up at installation; read only by the handler.
PreparedFolder g_crashFolder;
// The suite's log folder, where the crash gets a line in the program's own log file.
PreparedFolder g_logFolder;
char g_program[128] = "program";
// The crash-log folder's path, for the lines that name the crash log.
char g_folderPath[256] = "";
std::atomic<long> g_utcOffsetSeconds{0};
std::atomic<pid_t> g_crashingThread{0};

// --- async-signal-safe text -----------------------------------------------------------------

class Line {
public:
    Line& text(const char* s) {
        while (*s != '\0' && m_size < sizeof m_buffer) m_buffer[m_size++] = *s++;
        return *this;
    }
    Line& decimal(std::uint64_t value, int width = 1) { return number(value, 10, width); }
    Line& hex(std::uint64_t value) { return number(value, 16, 1); }
    const char* c_str() {
        m_buffer[std::min(m_size, sizeof m_buffer - 1)] = '\0';
        return m_buffer;
    }
    void writeTo(int fd) const {
        std::size_t done = 0;
        while (fd >= 0 && done < m_size) {
            // Standard error may be a pipe its reader no longer empties: a full one gets a
            // moment, then the line is given up instead of holding the dying program.
            pollfd ready{fd, POLLOUT, 0};
            if (::poll(&ready, 1, kWriteWaitMs) <= 0 || (ready.revents & POLLOUT) == 0) return;
            const ssize_t n = ::write(fd, m_buffer + done, m_size - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }

private:
    Line& number(std::uint64_t value, unsigned base, int width) {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value != 0);
        while (count < width && count < static_cast<int>(sizeof digits)) digits[count++] = '0';
        while (count > 0 && m_size < sizeof m_buffer) m_buffer[m_size++] = digits[--count];
        return *this;
    }

    char m_buffer[512];
    std::size_t m_size = 0;
};

struct LocalTime {
    std::uint64_t year, month, day, hour, minute, second;
};

// Local time from the offset taken at installation (localtime is not safe in a handler).
LocalTime localTimeNow() {
    const std::int64_t local = static_cast<std::int64_t>(::time(nullptr)) + g_utcOffsetSeconds.load();
    std::int64_t days = local / 86400;
    std::int64_t seconds = local % 86400;
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    // Days since 1970-01-01 to a civil date (proleptic Gregorian).
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    return {static_cast<std::uint64_t>(year), static_cast<std::uint64_t>(month), static_cast<std::uint64_t>(day),
            static_cast<std::uint64_t>(seconds / 3600), static_cast<std::uint64_t>(seconds / 60 % 60),
            static_cast<std::uint64_t>(seconds % 60)};
}

const char* signalName(int number) {
    for (const FatalSignal& fatal : kFatalSignals) {
        if (fatal.number == number) return fatal.name;
    }
    return "signal";
}


void writeCrashLog(int number, const siginfo_t* info, pid_t thread) {
    const LocalTime now = localTimeNow();

    Line fileName;
    fileName.text(g_program).text("- 0x").hex(static_cast<std::uint64_t>(thread)).text(" ");
    fileName.decimal(now.year, 4).text("-").decimal(now.month, 2).text("-").decimal(now.day, 2).text(".log");
    const int folder = g_crashFolder.open();
    const int fd = folder >= 0 ? ::openat(folder, fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)
                               : -1;
    if (folder >= 0) ::close(folder);

    char threadName[17] = {};
    ::prctl(PR_GET_NAME, threadName, 0, 0, 0);

    Line header;
    header.text("Program crash: ").text(g_program).text("\n");
    header.text("Signal: ").decimal(static_cast<std::uint64_t>(number)).text(" ").text(signalName(number));
    if (number != SIGABRT && info != nullptr) {
        header.text(" at address 0x").hex(reinterpret_cast<std::uintptr_t>(info->si_addr));
    }
    header.text("\nThread: 0x").hex(static_cast<std::uint64_t>(thread)).text(" \"").text(threadName).text("\"\n");
    header.text("Time: ").decimal(now.year, 4).text("-").decimal(now.month, 2).text("-").decimal(now.day, 2);
    header.text(" ").decimal(now.hour, 2).text(":").decimal(now.minute, 2).text(":").decimal(now.second, 2);
    header.text("\nCall stack:\n");
    header.writeTo(fd);

    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    if (fd >= 0) {
        // No fsync: the kernel keeps what was written once the process is gone, and on a
        // disk busy with writeback a sync can outlast the time the handler has.
        ::backtrace_symbols_fd(frames, count, fd);
        ::close(fd);
    }

    // The program's log file gets the same note as a line of its own, so a reader of the log
    // learns of the crash and where its call stack is.
    Line logName;
    logName.text(g_program).text(".log");
    const int logFolder = g_logFolder.open();
    const int logFd = logFolder >= 0 ? ::openat(logFolder, logName.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC,
                                                0644)
                                     : -1;
    if (logFolder >= 0) ::close(logFolder);
    Line entry;
    entry.decimal(now.year, 4).text("-").decimal(now.month, 2).text("-").decimal(now.day, 2).text(" ");
    entry.decimal(now.hour, 2).text(":").decimal(now.minute, 2).text(":").decimal(now.second, 2).text(".000 [");
    entry.decimal(static_cast<std::uint64_t>(::getpid())).text("] critical: fatal ").text(signalName(number));
    entry.text(" on thread 0x").hex(static_cast<std::uint64_t>(thread)).text(" \"").text(threadName).text("\"");
    if (fd >= 0) {
        entry.text(", crash log \"").text(fileName.c_str()).text("\" written in ").text(g_folderPath).text("\n");
    } else {
        entry.text(", no crash log could be written\n");
    }
    entry.writeTo(logFd);
    if (logFd >= 0) ::close(logFd);

    Line notice;
    notice.text(g_program).text(": fatal ").text(signalName(number));
    if (fd >= 0) {
        notice.text(", crash log \"").text(fileName.c_str()).text("\" written in ").text(g_folderPath);
    } else {
        notice.text(", no crash log could be written");
    }
    notice.text("\n");
    notice.writeTo(STDERR_FILENO);
}

void onFatalSignal(int number, siginfo_t* info, void*) {
    const pid_t self = ::gettid();
    pid_t first = 0;
    if (!g_crashingThread.compare_exchange_strong(first, self)) {
        // The logging itself failed, or another thread crashes while the first one logs: the
        // first report is the one that counts.
        if (first != self) {
            const timespec pause{0, 10 * 1000 * 1000};
            for (unsigned i = 0; i < kLoggingSeconds * 100; ++i) ::nanosleep(&pause, nullptr);
        }
        CrashHandler::dieBy(number);
    }
    ::alarm(kLoggingSeconds);
    // Entries made before the crash go to the log ahead of its report, when the log's thread
    // can still write them; it is not waited for past kDrainMs.
    EventLog::drainFromSignalHandler(std::chrono::milliseconds(kDrainMs));
    writeCrashLog(number, info, self);
    CrashHandler::dieBy(number);
}

// The alternate stack of a thread, released when the thread ends.
class AltStack {
public:
    AltStack() {
        stack_t current{};
        if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) return;
        const long page = ::sysconf(_SC_PAGESIZE);
        const std::size_t size = std::max<std::size_t>(kAltStackSize, static_cast<std::size_t>(::sysconf(_SC_SIGSTKSZ)));
        m_length = size + static_cast<std::size_t>(page);
        void* memory = ::mmap(nullptr, m_length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) throw std::system_error(errno, std::generic_category(), "mmap");
        m_memory = static_cast<char*>(memory);
        // A guard page below, so that the handler overrunning its stack faults instead of
        // writing over whatever lies there.
        ::mprotect(m_memory, static_cast<std::size_t>(page), PROT_NONE);
        stack_t stack{};
        stack.ss_sp = m_memory + page;
        stack.ss_size = size;
        stack.ss_flags = 0;
        if (::sigaltstack(&stack, nullptr) != 0) {
            const int error = errno;
            ::munmap(m_memory, m_length);
            m_memory = nullptr;
            throw std::system_error(error, std::generic_category(), "sigaltstack");
        }
    }
    ~AltStack() {
        if (m_memory == nullptr) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        ::munmap(m_memory, m_length);
    }
    AltStack(const AltStack&) = delete;
    AltStack& operator=(const AltStack&) = delete;

private:
    char* m_memory = nullptr;
    std::size_t m_length = 0;
};

}  // namespace

void CrashHandler::prepareThread() { thread_local AltStack stack; }

bool CrashHandler::install(const std::filesystem::path& folder, std::string_view programName) {
    std::string name(programName);
    if (name.empty()) {
        std::error_code ec;
        name = ProcessTable::imageName(std::filesystem::read_symlink("/proc/self/exe", ec).string());
        if (name.empty()) name = "program";
    }
    const std::size_t kept = std::min(name.size(), sizeof g_program - 1);
    std::memcpy(g_program, name.data(), kept);
    g_program[kept] = '\0';

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    g_utcOffsetSeconds.store(local.tm_gmtoff);

    std::error_code ec;
    std::string folderText = std::filesystem::absolute(folder, ec).lexically_normal().string();
    while (folderText.size() > 1 && folderText.back() == '/') folderText.pop_back();
    const std::size_t pathKept = std::min(folderText.size(), sizeof g_folderPath - 1);
    std::memcpy(g_folderPath, folderText.data(), pathKept);
    g_folderPath[pathKept] = '\0';
    const bool prepared = g_crashFolder.prepare(folder);
    try {
        g_logFolder.prepare(EventLog::folder());
    } catch (const std::exception&) {
        // No suite root to be had: the crash goes to the crash log and standard error only.
    }

    // The first backtrace loads the unwinder, which allocates: do it now, not in the handler.
    void* frames[4];
    ::backtrace(frames, 4);

    prepareThread();
    struct sigaction action {};
    action.sa_sigaction = &onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const FatalSignal& fatal : kFatalSignals) {
        if (::sigaction(fatal.number, &action, nullptr) != 0) {
            throw std::system_error(errno, std::generic_category(), "sigaction");
        }
    }
    return prepared;
}

void CrashHandler::dieBy(int number) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(number, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, number);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(number);
    ::_exit(128 + number);
}

}  // namespace korvane::platform
