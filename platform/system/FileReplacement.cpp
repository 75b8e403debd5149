/*
 * Both write overloads end in the one that works from an open folder descriptor: it creates a
 * temporary file there under a random name, fills it, sets its mode, syncs and closes it, then
 * renames it over the target. The first step that fails sets the error, which skips the steps that
 * follow and is the one returned. The removal functions find what a killed writer left by the form
 * of the name alone, so the name built in write, kRandom and isTemporaryName must change together.
 */
#include "platform/system/FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "platform/system/UniqueFd.h"

namespace korvane::platform {

namespace {

// mkostemp's random characters at the end of a temporary file's name.
constexpr std::size_t kRandom = 6;

std::error_code lastError() { return {errno, std::generic_category()}; }

// A write may take fewer bytes than asked: with 10 to go and 4 taken, data moves on by 4 and the
// loop goes round again for the other 6.
std::error_code writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        // Without this, a write that takes nothing and sets no error would keep the loop going
        // forever.
        if (written == 0) return std::make_error_code(std::errc::no_space_on_device);
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return {};
}

}  // namespace

std::error_code FileReplacement::write(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                                       mode_t mode) {
    if (file.filename().empty()) return std::make_error_code(std::errc::invalid_argument);
    // A bare name such as "a.txt" has an empty parent path, which open would refuse, so the
    // working folder stands in.
    const UniqueFd folder(::open(file.parent_path().empty() ? "." : file.parent_path().c_str(),
                                 O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) return lastError();
    return write(folder, file.filename().native(), bytes, mode);
}

std::error_code FileReplacement::write(const UniqueFd& folder, std::string_view name,
                                       std::span<const std::uint8_t> bytes, mode_t mode) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return std::make_error_code(std::errc::invalid_argument);
    // mkostemp's name, made beside the file in the folder itself: created, never opened through
    // a link that is there already.
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string temporary;
    UniqueFd out;
    // Only a name already taken (EEXIST) is worth another draw; any other error would come back
    // for each name and ends the attempt at once.
    for (int tries = 0; tries < 100 && !out.valid(); ++tries) {
        temporary = "." + std::string(name) + ".";
        for (std::size_t i = 0; i < kRandom; ++i) temporary += kLetters[random() % (sizeof kLetters - 1)];
        do out.reset(::openat(folder.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              0600));
        while (!out.valid() && errno == EINTR);
        if (!out.valid() && errno != EEXIST) return lastError();
    }
    if (!out.valid()) return lastError();
    const std::string target(name);
    std::error_code error = writeAll(out.get(), bytes.data(), bytes.size());
    // The file is created as 0600, so nobody else can open it half written; fchmod then gives
    // exactly mode, which the process's umask does not cut down.
    if (!error && ::fchmod(out.get(), mode) != 0) error = lastError();
    // The data must reach the disk before the rename does, or a crash could leave the new name on
    // a file with missing contents.
    if (!error && ::fsync(out.get()) != 0) error = lastError();
    // The close comes first in the condition so that it runs even after an error, but its own
    // failure never replaces an earlier one.
    if (!out.close() && !error) error = lastError();
    if (!error && ::renameat(folder.get(), temporary.c_str(), folder.get(), target.c_str()) != 0) error = lastError();
    if (error) {
        ::unlinkat(folder.get(), temporary.c_str(), 0);
        return error;
    }
    // The rename is durable once the folder is flushed; the file itself is whole already.
    ::fsync(folder.get());
    return {};
}

bool FileReplacement::isTemporaryName(std::string_view name) {
    // mkostemp's characters, after a '.' that ends a name of at least one character.
    if (name.size() < 1 + 1 + 1 + kRandom || name.front() != '.') return false;
    // With ".a.Ab3dE9", the shortest form at 9 characters, this looks at index 2, the second dot.
    if (name[name.size() - kRandom - 1] != '.') return false;
    for (const char c : name.substr(name.size() - kRandom))
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) return false;
    return true;
}

namespace {

// Removes the regular files with temporary names that begin with prefix (any, when empty) in the
// folder, and with recursive in the folders below it, symbolic links not followed.
int removeTemporaries(const std::filesystem::path& folder, bool recursive, std::string_view prefix) {
    namespace fs = std::filesystem;
    std::error_code error;
    // Paths are gathered first and removed after the loop, so the folder does not change while it
    // is being read.
    std::vector<fs::path> doomed;
    std::vector<fs::path> below;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code kind;
        const fs::file_status status = it->symlink_status(kind);
        const std::string name = it->path().filename().string();
        // The exact length keeps out files of longer names: for ".a.txt." only 13 characters fit,
        // so ".a.txt.b.Ab3dE9", which belongs to "a.txt.b", stays.
        const bool ofPrefix = prefix.empty() || (name.size() == prefix.size() + kRandom && name.starts_with(prefix));
        if (fs::is_regular_file(status) && ofPrefix && FileReplacement::isTemporaryName(name)) {
            doomed.push_back(it->path());
        } else if (recursive && fs::is_directory(status)) {
            below.push_back(it->path());
        }
    }
    int removed = 0;
    for (const fs::path& file : doomed) removed += fs::remove(file, error) ? 1 : 0;
    for (const fs::path& sub : below) removed += removeTemporaries(sub, true, prefix);
    return removed;
}

}  // namespace

int FileReplacement::removeLeftovers(const std::filesystem::path& folder, bool recursive) {
    return removeTemporaries(folder, recursive, {});
}

int FileReplacement::removeLeftoversOf(const std::filesystem::path& file) {
    if (file.filename().empty()) return 0;
    return removeTemporaries(file.parent_path().empty() ? "." : file.parent_path(), false,
                             "." + file.filename().string() + ".");
}

}  // namespace korvane::platform
