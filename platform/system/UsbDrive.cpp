/*
 * Finds mounted removable devices and gives the first one a drive letter as a symbolic link in the
 * suite root. driveLetter takes its target from removableMounts, which returns a cached list while
 * the kernel's table is unchanged and otherwise parses the table and checks each device's
 * removable flag. The sources have a lock of their own, released before the cache's lock is taken,
 * so the two are never held together.
 */
#include "platform/system/UsbDrive.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

#include "platform/system/SuiteRoot.h"

namespace korvane::platform {

namespace {

std::mutex g_lock;
UsbDrive::Sources g_sources;

std::string Unescape(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto octal = [](char c) { return c >= '0' && c <= '7'; };
        // A first digit above 3 would not fit in a byte. An incomplete or oversized escape stays
        // as written.
        if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2]) &&
            octal(field[i + 3]) && field[i + 1] <= '3') {
            // For "\040" this is 0 + 4 * 8 + 0 = 32, a space.
            out.push_back(static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                                            (field[i + 3] - '0')));
            // Skips the three digits; the loop's own step passes the backslash.
            i += 3;
            continue;
        }
        out.push_back(field[i]);
    }
    return out;
}

// A missing or empty file counts as not removable, because the read fails.
bool FlagSet(const std::filesystem::path& file) {
    std::ifstream in(file);
    char c = 0;
    return in.get(c) && c == '1';
}

// The device's own flag, else its disk's (a partition "sdb1" of "sdb", "mmcblk0p1" of "mmcblk0").
bool Removable(const std::filesystem::path& sysBlock, const std::string& device) {
    const std::string name = std::filesystem::path(device).filename().string();
    // The name becomes a path component below sysBlock, so one that could climb out of it is
    // refused.
    if (name.empty() || name.find("..") != std::string::npos) return false;
    std::error_code ec;
    // Where the device has a flag of its own, that decides alone, even when it says no.
    if (std::filesystem::exists(sysBlock / name / "removable", ec)) return FlagSet(sysBlock / name / "removable");
    std::string disk = name;
    while (!disk.empty() && std::isdigit(static_cast<unsigned char>(disk.back()))) disk.pop_back();
    // "mmcblk0p1" has lost its 1 by now and loses the "p" here because a digit precedes it. "sdp1"
    // is left as "sdp", since there the "p" belongs to the disk's name.
    if (disk.size() > 1 && disk.back() == 'p' && std::isdigit(static_cast<unsigned char>(disk[disk.size() - 2])))
        disk.pop_back();
    // With no digits stripped there is no parent disk to ask.
    if (disk.empty() || disk == name) return false;
    return FlagSet(sysBlock / disk / "removable");
}

std::vector<std::filesystem::path> ReadRemovableMounts(const UsbDrive::Sources& s) {
    std::ifstream in(s.mountTable);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::filesystem::path> found;
    for (const UsbDrive::Mount& m : UsbDrive::parseMountTable(text.str())) {
        // Entries such as proc or tmpfs name no device node and have no flag to read.
        if (m.device.rfind("/dev/", 0) != 0) continue;
        if (Removable(s.sysBlock, m.device)) found.push_back(m.mountPoint);
    }
    return found;
}

// The kernel's mount table, kept open: a poll of it says whether the table has changed since
// the last poll, so a watch that asks every second reads the table and the removable flags
// again only after a mount or an unmount. Any other file (a test's) is read on every call.
struct KernelTable {
    std::mutex lock;
    UsbDrive::Sources sources;
    // Held only for a kernel table; -1 means the cached list may not be reused.
    int fd = -1;
    std::vector<std::filesystem::path> removable;
};

KernelTable g_table;

bool ChangedSinceLastLook(int fd) {
    pollfd p{fd, POLLPRI, 0};
    // The zero timeout makes this return at once. A poll error counts as a change too, which costs
    // only another read.
    return ::poll(&p, 1, 0) != 0;
}

bool IsKernelTable(int fd) {
    struct statfs info {};
    // Judged by the file system the open descriptor lies on, so the path's spelling does not
    // matter.
    return ::fstatfs(fd, &info) == 0 && info.f_type == PROC_SUPER_MAGIC;
}

}  // namespace

void UsbDrive::setSources(Sources sources) {
    std::lock_guard lock(g_lock);
    g_sources = std::move(sources);
}

UsbDrive::Sources UsbDrive::sources() {
    std::lock_guard lock(g_lock);
    return g_sources;
}

std::vector<UsbDrive::Mount> UsbDrive::parseMountTable(std::string_view text) {
    std::vector<Mount> mounts;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        // After a last line without a newline this lands past the end, which stops the loop.
        start = end + 1;
        std::vector<std::string_view> fields;
        std::size_t i = 0;
        // Only the device and mount point are needed, so the rest of the line is not split.
        while (i < line.size() && fields.size() < 2) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
            const std::size_t from = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
            if (i > from) fields.push_back(line.substr(from, i - from));
        }
        if (fields.size() < 2) continue;
        mounts.push_back(Mount{Unescape(fields[0]), std::filesystem::path(Unescape(fields[1]))});
    }
    return mounts;
}

std::vector<std::filesystem::path> UsbDrive::removableMounts() {
    const Sources s = sources();
    std::lock_guard lock(g_table.lock);
    // The sources are compared as well, so a setSources call takes effect on the next look even if
    // no mount changed.
    if (g_table.fd >= 0 && g_table.sources.mountTable == s.mountTable && g_table.sources.sysBlock == s.sysBlock &&
        !ChangedSinceLastLook(g_table.fd))
        return g_table.removable;
    if (g_table.fd >= 0) ::close(g_table.fd);
    // Opened before the read: a change made after the read shows in the next poll.
    g_table.fd = ::open(s.mountTable.c_str(), O_RDONLY | O_CLOEXEC);
    if (g_table.fd >= 0 && !IsKernelTable(g_table.fd)) {
        ::close(g_table.fd);
        // Makes the next call fail the reuse test above and read the file again.
        g_table.fd = -1;
    }
    g_table.sources = s;
    g_table.removable = ReadRemovableMounts(s);
    return g_table.removable;
}

char UsbDrive::driveLetter() {
    const auto mounts = removableMounts();
    if (mounts.empty()) return '\0';
    const std::filesystem::path target = mounts.front();
    const std::filesystem::path root = SuiteRoot::path();
    std::error_code ec;
    // All letters are searched for an existing link before a new one is made, so a stick mounted
    // at the same place keeps its letter even if an earlier one has become free.
    for (char letter = 'D'; letter <= 'Z'; ++letter) {
        const auto link = root / std::string(1, letter);
        if (std::filesystem::is_symlink(link, ec) && std::filesystem::read_symlink(link, ec) == target) return letter;
    }
    for (char letter = 'D'; letter <= 'Z'; ++letter) {
        const auto link = root / std::string(1, letter);
        // A dangling link still counts as taken. If D points to a mount point that is gone and E
        // is free, the new link is E.
        const bool taken = std::filesystem::exists(std::filesystem::symlink_status(link, ec));
        if (taken) continue;
        std::filesystem::create_directory_symlink(target, link, ec);
        // Creating a link never replaces an existing entry, so a letter claimed since the check
        // fails here and the next one is tried.
        if (!ec) return letter;
    }
    return '\0';
}

}  // namespace korvane::platform
