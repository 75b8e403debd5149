/*
 * Renames a damaged file within its own folder, trying numbered names until one is free. The
 * rename itself tests whether the name is taken, which leaves no gap between a check and the move.
 */
#include "platform/system/DamagedFile.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <ctime>
#include <string>

namespace korvane::platform {

std::optional<std::filesystem::path> DamagedFile::setAside(const std::filesystem::path& file,
                                                           std::error_code& error) {
    error.clear();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string stem = file.filename().string() + ".damaged-" + stamp;
    // The first try has the bare stamp, the second ends in "-2", the last in "-999".
    for (int copy = 1; copy < 1000; ++copy) {
        const std::filesystem::path aside =
            file.parent_path() / (copy == 1 ? stem : stem + "-" + std::to_string(copy));
        // RENAME_NOREPLACE: two damaged copies found in the same second both stay.
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
        // Only a taken name is worth another try; a different error would not be cured by a new
        // suffix.
        if (errno != EEXIST) {
            error = std::error_code(errno, std::generic_category());
            return std::nullopt;
        }
    }
    error = std::make_error_code(std::errc::file_exists);
    return std::nullopt;
}

}  // namespace korvane::platform
