/*
 * Starts the running test program again through /proc/self/exe with a flag that names a role, and
 * collects its exit code. The roles sit in a table filled by static initializers; the new process
 * looks its role up there and runs it on the remaining arguments. The parent polls a pidfd for the
 * child's end, then reaps the child and keeps the exit code.
 */
#include "testkit/ChildProcess.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <stdexcept>
#include <string_view>
#include <system_error>

extern char** environ;

namespace korvane::testkit {

namespace {
std::map<std::string, ChildRole>& roles() {
    // Made on first use, since roles register from static initializers whose order across source
    // files is not fixed.
    static std::map<std::string, ChildRole> table;
    return table;
}
constexpr std::string_view kChildFlag = "--korvane-child=";
}  // namespace

bool ChildRoles::add(const std::string& name, ChildRole role) {
    return roles().emplace(name, std::move(role)).second;
}

std::optional<int> ChildRoles::runIfChild(int argc, char** argv) {
    if (argc < 2) return std::nullopt;
    const std::string_view first = argv[1];
    if (first.substr(0, kChildFlag.size()) != kChildFlag) return std::nullopt;
    const std::string name(first.substr(kChildFlag.size()));
    const auto it = roles().find(name);
    // An unknown role gives 127, not nullopt, so the caller still knows it is a child.
    if (it == roles().end()) return 127;
    return it->second(std::vector<std::string>(argv + 2, argv + argc));
}

ChildProcess::ChildProcess(const std::string& role, const std::vector<std::string>& args) {
    std::vector<std::string> words{"/proc/self/exe", std::string(kChildFlag) + role};
    words.insert(words.end(), args.begin(), args.end());
    // argv points into words, which must not change from here on.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const int rc = ::posix_spawn(&m_pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ);
    if (rc != 0) throw std::system_error(rc, std::generic_category(), "posix_spawn");
    m_pidfd = static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0));
}

ChildProcess::~ChildProcess() {
    if (!m_exitCode) {
        kill();
        wait(std::chrono::seconds(10));
    }
    if (m_pidfd >= 0) ::close(m_pidfd);
}

void ChildProcess::kill() {
    // Once the child is reaped its pid may belong to another process, so nothing is sent then.
    if (!m_exitCode && m_pid > 0) ::kill(m_pid, SIGKILL);
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    if (m_exitCode) return m_exitCode;
    if (m_pidfd >= 0) {
        pollfd pfd{m_pidfd, POLLIN, 0};
        int rc;
        do {
            rc = ::poll(&pfd, 1, static_cast<int>(timeout.count()));
        } while (rc < 0 && errno == EINTR);
        if (rc == 0) return std::nullopt;
    }
    int status = 0;
    pid_t done;
    do {
        done = ::waitpid(m_pid, &status, 0);
    } while (done < 0 && errno == EINTR);
    if (done != m_pid) return std::nullopt;
    // SIGKILL, 9, gives 137.
    m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return m_exitCode;
}

}  // namespace korvane::testkit
