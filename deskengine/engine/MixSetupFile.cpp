#include "deskengine/engine/MixSetupFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/SuiteRoot.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

// Where selectionMode sits in the image.
constexpr std::size_t kSelectionModeOffset = 4;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closes now and says whether the close succeeded (a late write error shows here).
    bool close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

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

}  // namespace

MixSetupFile::ReadResult MixSetupFile::Read(std::string_view windowsPath, MixSetupRecord& out) {
    const fs::path path = platform::SuiteRoot::mapPath(windowsPath);
    ReadResult result;
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) {
        result.outcome = errno == ENOENT || errno == ENOTDIR ? Outcome::Missing : Outcome::Unreadable;
        return result;
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        result.outcome = Outcome::Unreadable;
        return result;
    }
    // One byte more than a record can hold is enough to tell an oversized file from a whole
    // one, whatever the file's size.
    const auto bytes = ReadUpTo(file.get(), MixSetupRecord::kSize + 1);
    if (!bytes) {
        result.outcome = Outcome::Unreadable;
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
    return result;
}

bool MixSetupFile::Write(std::string_view windowsPath, const MixSetupRecord& record) {
    const fs::path path = platform::SuiteRoot::mapPath(windowsPath);
    if (path.filename().empty()) return false;

    mode_t mode = 0644;
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode) || (existing.st_mode & S_IWUSR) == 0) return false;
        mode = existing.st_mode & 07777;
    }

    std::vector<std::uint8_t> image = record.toImage();
    std::fill_n(image.begin() + kSelectionModeOffset, sizeof(std::int32_t), std::uint8_t{0});

    std::string temporary = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file.valid()) return false;
    const bool written = WriteAll(file.get(), image.data(), image.size()) && ::fchmod(file.get(), mode) == 0 &&
                         ::fsync(file.get()) == 0;
    if (!file.close() || !written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename is durable once the folder is flushed; the file itself is whole already.
    FileDescriptor folder(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.valid()) ::fsync(folder.get());
    return true;
}

}  // namespace korvane
