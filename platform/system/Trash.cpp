/*
 * Moves an item into the desktop's trash: picks a name free there, writes the record of its
 * origin, then moves the item in. The record goes first, so an item in files/ already has its
 * origin noted when it arrives, and a failed move takes the record back. Failures come back as
 * error codes, and the folders under location() are created on first use.
 */
#include "platform/system/Trash.h"

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <fstream>

namespace korvane::platform {

namespace {

// Percent-encodes what a trash record's Path may not hold as it is.
std::string Encoded(const std::string& path) {
    // Works byte by byte, so a UTF-8 letter becomes several escapes and a space (0x20) becomes
    // "%20". The unsigned type keeps both hex indexes within 0..15.
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

}  // namespace

std::filesystem::path Trash::location() {
    // A relative or empty value is passed over and the home folder is used instead.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data == '/')
        return std::filesystem::path(data) / "Trash";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : "/tmp") / ".local" / "share" / "Trash";
}

std::error_code Trash::moveToTrash(const std::filesystem::path& item) {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(item, ec);
    if (ec) return ec;
    // Looks at the link itself, not its target, so a dangling link can still be trashed.
    if (!std::filesystem::exists(std::filesystem::symlink_status(absolute, ec))) {
        return std::make_error_code(std::errc::no_such_file_or_directory);
    }
    const auto trash = location();
    std::filesystem::create_directories(trash / "files", ec);
    if (ec) return ec;
    std::filesystem::create_directories(trash / "info", ec);
    if (ec) return ec;
    const std::string base = absolute.filename().string();
    std::string name = base;
    // Either an item or a leftover record makes a name taken: "a.txt" becomes "a.txt.2", then
    // "a.txt.3".
    for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(trash / "files" / name, ec)) ||
                    std::filesystem::exists(trash / "info" / (name + ".trashinfo"), ec);
         ++n)
        name = base + "." + std::to_string(n);
    char stamp[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
    {
        // The inner block closes the record before the item moves.
        std::ofstream info(trash / "info" / (name + ".trashinfo"));
        info << "[Trash Info]\nPath=" << Encoded(absolute.string()) << "\nDeletionDate=" << stamp << "\n";
        if (!info) return std::make_error_code(std::errc::io_error);
    }
    std::filesystem::rename(absolute, trash / "files" / name, ec);
    if (ec == std::errc::cross_device_link) {
        // Another file system: a copy into the trash, then the item itself is removed.
        std::filesystem::copy(absolute, trash / "files" / name, std::filesystem::copy_options::recursive, ec);
        // The original goes only once the whole copy has succeeded.
        if (!ec) std::filesystem::remove_all(absolute, ec);
    }
    if (ec) {
        // A separate code, so that the cleanup does not overwrite the failure being returned.
        std::error_code ignored;
        std::filesystem::remove(trash / "info" / (name + ".trashinfo"), ignored);
    }
    return ec;
}

}  // namespace korvane::platform
