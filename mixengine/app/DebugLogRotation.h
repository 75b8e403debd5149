#pragma once
// The engine's debug log "C:\Bravik\AutoDebug.txt": at each start the previous log moves into
// "C:\Bravik\debug" as "debug<tick count>.txt", and only the ten newest moved logs are kept, so
// a console started every day never fills its disk.

#include <filesystem>

namespace korvane {

class CDebugLogRotation {
public:
    static constexpr int kKeptLogs = 10;

    // Moves the previous log aside and trims the folder; returns the log's path.
    static std::filesystem::path Rotate(std::uint32_t tickCount);
    static std::filesystem::path LogPath();
    static std::filesystem::path OldLogFolder();
};

}  // namespace korvane
