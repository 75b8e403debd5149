#include "deskengine/engine/MixSetupFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/system/DamagedFile.h"
#include "platform/system/FileReplacement.h"
#include "platform/system/NoCase.h"
#include "platform/system/SuiteRoot.h"
#include "platform/system/UniqueFd.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

// Where selectionMode sits in the image.
constexpr std::size_t kSelectionModeOffset = 4;

// Reads up to limit bytes; empty when a read fails.
std::optional<std::vector<std::uint8_t>> ReadUpTo(int fd, std::size_t limit) {
    std::vector<std::uint8_t> bytes(limit);
    std::size_t filled = 0;
    while (filled < limit) {
        const ssize_t got = ::read(fd, bytes.data() + filled, limit - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

// The file a path names in the suite root; nullopt for a path the root cannot hold (a Linux
// path elsewhere, a name too long), which names come from DeskScreen and from files. why, when
// given, says which; errno too.
std::optional<fs::path> MapInsideRoot(std::string_view windowsPath, std::string* why = nullptr) {
    try {
        return platform::SuiteRoot::mapPath(windowsPath);
    } catch (const platform::SuiteRoot::NameTooLong&) {
        if (why != nullptr) *why = "the name is too long for the file system";
        errno = ENAMETOOLONG;
    } catch (const std::invalid_argument&) {
        if (why != nullptr) *why = "the name lies outside the suite's folders";
        errno = EINVAL;
    }
    return std::nullopt;
}

bool IsTemporaryOfASave(const std::string& name) {
    // ".<file>.rcl.XXXXXX", the temporary file FileReplacement writes for a record file.
    constexpr std::string_view kExtension = ".rcl.";
    if (name.size() < 1 + kExtension.size() + 6 || name[0] != '.') return false;
    const std::size_t extension = name.size() - 6 - kExtension.size();
    if (extension < 2) return false;
    return platform::equalsNoCase(std::string_view(name).substr(extension, kExtension.size()), kExtension);
}

// Why ConvertFromFile took nothing of these bytes.
std::string RefusalReason(std::size_t size, std::int32_t version) {
    const std::string bytes = std::to_string(size) + (size == 1 ? " byte" : " bytes");
    if (size == 0) return "the file is empty";
    if (size < sizeof(std::int32_t)) return "the file holds only " + bytes + ", too few for a record";
    if (version < 0 || version > MixSetupRecord::kCurrentVersion)
        return "the file's version " + std::to_string(version) + " is none this engine reads";
    if (size > MixSetupRecord::kSize)
        return "the file is longer than a record of " + std::to_string(MixSetupRecord::kSize) + " bytes";
    return "the file holds " + bytes + " of a version " + std::to_string(version) + " record of " +
           std::to_string(MixSetupRecord::kSize) + ": it is cut short";
}

}  // namespace

MixSetupFile::ReadResult MixSetupFile::Read(std::string_view windowsPath, MixSetupRecord& out) {
    ReadResult result;
    const std::optional<fs::path> mapped = MapInsideRoot(windowsPath, &result.reason);
    if (!mapped) {
        result.outcome = Outcome::Unreadable;
        return result;
    }
    // Opened as it was checked: below its drive's folder, through no link. Whatever is found
    // there is opened without waiting (a named pipe in a store's place would hold the engine
    // until something wrote to it) and then taken only when it is a file.
    platform::UniqueFd file = platform::SuiteRoot::openMapped(*mapped, O_RDONLY | O_NONBLOCK);
    if (!file.valid()) {
        const int error = errno;
        result.outcome = error == ENOENT || error == ENOTDIR ? Outcome::Missing : Outcome::Unreadable;
        result.reason = result.outcome == Outcome::Missing ? "there is no such file" : std::strerror(error);
        return result;
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        result.outcome = Outcome::Unreadable;
        result.reason = "it is not a file";
        return result;
    }
    // One byte more than a record can hold is enough to tell an oversized file from a whole
    // one, whatever the file's size.
    const auto bytes = ReadUpTo(file.get(), MixSetupRecord::kSize + 1);
    if (!bytes) {
        result.outcome = Outcome::Unreadable;
        result.reason = std::strerror(errno);
        return result;
    }
    if (bytes->size() >= sizeof(std::int32_t)) {
        result.fileVersion = static_cast<std::int32_t>(static_cast<std::uint32_t>((*bytes)[0]) |
                                                       static_cast<std::uint32_t>((*bytes)[1]) << 8 |
                                                       static_cast<std::uint32_t>((*bytes)[2]) << 16 |
                                                       static_cast<std::uint32_t>((*bytes)[3]) << 24);
    }
    result.taken = MixSetupRecord::ConvertFromFile(*bytes, out);
    result.outcome = result.taken == 0 ? Outcome::Refused : Outcome::Taken;
    if (result.outcome == Outcome::Refused) result.reason = RefusalReason(bytes->size(), result.fileVersion);
    return result;
}

std::string MixSetupFile::SetAside(std::string_view windowsPath, std::string& error) {
    const std::optional<fs::path> mapped = MapInsideRoot(windowsPath, &error);
    if (!mapped) return {};
    std::error_code code;
    const std::optional<fs::path> aside = platform::DamagedFile::setAside(*mapped, code);
    if (!aside) {
        error = code.message();
        return {};
    }
    return aside->filename().string();
}

int MixSetupFile::RemoveInterruptedSaves(std::string_view windowsPath) {
    const std::optional<fs::path> mapped = MapInsideRoot(windowsPath);
    if (!mapped) return 0;
    std::error_code error;
    int removed = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(mapped->parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        if (!IsTemporaryOfASave(name) || !entry.is_regular_file(error)) continue;
        if (fs::remove(entry.path(), error)) ++removed;
    }
    return removed;
}

bool MixSetupFile::Write(std::string_view windowsPath, const MixSetupRecord& record) {
    const std::optional<fs::path> mapped = MapInsideRoot(windowsPath);
    // Each refusal leaves its reason in errno, as a failed write does.
    if (!mapped) return false;
    if (mapped->filename().empty()) {
        errno = EINVAL;
        return false;
    }
    // The folder as it was checked (below its drive's folder, through no link), held for the
    // whole write; a link at the file's own name is not written through.
    const platform::UniqueFd folder = platform::SuiteRoot::openMapped(mapped->parent_path(), O_RDONLY | O_DIRECTORY);
    if (!folder.valid()) return false;
    const std::string name = mapped->filename().string();

    mode_t mode = 0644;
    struct stat existing {};
    if (::fstatat(folder.get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(existing.st_mode)) {
            errno = ELOOP;
            return false;
        }
        if (!S_ISREG(existing.st_mode)) {
            errno = S_ISDIR(existing.st_mode) ? EISDIR : EINVAL;
            return false;
        }
        if ((existing.st_mode & S_IWUSR) == 0) {
            errno = EACCES;
            return false;
        }
        mode = existing.st_mode & 07777;
    }

    std::vector<std::uint8_t> image = record.toImage();
    std::fill_n(image.begin() + kSelectionModeOffset, sizeof(std::int32_t), std::uint8_t{0});

    const std::error_code error = platform::FileReplacement::write(folder, name, image, mode);
    // The caller reports the failure; errno carries its reason.
    if (error) errno = error.value();
    return !error;
}

}  // namespace korvane
