#pragma once
// A file that cannot be read as what it should hold is kept for the operator, not replaced: it is
// renamed beside itself with the time it was found, "<name>.damaged-YYYYMMDD-HHMMSS" (local time),
// and "-2", "-3" ... when that name is taken already. An earlier copy is never overwritten.

#include <filesystem>
#include <optional>
#include <system_error>

namespace korvane::platform {

class DamagedFile {
public:
    // The name the file now has, or nullopt with the reason in error (the file stays where it was).
    static std::optional<std::filesystem::path> setAside(const std::filesystem::path& file, std::error_code& error);
};

}  // namespace korvane::platform
