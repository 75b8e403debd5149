/*
 * Answers with the name given to set or, while that is empty, with the executable's name, which is
 * worked out once and kept.
 */
#include "common/base/ProgramName.h"

#include <errno.h>

#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/process/ProcessTable.h"

namespace korvane {

namespace {

std::mutex g_mutex;
std::string g_chosen;

std::string executableName() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // The link names the running file itself; the C library's short name serves only when the link
    // cannot be read.
    if (!ec && !exe.empty()) return platform::ProcessTable::imageName(exe.filename().string());
    return platform::ProcessTable::imageName(program_invocation_short_name);
}

}  // namespace

std::string ProgramName::current() {
    {
        std::lock_guard guard(g_mutex);
        if (!g_chosen.empty()) return g_chosen;
    }
    // C++ initialises a local static once even with several threads, so this needs no g_mutex.
    static const std::string executable = executableName();
    return executable;
}

void ProgramName::set(std::string name) {
    std::lock_guard guard(g_mutex);
    g_chosen = std::move(name);
}

}  // namespace korvane
