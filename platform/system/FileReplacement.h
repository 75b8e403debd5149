#pragma once
// Writes a whole file so that a crash, a kill or a full disk leaves the old file or the new one,
// never part of one: the bytes go to a temporary file beside it (".<name>.XXXXXX"), which is
// flushed and renamed over the file; the folder is flushed after. On any failure the temporary
// file is removed and the old file stays as it was. A writer killed on the way leaves its
// temporary file: removeLeftovers takes those away at the writer's next start.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <sys/types.h>
#include <system_error>

#include "platform/system/UniqueFd.h"

namespace korvane::platform {

class FileReplacement {
public:
    // The new file gets mode (an existing file's mode is the caller's to pass on). The error
    // says why the file was not replaced; empty on success.
    static std::error_code write(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                                 mode_t mode = 0644);
    static std::error_code write(const std::filesystem::path& file, std::string_view text, mode_t mode = 0644) {
        return write(file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), mode);
    }

    // The same for the file name in the open folder: the temporary file and the rename stay in
    // that folder whatever its path has come to mean since it was opened (a folder swapped for a
    // link), and a link at the temporary name is never written through. name is one name, no '/'.
    static std::error_code write(const UniqueFd& folder, std::string_view name, std::span<const std::uint8_t> bytes,
                                 mode_t mode = 0644);

    // Whether a file name has the form of a temporary file beside a file: ".<name>.XXXXXX", the
    // last six characters letters or digits.
    static bool isTemporaryName(std::string_view name);
    // Removes the regular files with temporary names that writes cut short (a crash, a kill)
    // left in the folder, and with recursive in the folders below it (symbolic links are not
    // followed). Only for folders whose writers are all stopped: a write under way loses its
    // temporary file. Returns how many were removed; a missing folder has none.
    static int removeLeftovers(const std::filesystem::path& folder, bool recursive);
    // The same for the temporary files of one file only (".<its name>.XXXXXX" beside it), for a
    // file whose folder other programs write too. Only while no write of that file is under way.
    static int removeLeftoversOf(const std::filesystem::path& file);
};

}  // namespace korvane::platform
