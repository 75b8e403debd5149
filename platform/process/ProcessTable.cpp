/*
 * Finds, starts, kills and awaits the programs of one suite by reading /proc. A look-up walks the
 * numeric entries of /proc, filters by user and image name, and last compares the suite root
 * worked out from the process's environment with our own. Children started here are also recorded
 * in a list behind a mutex; looking up, starting, killing and waiting collect the ended ones on
 * the way, which is where exit codes come from. Signals and waits go through a pidfd, so a pid
 * that is reused in between cannot redirect them. The functions at the end are pure parsers and
 * arithmetic on text from /proc.
 */
#include "platform/process/ProcessTable.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <charconv>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "platform/registry/RegistryStore.h"
#include "platform/system/Clock.h"
#include "platform/system/NoCase.h"
#include "platform/system/SuiteRoot.h"
#include "platform/system/UniqueFd.h"

extern char** environ;

namespace fs = std::filesystem;

namespace korvane::platform {

namespace {

constexpr std::string_view kExe = ".exe";
constexpr std::string_view kDeleted = " (deleted)";
// How often a wait for a process looks again.
constexpr std::chrono::milliseconds kPollSlice{5};
// Exit codes kept for children that nobody asked about (programs started and forgotten).
constexpr std::size_t kKeptChildren = 256;

bool endsWithNoCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && equalsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// Reads until end of file instead of asking for the size, because files under /proc report a size
// of zero. An empty file gives an empty string and a failure gives nullopt; inSuite depends on
// that difference.
std::optional<std::string> readWhole(const fs::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0) return text;
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

std::optional<std::string> readLink(const fs::path& path) {
    std::error_code ec;
    fs::path target = fs::read_symlink(path, ec);
    if (ec) return std::nullopt;
    return target.string();
}

fs::path procPath(pid_t pid) { return fs::path("/proc") / std::to_string(pid); }

// Brings a root to one spelling, so that roots can be compared with ==. Our own root and those of
// other processes both pass through here. Symbolic links are resolved as far as the path exists,
// and a trailing slash is dropped: "/data/suite/" becomes "/data/suite", while "/" stays as it is.
fs::path comparableRoot(const fs::path& root) {
    std::error_code ec;
    fs::path normal = fs::weakly_canonical(root, ec);
    if (ec) normal = root.lexically_normal();
    if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path()) {
        normal = normal.parent_path();
    }
    return normal;
}

// The root a process runs under, derived from its environment the way SuiteRoot does it.
fs::path rootOf(pid_t pid, std::string_view environment) {
    const auto nonEmpty = [&](std::string_view name) {
        const auto value = ProcessTable::environmentValue(environment, name);
        // A variable that is set but empty counts as absent, so an empty KORVANE_ROOT falls
        // through to XDG_DATA_HOME and then to HOME.
        return value && !value->empty() ? value : std::nullopt;
    };
    fs::path root;
    if (const auto korvaneRoot = nonEmpty("KORVANE_ROOT")) {
        root = fs::path(*korvaneRoot);
    } else if (const auto xdg = nonEmpty("XDG_DATA_HOME")) {
        root = fs::path(*xdg) / "korvane";
    } else {
        const auto home = nonEmpty("HOME");
        root = fs::path(home ? *home : std::string_view("/tmp")) / ".local" / "share" / "korvane";
    }
    if (root.is_relative()) {
        // A relative root is meant from the other process's working folder, not from ours. If that
        // link cannot be read, the empty path returned equals no real root, so the process is left
        // out.
        const auto cwd = readLink(procPath(pid) / "cwd");
        if (!cwd) return {};
        root = fs::path(*cwd) / root;
    }
    return comparableRoot(root);
}

std::optional<std::string> processImage(pid_t pid) {
    if (auto exe = readLink(procPath(pid) / "exe")) {
        // The file of a running program may have been replaced, for example by an update.
        if (exe->size() > kDeleted.size() && exe->ends_with(kDeleted)) exe->resize(exe->size() - kDeleted.size());
        return ProcessTable::imageName(*exe);
    }
    // The exe link can no longer be read once a process has given up its memory, but comm still
    // can, which is how findCopies recognises a copy that is ending. The kernel cuts comm to 15
    // characters, so a longer name comes back shortened.
    if (auto comm = readWhole(procPath(pid) / "comm")) {
        while (!comm->empty() && comm->back() == '\n') comm->pop_back();
        return ProcessTable::imageName(*comm);
    }
    return std::nullopt;
}

// The owner of the /proc entry stands for the process's effective user. A pid that has gone fails
// the stat and counts as not ours.
bool sameUser(pid_t pid) {
    struct stat info {};
    return ::stat(procPath(pid).c_str(), &info) == 0 && info.st_uid == ::geteuid();
}

enum class Life { Running, Starting, Ended };

// From /proc/<pid>/stat. A process in the middle of its exec already has its new image but no
// environment yet (the kernel sets it up a moment later, within the same exec): it is
// Starting, not a process without a suite. Kernel threads never have an environment.
Life lifeOf(pid_t pid) {
    const auto text = readWhole(procPath(pid) / "stat");
    if (!text) return Life::Ended;
    const auto stat = ProcessTable::parseStat(*text);
    if (!stat || stat->state == "Z" || stat->state == "X") return Life::Ended;
    constexpr unsigned long kKernelThread = 0x00200000;
    // Flags matter only when the environment's address was given. Without that field the default
    // of 1 below yields Running, so nobody waits for a value that will not come.
    const unsigned long flags = stat->envStart ? stat->flags.value_or(0) : 0;
    return stat->envStart.value_or(1) == 0 && (flags & kKernelThread) == 0 ? Life::Starting : Life::Running;
}

// The main thread's state and flags in /proc/<pid>/stat: ended there (the others may still be
// ending), or in its exit (PF_EXITING).
bool beganEnding(pid_t pid) {
    const auto text = readWhole(procPath(pid) / "stat");
    // Unlike in lifeOf, a process without a readable stat is not reported as ending: it has gone,
    // and there is nothing left to wait for.
    if (!text) return false;
    const auto stat = ProcessTable::parseStat(*text);
    if (!stat || !stat->flags) return false;
    constexpr unsigned long kExiting = 0x00000004;
    return stat->state == "Z" || stat->state == "X" || (*stat->flags & kExiting) != 0;
}

// Waits, briefly, for a process that is being started to get its environment.
void awaitStarted(pid_t pid) {
    // 200 pauses of 500,000 ns make about 100 ms in all. After that the caller carries on with
    // whatever the environment then shows. A process that ends meanwhile stops the loop early,
    // since its state is no longer Starting.
    constexpr int kAttempts = 200;
    const timespec pause{0, 500 * 1000};
    for (int attempt = 0; attempt < kAttempts && lifeOf(pid) == Life::Starting; ++attempt) ::nanosleep(&pause, nullptr);
}

bool inSuite(pid_t pid, const fs::path& ourRoot) {
    if (!sameUser(pid)) return false;
    auto environment = readWhole(procPath(pid) / "environ");
    // Only an empty environment in the middle of an exec is worth a second read; that of a zombie
    // stays empty, and waiting would just slow the scan.
    if (environment && environment->empty() && lifeOf(pid) == Life::Starting) {
        awaitStarted(pid);
        environment = readWhole(procPath(pid) / "environ");
    }
    // Still empty: a process that has ended and waits to be reaped, or one started with no
    // environment at all; neither is the suite's.
    if (!environment || environment->empty()) return false;
    return rootOf(pid, *environment) == ourRoot;
}

fs::path ourRoot() { return comparableRoot(SuiteRoot::path()); }

// Every process of this user but this one, with its image, once each through /proc.
template <class Visit>
void forEachOwnProcess(Visit visit) {
    const pid_t self = ::getpid();
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        pid_t pid = 0;
        const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
        // The whole entry name must be a number, so "self" or "stat" is passed over. Leaving out
        // our own pid here keeps the calling process out of all the look-ups at once.
        if (ec != std::errc() || end != name.data() + name.size() || pid == self) continue;
        if (!sameUser(pid)) continue;
        // A process may end between any two of these steps; one without an image by now is skipped
        // without an error.
        if (auto image = processImage(pid)) visit(pid, std::move(*image));
    }
}

std::vector<ProcessInfo> scanMatching(const std::function<bool(std::string_view)>& wanted) {
    const fs::path root = ourRoot();
    std::vector<ProcessInfo> found;
    forEachOwnProcess([&](pid_t pid, std::string image) {
        // The image first: the suite check reads the process's environment, which costs more.
        if ((wanted && !wanted(image)) || !inSuite(pid, root)) return;
        found.push_back({pid, std::move(image)});
    });
    return found;
}

std::vector<ProcessInfo> scan(std::optional<std::string_view> wanted) {
    // An empty function means no filter: scanMatching tests it before calling it.
    if (!wanted) return scanMatching({});
    return scanMatching([name = *wanted](std::string_view image) { return ProcessTable::sameImage(image, name); });
}

// The processes this process started: reaped as soon as any call here notices their end, so
// that programs started and forgotten leave no zombies behind.
struct Child {
    // A record with ended set and no exitCode is a child whose code was lost, whereas one with
    // ended unset is still running as far as the last reap saw.
    pid_t pid;
    bool ended = false;
    std::optional<int> exitCode;
};

std::mutex g_childMutex;
// Newest at the back. The kernel may reuse a pid once its child is reaped, so an old ended record
// and a newer child can share a number; look-ups therefore search from the back.
std::deque<Child> g_children;

std::optional<int> codeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return std::nullopt;
}

// The caller must hold g_childMutex. Each child is waited for by its own pid and not with -1,
// which would also take the end of children that other code waits for, such as DesktopOpener's.
void reapLocked() {
    for (Child& child : g_children) {
        if (child.ended) continue;
        int status = 0;
        pid_t done;
        do {
            done = ::waitpid(child.pid, &status, WNOHANG);
        } while (done < 0 && errno == EINTR);
        if (done == child.pid) {
            child.ended = true;
            child.exitCode = codeOf(status);
        } else if (done < 0) {
            child.ended = true;  // reaped elsewhere (SIGCHLD ignored): the code is lost
        }
    }
    // Only ended records are dropped, oldest first. With 258 records of which one has ended, that
    // one goes and the loop stops at 257: forgetting a running child would leave it a zombie
    // later.
    while (g_children.size() > kKeptChildren) {
        const auto oldest = std::find_if(g_children.begin(), g_children.end(), [](const Child& c) { return c.ended; });
        if (oldest == g_children.end()) break;
        g_children.erase(oldest);
    }
}

void reap() {
    std::lock_guard guard(g_childMutex);
    reapLocked();
}

// nullopt when the pid is not a child of ours.
std::optional<bool> childEnded(pid_t pid) {
    std::lock_guard guard(g_childMutex);
    reapLocked();
    for (auto it = g_children.rbegin(); it != g_children.rend(); ++it) {
        if (it->pid == pid) return it->ended;
    }
    return std::nullopt;
}

// A process that has gone gives a descriptor that tests false, an ordinary outcome for the
// callers. Other failures, such as having no descriptors left, are thrown so that they are not
// mistaken for an ended process.
UniqueFd openPid(pid_t pid) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0 && errno != ESRCH) throw std::system_error(errno, std::generic_category(), "pidfd_open");
    return UniqueFd(fd);
}

bool sendKill(const UniqueFd& pidfd) {
    if (::syscall(SYS_pidfd_send_signal, pidfd.get(), SIGKILL, nullptr, 0) == 0) return true;
    // The process ended before the signal arrived, or we may not signal it: both count as not
    // killed.
    if (errno == ESRCH || errno == EPERM) return false;
    throw std::system_error(errno, std::generic_category(), "pidfd_send_signal");
}

// With separators and the dot names refused, the result cannot lead out of the folder it is joined
// to. The explicit length of 3 brings the NUL into the set; without it the view would end before
// that character.
bool validFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool isProgramFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// For "DeskEngine.exe" the order is: that exact name, the same in any case, then "DeskEngine"
// exactly, then that in any case. Where several files differ only in case and none matches
// exactly, the folder's own order decides.
std::optional<fs::path> findProgramFile(const fs::path& folder, std::string_view fileName) {
    std::vector<std::string> candidates{std::string(fileName)};
    if (endsWithNoCase(fileName, kExe) && fileName.size() > kExe.size()) {
        candidates.emplace_back(fileName.substr(0, fileName.size() - kExe.size()));
    }
    for (const std::string& candidate : candidates) {
        if (isProgramFile(folder / candidate)) return folder / candidate;
        std::error_code ec;
        // The error_code overloads make an unreadable or missing folder an empty one, so start
        // answers nullopt instead of throwing.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (equalsNoCase(it->path().filename().string(), candidate) && isProgramFile(it->path())) {
                return it->path();
            }
        }
    }
    return std::nullopt;
}

// Separates errors that lie with the program file, which start reports as nullopt, from those of
// the machine, such as a lack of memory, which it throws.
bool cannotRun(int error) {
    switch (error) {
        case ENOENT: case EACCES: case ENOEXEC: case ENOTDIR: case ELOOP: case ETXTBSY:
        case EISDIR: case EPERM: case ENAMETOOLONG:
            return true;
        default:
            return false;
    }
}

}  // namespace

fs::path ProcessTable::programFolder() { return SuiteRoot::mapPath("C:\\Korvane\\"); }

std::string ProcessTable::imageName(std::string_view fileName) {
    const std::size_t slash = fileName.find_last_of("/\\");
    if (slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
    // The size test keeps a file called just ".exe" from being reduced to an empty name.
    if (endsWithNoCase(fileName, kExe) && fileName.size() > kExe.size()) fileName.remove_suffix(kExe.size());
    return std::string(fileName);
}

bool ProcessTable::sameImage(std::string_view a, std::string_view b) {
    return equalsNoCase(imageName(a), imageName(b));
}

std::vector<ProcessInfo> ProcessTable::list() {
    reap();
    return scan(std::nullopt);
}

std::vector<ProcessInfo> ProcessTable::listMatching(const std::function<bool(std::string_view image)>& wanted) {
    reap();
    return scanMatching(wanted);
}

std::vector<pid_t> ProcessTable::findByName(std::string_view imageName) {
    reap();
    std::vector<pid_t> pids;
    for (const ProcessInfo& info : scan(imageName)) pids.push_back(info.pid);
    return pids;
}

bool ProcessTable::isRunning(std::string_view imageName) { return !findByName(imageName).empty(); }

ProcessTable::Copies ProcessTable::findCopies(std::string_view imageName) {
    reap();
    const fs::path root = ourRoot();
    Copies copies;
    forEachOwnProcess([&](pid_t pid, const std::string& image) {
        if (!sameImage(image, imageName)) return;
        // A running copy of another suite fails both this test and beganEnding, so it appears in
        // neither list.
        if (inSuite(pid, root)) {
            copies.running.push_back(pid);
        } else if (beganEnding(pid)) {
            // Done ending, and only not yet reaped by whoever adopted it: it holds nothing.
            const UniqueFd pidfd = openPid(pid);
            pollfd probe{pidfd.get(), POLLIN, 0};
            // A pidfd becomes readable when the whole process has ended, so 0 from a poll that
            // does not wait means that part of it is still being torn down.
            if (pidfd && ::poll(&probe, 1, 0) == 0) copies.ending.push_back(pid);
        }
    });
    return copies;
}

std::optional<pid_t> ProcessTable::start(std::string_view fileName, const std::vector<std::string>& args,
                                         const fs::path& folder) {
    reap();
    if (!validFileName(fileName)) return std::nullopt;
    const fs::path where = folder.empty() ? programFolder() : folder;
    const std::optional<fs::path> file = findProgramFile(where, fileName);
    if (!file) return std::nullopt;

    std::vector<std::string> words{file->string()};
    words.insert(words.end(), args.begin(), args.end());
    // These pointers lead into the strings of words, which must not be changed or grown from here
    // until the spawn has returned.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_addchdir_np(&actions, where.c_str());
    // A program starts as it would from a shell: nothing blocked, every signal at its default
    // (this process may ignore SIGPIPE, or block signals on the calling thread).
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // The program may read at once the settings this process has just changed.
    RegistryStore::flushAll(RegistryStore::kFlushBound);
    pid_t pid = 0;
    int rc;
    {
        // Registered under the lock, so a concurrent reap never misses the new child.
        std::lock_guard guard(g_childMutex);
        rc = ::posix_spawn(&pid, file->c_str(), &actions, &attributes, argv.data(), environ);
        if (rc == 0) g_children.push_back(Child{pid, false, std::nullopt});
    }
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    if (rc == 0) {
        // So that a look-up right after the start finds the program.
        awaitStarted(pid);
        return pid;
    }
    if (cannotRun(rc)) return std::nullopt;
    throw std::system_error(rc, std::generic_category(), "posix_spawn");
}

void ProcessTable::reapEnded() { reap(); }

bool ProcessTable::kill(pid_t pid) {
    // Zero and negative numbers do not name a single process, and the calling process must not end
    // itself this way.
    if (pid <= 0 || pid == ::getpid()) return false;
    // Three answers: true means already reaped, so the number may belong to a stranger by now;
    // false means our own running child, which is killed without the suite check; nullopt means a
    // process we did not start, which must pass that check.
    const std::optional<bool> ended = childEnded(pid);
    if (ended && *ended) return false;
    const UniqueFd pidfd = openPid(pid);
    if (!pidfd) return false;
    // Checked after the pidfd is open: it names this very process, even if the pid is reused.
    if (!ended && !inSuite(pid, ourRoot())) return false;
    return sendKill(pidfd);
}

int ProcessTable::killByName(std::string_view imageName) {
    reap();
    const fs::path root = ourRoot();
    int killed = 0;
    for (const ProcessInfo& info : scan(imageName)) {
        const UniqueFd pidfd = openPid(info.pid);
        if (!pidfd) continue;
        const auto image = processImage(info.pid);
        // The scan is already out of date here: a pid from it may have been reused before its
        // pidfd was opened. Image and suite are therefore checked again with the pidfd held.
        if (!image || !sameImage(*image, imageName) || !inSuite(info.pid, root)) continue;
        if (sendKill(pidfd)) ++killed;
    }
    return killed;
}

bool ProcessTable::waitForExit(pid_t pid, std::chrono::milliseconds timeout) {
    if (pid <= 0) return true;
    if (childEnded(pid).value_or(false)) return true;
    const UniqueFd pidfd = openPid(pid);
    if (!pidfd) return true;
    Clock& clock = Clock::instance();
    // A negative time-out is raised to 0 before the cast, which would otherwise turn it into an
    // enormous unsigned wait.
    const std::uint64_t deadline = clock.uptimeMs() + static_cast<std::uint64_t>(std::max<std::int64_t>(timeout.count(), 0));
    for (;;) {
        pollfd entry{pidfd.get(), POLLIN, 0};
        int rc;
        do {
            // The poll itself does not block; all waiting is done by the Clock's sleep below, so
            // that the Clock alone decides how long the time-out lasts.
            rc = ::poll(&entry, 1, 0);
        } while (rc < 0 && errno == EINTR);
        if (rc < 0) throw std::system_error(errno, std::generic_category(), "poll");
        if (rc > 0) {
            // Collects the child now, so that exitCode can answer as soon as this returns.
            reap();
            return true;
        }
        const std::uint64_t now = clock.uptimeMs();
        // Tested after the poll, so even a time-out of 0 takes one look. It also keeps the
        // unsigned subtraction below from wrapping.
        if (now >= deadline) return false;
        // With 12 ms left and a clock that advances exactly as asked, the sleeps are 5, 5 and 2
        // ms.
        clock.sleep(std::min<std::chrono::milliseconds>(kPollSlice, std::chrono::milliseconds(deadline - now)));
    }
}

bool ProcessTable::waitForEnd(pid_t pid, std::chrono::milliseconds timeout) {
    if (pid <= 0) return true;
    if (childEnded(pid).value_or(false)) return true;
    const UniqueFd pidfd = openPid(pid);
    if (!pidfd) return true;
    const auto deadline = std::chrono::steady_clock::now() + std::max(timeout, std::chrono::milliseconds(0));
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd entry{pidfd.get(), POLLIN, 0};
        // Here the poll does the waiting and returns as soon as the process ends. Slices of at
        // most 1000 ms keep the value within an int: 2500 ms are waited as about 1000, 1000 and
        // 500.
        const int rc = ::poll(&entry, 1, static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 1000)));
        if (rc < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "poll");
        if (rc > 0) {
            reap();
            return true;
        }
        // Uses the time measured before the poll, so one last look is taken after the deadline. An
        // interrupted poll also comes through here and goes round again with the remaining time
        // measured afresh.
        if (left.count() <= 0) return false;
    }
}

std::optional<int> ProcessTable::exitCode(pid_t pid) {
    std::lock_guard guard(g_childMutex);
    reapLocked();
    for (auto it = g_children.rbegin(); it != g_children.rend(); ++it) {
        // For a child whose code was lost this is nullopt too, although it has ended.
        if (it->pid == pid) return it->exitCode;
    }
    return std::nullopt;
}

CpuTimes ProcessTable::machineCpuTimes() {
    const auto text = readWhole("/proc/stat");
    if (!text) throw std::system_error(errno, std::generic_category(), "/proc/stat");
    const auto times = parseCpuTimes(*text);
    if (!times) throw std::runtime_error("/proc/stat has no processor totals");
    return *times;
}

// The result is a view into the block and lives only as long as the caller keeps that text.
std::optional<std::string_view> ProcessTable::environmentValue(std::string_view block, std::string_view name) {
    while (!block.empty()) {
        const std::size_t end = std::min(block.find('\0'), block.size());
        const std::string_view entry = block.substr(0, end);
        // The '=' must follow the name directly: looking for "HOME" in "HOMEDIR=/a", the character
        // after the name is 'D', and the entry is passed over.
        if (entry.size() > name.size() && entry.substr(0, name.size()) == name && entry[name.size()] == '=') {
            return entry.substr(name.size() + 1);
        }
        // The bound matters for a last entry without a closing NUL, where end + 1 would lie beyond
        // the block.
        block.remove_prefix(std::min(end + 1, block.size()));
    }
    return std::nullopt;
}

std::optional<ProcessStat> ProcessTable::parseStat(std::string_view stat) {
    // The last parenthesis is the right one, because the command may contain others: in "7 (a) b)
    // S 1" the fields start at "S".
    const std::size_t close = stat.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    std::vector<std::string_view> fields;  // fields[0] is the third field, the state
    std::string_view rest = stat.substr(close + 1);
    while (!rest.empty()) {
        const std::size_t first = rest.find_first_not_of(" \n");
        if (first == std::string_view::npos) break;
        rest.remove_prefix(first);
        const std::size_t end = std::min(rest.find_first_of(" \n"), rest.size());
        fields.push_back(rest.substr(0, end));
        rest.remove_prefix(end);
    }
    if (fields.empty()) return std::nullopt;
    // A field that is missing or not wholly a number gives nullopt and not 0, because lifeOf
    // treats an environment address of 0 as a process still starting.
    const auto number = [&](std::size_t field) -> std::optional<unsigned long> {
        if (field >= fields.size()) return std::nullopt;
        unsigned long value = 0;
        const std::string_view text = fields[field];
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
        return value;
    };
    // Fields are counted from 1 and fields[0] is the third, so the ninth is at index 6 and the
    // fiftieth at index 47.
    constexpr std::size_t kFlags = 9 - 3;
    constexpr std::size_t kEnvStart = 50 - 3;
    return ProcessStat{std::string(fields[0]), number(kFlags), number(kEnvStart)};
}

std::optional<CpuTimes> ProcessTable::parseCpuTimes(std::string_view procStat) {
    // The blank is part of the match: it tells the line of totals from those of single processors,
    // such as "cpu0".
    constexpr std::string_view kTotals = "cpu ";
    if (procStat.substr(0, kTotals.size()) != kTotals) return std::nullopt;
    std::string_view line = procStat.substr(kTotals.size(), procStat.find('\n') - kTotals.size());
    // user nice system idle iowait irq softirq steal; the guest times that follow are already
    // part of user and nice.
    constexpr std::size_t kCounted = 8;
    std::uint64_t fields[kCounted] = {};
    std::size_t count = 0;
    while (count < kCounted) {
        const std::size_t first = line.find_first_not_of(' ');
        if (first == std::string_view::npos) break;
        line.remove_prefix(first);
        const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), fields[count]);
        if (ec != std::errc()) return std::nullopt;
        line.remove_prefix(static_cast<std::size_t>(end - line.data()));
        // A number must end at a blank or at the end of the line, so "12x" makes the whole text
        // invalid.
        if (!line.empty() && line.front() != ' ') return std::nullopt;
        ++count;
    }
    // The first four are required, since the idle time is the fourth. Later ones that are absent
    // stay 0 and add nothing.
    if (count < 4) return std::nullopt;
    CpuTimes times;
    for (std::size_t i = 0; i < count; ++i) times.total += fields[i];
    // For "cpu  100 5 20 800 50" the total is 975 and idle is 800 + 50 = 850, which leaves 125
    // busy.
    const std::uint64_t idle = fields[3] + fields[4];  // waiting for the disk is idle too
    times.busy = times.total - idle;
    return times;
}

double ProcessTable::cpuLoadPercent(const CpuTimes& earlier, const CpuTimes& later) {
    // Samples that are equal or run backwards give 0, which avoids both a division by zero and an
    // unsigned difference that wraps. From 125 of 975 to 175 of 1175 the load is 100 * 50 / 200 =
    // 25.
    if (later.total <= earlier.total || later.busy < earlier.busy) return 0.0;
    const double load = 100.0 * static_cast<double>(later.busy - earlier.busy) /
                        static_cast<double>(later.total - earlier.total);
    // If the idle counters fall between samples, busy grows by more than total does, and the
    // quotient would exceed 100.
    return std::min(load, 100.0);
}

}  // namespace korvane::platform
