#include "mixengine/app/DebugLogRotation.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "platform/system/SuiteRoot.h"

namespace korvane {

std::filesystem::path CDebugLogRotation::LogPath() { return platform::SuiteRoot::mapPath("C:\\Bravik\\AutoDebug.txt"); }

std::filesystem::path CDebugLogRotation::OldLogFolder() { return platform::SuiteRoot::mapPath("C:\\bravik\\debug"); }

std::filesystem::path CDebugLogRotation::Rotate(std::uint32_t tickCount) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path folder = OldLogFolder();
    fs::create_directories(folder, error);
    const fs::path log = LogPath();
    if (fs::exists(log, error)) fs::rename(log, folder / ("debug" + std::to_string(tickCount) + ".txt"), error);

    std::vector<fs::directory_entry> old;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(error) && name.starts_with("debug") && name.ends_with(".txt")) old.push_back(entry);
    }
    if (old.size() <= static_cast<std::size_t>(kKeptLogs)) return log;
    std::sort(old.begin(), old.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
        std::error_code e;
        return a.last_write_time(e) > b.last_write_time(e);
    });
    for (std::size_t i = kKeptLogs; i < old.size(); ++i) fs::remove(old[i].path(), error);
    return log;
}

}  // namespace korvane
