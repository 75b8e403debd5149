#include "platform/system/PowerActions.h"

#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/LinuxSettings.h"

extern char** environ;

namespace korvane::platform {

namespace {

PowerActions::Outcome failed(std::string_view action, const std::string& why) {
    std::cerr << "power action " << action << " failed: " << why << std::endl;
    return PowerActions::Outcome::Failed;
}

std::optional<std::string> configuredCommand() { return LinuxSettings::read(PowerActions::kSettingValue); }

// The exit status once the child ends, or nullopt when it has not by the clock's deadline.
// The wait is sliced in real time so that it notices the end of the child at once, while the
// deadline follows the suite's clock.
std::optional<int> waitForExit(pid_t pid, Clock::Millis timeout) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    Clock& clock = Clock::instance();
    const std::uint64_t deadline = clock.uptimeMs() + static_cast<std::uint64_t>(timeout.count());
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) {
            if (pidfd >= 0) ::close(pidfd);
            return done == pid ? std::optional(status) : std::optional(-1);
        }
        if (clock.uptimeMs() >= deadline) break;
        if (pidfd >= 0) {
            pollfd pfd{pidfd, POLLIN, 0};
            ::poll(&pfd, 1, 10);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (pidfd >= 0) ::close(pidfd);
    // Left running; reaped whenever it ends so that it leaves no zombie behind.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return std::nullopt;
}

}  // namespace

PowerActions::Outcome PowerActions::perform(Action action) {
    const std::string argument(word(action));
    const auto command = configuredCommand();
    if (!command) {
        std::cerr << "power action " << argument << " not performed: no HKLM setting \"" << kSettingKey
                  << "\" \"" << kSettingValue << "\"" << std::endl;
        return Outcome::NotConfigured;
    }
    // The setting names one program; it is never handed to a shell, so nothing in it or in
    // the word is interpreted.
    if (command->front() != '/') {
        return failed(argument, "\"" + *command + "\" is not an absolute program path");
    }
    std::string program = *command;
    std::string word = argument;
    char* argv[] = {program.data(), word.data(), nullptr};
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (rc != 0) return failed(argument, "cannot start \"" + program + "\": " + std::strerror(rc));
    const auto status = waitForExit(pid, kCommandTimeout);
    if (!status) return failed(argument, "\"" + program + "\" did not end in time");
    if (*status < 0) return failed(argument, "lost track of \"" + program + "\"");
    if (WIFSIGNALED(*status)) {
        return failed(argument, "\"" + program + "\" was ended by signal " + std::to_string(WTERMSIG(*status)));
    }
    if (WEXITSTATUS(*status) != 0) {
        return failed(argument, "\"" + program + "\" exited with " + std::to_string(WEXITSTATUS(*status)));
    }
    return Outcome::Performed;
}

}  // namespace korvane::platform
