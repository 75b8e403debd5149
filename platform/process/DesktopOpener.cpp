#include "platform/process/DesktopOpener.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

#include "platform/process/ProcessTable.h"

namespace korvane::platform {

namespace fs = std::filesystem;

namespace {

std::mutex g_mutex;
DesktopOpener::Hook g_hook;

// The first folder of PATH that holds the opener as an executable file.
std::optional<fs::path> FindOpener() {
    const char* path = std::getenv("PATH");
    const std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const fs::path folder = folders.substr(start, end - start);
        start = end + 1;
        if (folder.empty() || folder.is_relative()) continue;
        const fs::path program = folder / DesktopOpener::kOpenerProgram;
        std::error_code error;
        if (fs::is_regular_file(program, error) && ::access(program.c_str(), X_OK) == 0) return folder;
    }
    return std::nullopt;
}

}  // namespace

void DesktopOpener::setHook(Hook hook) {
    std::lock_guard lock(g_mutex);
    g_hook = std::move(hook);
}

DesktopOpener::Outcome DesktopOpener::open(const fs::path& file) {
    std::error_code error;
    if (!fs::exists(file, error)) return Outcome::NoFile;
    Hook hook;
    {
        std::lock_guard lock(g_mutex);
        hook = g_hook;
    }
    if (hook) return hook(file);
    const std::optional<fs::path> folder = FindOpener();
    if (!folder) return Outcome::NoOpener;
    // The file as an absolute path: the opener runs in its own folder.
    const fs::path absolute = fs::absolute(file, error);
    return ProcessTable::start(kOpenerProgram, {error ? file.string() : absolute.string()}, *folder) ? Outcome::Started
                                                                                                     : Outcome::NoOpener;
}

}  // namespace korvane::platform
