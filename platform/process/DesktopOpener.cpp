/*
 * Checks that the path is a regular file, spawns the configured opener with its absolute path, and
 * leaves the child's pid to a detached thread that waits for it. The opener's name is shared state
 * behind a mutex, so it can be changed while other threads open files.
 */
#include "platform/process/DesktopOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <mutex>
#include <thread>
#include <vector>

extern char** environ;

namespace korvane::platform {

namespace {

std::mutex g_mutex;
std::string g_program = DesktopOpener::kDefaultProgram;

}  // namespace

void DesktopOpener::setProgram(std::string program) {
    std::lock_guard lock(g_mutex);
    g_program = program.empty() ? kDefaultProgram : std::move(program);
}

std::string DesktopOpener::program() {
    std::lock_guard lock(g_mutex);
    return g_program;
}

bool DesktopOpener::open(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return false;
    // An absolute path never starts with '-', so the opener cannot take it for an option.
    const std::string path = std::filesystem::absolute(file, error).string();
    if (error) return false;
    // A copy taken under the lock, so a concurrent setProgram cannot change the buffer argv points
    // into.
    std::string opener = program();
    std::vector<char*> argv{opener.data(), const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

}  // namespace korvane::platform
