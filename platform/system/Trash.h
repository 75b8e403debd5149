#pragma once
// The user's trash as the desktop keeps it (the XDG trash: $XDG_DATA_HOME/Trash, by default
// ~/.local/share/Trash): a file or folder moved there keeps a .trashinfo record of where it came
// from and when, so the desktop can put it back.

#include <filesystem>
#include <system_error>

namespace korvane::platform {

class Trash {
public:
    // The trash folder (files/ and info/ inside it).
    static std::filesystem::path location();
    // Moves the item into the trash under a name not taken there yet; the error says why not.
    static std::error_code moveToTrash(const std::filesystem::path& item);
};

}  // namespace korvane::platform
