/*
 * Moves the previous run's log into the old-log folder under a name made from the tick count, then
 * deletes the oldest moved logs beyond kKeptLogs. The create, move and delete calls take an
 * error_code, so their failure does not throw, and the log's path is returned either way.
 */
#include "mixengine/app/DebugLogRotation.h"

#include <string>
#include <system_error>

#include "common/base/FileNameDateArrayObject.h"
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

    CFileNameDateArrayObject old;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // Other files in the folder neither use up a kept place nor get deleted.
        if (entry.is_regular_file(error) && name.starts_with("debug") && name.ends_with(".txt"))
            old.Add(CFileNameDateObject(entry));
    }
    if (old.GetSize() <= static_cast<std::size_t>(kKeptLogs)) return log;
    old.SortByTime(CFileNameDateArrayObject::Descending);
    // Newest first, so with 12 logs indexes 0 to 9 stay and 10 and 11 go.
    for (std::size_t i = kKeptLogs; i < old.GetSize(); ++i) fs::remove(folder / old.GetAt(i).Name(), error);
    return log;
}

}  // namespace korvane
