#include "platform/system/SuiteRoot.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "platform/system/NoCase.h"

namespace fs = std::filesystem;

namespace korvane::platform {

namespace {

// The entry of dir whose name matches name ignoring case; an exact match wins.
fs::path resolveComponent(const fs::path& dir, const std::string& name) {
    std::error_code ec;
    if (fs::exists(dir / name, ec)) return dir / name;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (equalsNoCase(it->path().filename().string(), name)) return it->path();
    }
    return dir / name;
}

// Whether path is root or lies below it, by name; path is absolute and normal.
bool isInside(const fs::path& root, const fs::path& path) {
    fs::path normalRoot = fs::absolute(root).lexically_normal();
    if (normalRoot.has_relative_path() && normalRoot.filename().empty()) normalRoot = normalRoot.parent_path();
    auto p = path.begin();
    for (const fs::path& component : normalRoot) {
        if (p == path.end() || *p != component) return false;
        ++p;
    }
    return true;
}

// The folder a mapped path must not leave once the system has followed its links: its drive's
// folder (<root>/X, which for the USB drive is a link to the stick's mount point), or the root for
// a path below no drive. mapped lies inside root by name.
fs::path boundOf(const fs::path& root, const fs::path& mapped) {
    const fs::path below = mapped.lexically_relative(fs::absolute(root).lexically_normal());
    if (below.empty() || below.begin() == below.end()) return root;
    const std::string first = below.begin()->string();
    if (first.size() == 1 && std::isalpha(static_cast<unsigned char>(first[0]))) return root / first;
    return root;
}

// Why path, followed as the system opens it, leaves bound; empty when it stays. A dangling link on
// the way counts as leaving: a file made through it would land wherever the link points.
std::string whyOutside(const fs::path& bound, const fs::path& path) {
    std::error_code ec;
    const fs::path realBound = fs::weakly_canonical(bound, ec);
    const fs::path realPath = ec ? fs::path() : fs::weakly_canonical(path, ec);
    if (ec) return "cannot be resolved: " + ec.message();
    if (!isInside(realBound, realPath)) return "leads through a link to " + realPath.string() + ", outside " + bound.string();
    // weakly_canonical stops at the first name that does not exist; a dangling link there would
    // still be followed by a create.
    fs::path prefix;
    for (const fs::path& component : path) {
        prefix /= component;
        if (prefix.string().size() <= bound.string().size()) continue;
        const fs::file_status link = fs::symlink_status(prefix, ec);
        if (ec || !fs::exists(link)) break;
        if (fs::is_symlink(link) && !fs::exists(prefix, ec)) return "leads through a link to nothing at " + prefix.string();
    }
    return {};
}

// Refuses (NameTooLong) a name the file system cannot hold: one of more than NAME_MAX bytes, or a
// whole path of PATH_MAX.
void requireNamesFit(const fs::path& mapped, std::string_view original) {
    for (const fs::path& component : mapped) {
        if (component.native().size() > NAME_MAX) {
            throw SuiteRoot::NameTooLong("the path \"" + std::string(original) + "\" holds a name too long for the file system: " +
                                         std::to_string(component.native().size()) + " bytes, more than " +
                                         std::to_string(NAME_MAX));
        }
    }
    if (mapped.native().size() >= PATH_MAX) {
        throw SuiteRoot::NameTooLong("the path \"" + std::string(original) + "\" is too long: " +
                                     std::to_string(mapped.native().size()) + " bytes in the suite root");
    }
}

// Refuses (std::invalid_argument) a mapped path that the system would take out of its bound.
void requireRealPathInside(const fs::path& root, const fs::path& mapped, std::string_view original) {
    requireNamesFit(mapped, original);
    const std::string why = whyOutside(boundOf(root, mapped), mapped);
    if (!why.empty()) throw std::invalid_argument("the path \"" + std::string(original) + "\" " + why);
}

std::vector<std::string> splitComponents(std::string_view text) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : text) {
        if (c == '\\' || c == '/') {
            if (!current.empty()) parts.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) parts.push_back(std::move(current));
    return parts;
}

// Creates the folder when missing. The root is asked for on every setting read and every file
// name: a folder this process has made (or found) already is not looked at again, which keeps a
// file system call off each of those. A suite root is never removed while its programs run.
void madeOnce(const fs::path& folder) {
    static std::mutex mutex;
    static std::set<fs::path> made;
    {
        std::lock_guard guard(mutex);
        if (made.contains(folder)) return;
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return;
    std::lock_guard guard(mutex);
    made.insert(folder);
}

}  // namespace

fs::path SuiteRoot::path() {
    fs::path root;
    if (const char* env = std::getenv("KORVANE_ROOT"); env != nullptr && *env != '\0') {
        root = env;
    } else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
        root = fs::path(xdg) / "korvane";
    } else {
        const char* home = std::getenv("HOME");
        root = fs::path(home != nullptr ? home : "/tmp") / ".local" / "share" / "korvane";
    }
    madeOnce(root);
    return root;
}

fs::path SuiteRoot::runDirectory() {
    fs::path run = path() / "run";
    madeOnce(run);
    return run;
}

fs::path SuiteRoot::drive(char letter) {
    return path() / std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
}

fs::path SuiteRoot::mapPath(std::string_view windowsPath) {
    // The system sees a path up to its first zero byte: so does the mapping, or a name with one
    // would be checked as one file and opened as another.
    windowsPath = windowsPath.substr(0, windowsPath.find('\0'));
    const fs::path root = path();
    if (!windowsPath.empty() && windowsPath.front() == '/' &&
        (windowsPath.size() < 2 || windowsPath[1] != '/')) {
        const fs::path given = fs::path(windowsPath).lexically_normal();
        if (!isInside(root, given)) {
            throw std::invalid_argument("the path \"" + std::string(windowsPath) + "\" is outside the suite root " +
                                        root.string());
        }
        requireRealPathInside(root, given, windowsPath);
        return given;
    }
    fs::path base;
    std::string_view rest = windowsPath;
    if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) {
        base = drive(rest[0]);
        rest.remove_prefix(2);
    } else if (rest.size() >= 2 && (rest[0] == '\\' || rest[0] == '/') &&
               (rest[1] == '\\' || rest[1] == '/')) {
        // A network path: another computer is never reachable from here, so it lands in a
        // folder of its own under the root where nothing will be found.
        base = root / "UNC";
    } else if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) {
        base = drive('C');
    } else {
        // A relative path: from the working folder, which must be inside the root.
        base = fs::current_path().lexically_normal();
        if (!isInside(root, base)) {
            throw std::invalid_argument("the relative path \"" + std::string(windowsPath) +
                                        "\" cannot be mapped: the working folder is outside the suite root " +
                                        root.string());
        }
    }
    // "..", as on Windows, stops at the drive's root (a relative path's at the working folder):
    // a path read from a file or sent by a peer can never climb out of the suite root.
    fs::path result = base;
    for (const std::string& part : splitComponents(rest)) {
        if (part == ".") continue;
        if (part == "..") {
            if (result != base) result = result.parent_path();
            continue;
        }
        result = resolveComponent(result, part);
    }
    requireRealPathInside(root, result, windowsPath);
    return result;
}

fs::path SuiteRoot::mapPeerPath(std::string_view windowsPath) {
    const std::string_view text = windowsPath.substr(0, windowsPath.find('\0'));
    if (!text.empty() && text.front() == '/' && (text.size() < 2 || text[1] != '/'))
        throw std::invalid_argument("the path \"" + std::string(text) + "\" is not a path on one of the suite's drives");
    return mapPath(text);
}

namespace {

// openat2 below base, no link followed: the kernel keeps the whole lookup below base. A rename
// or mount elsewhere meanwhile may make it answer EAGAIN, which asks for another try.
int openBeneath(int base, const fs::path& relative, int flags, mode_t mode) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd = -1;
    for (int tries = 0; tries < 64; ++tries) {
        fd = ::syscall(SYS_openat2, base, relative.c_str(), &how, sizeof how);
        if (fd >= 0 || (errno != EINTR && errno != EAGAIN)) break;
    }
    return static_cast<int>(fd);
}

// The same, a folder at a time, for a kernel without openat2: no name on the way is followed
// when it is a link.
int walkBeneath(int base, const fs::path& relative, int flags, mode_t mode) {
    std::vector<std::string> names;
    for (const fs::path& component : relative) {
        if (component == "." || component.empty()) continue;
        if (component == "..") {
            errno = EXDEV;
            return -1;
        }
        names.push_back(component.string());
    }
    UniqueFd folder(::fcntl(base, F_DUPFD_CLOEXEC, 0));
    if (!folder) return -1;
    if (names.empty()) names.emplace_back(".");
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        int next = -1;
        do next = ::openat(folder.get(), names[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        while (next < 0 && errno == EINTR);
        if (next < 0) {
            struct stat info {};
            if (errno == ENOTDIR && ::fstatat(folder.get(), names[i].c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(info.st_mode))
                errno = ELOOP;
            return -1;
        }
        folder.reset(next);
    }
    int fd = -1;
    do fd = ::openat(folder.get(), names.back().c_str(), flags | O_NOFOLLOW, mode);
    while (fd < 0 && errno == EINTR);
    struct stat info {};
    if (fd >= 0 && (flags & O_PATH) != 0 && ::fstat(fd, &info) == 0 && S_ISLNK(info.st_mode)) {
        ::close(fd);
        errno = ELOOP;
        return -1;
    }
    return fd;
}

}  // namespace

UniqueFd SuiteRoot::openWithin(const fs::path& folder, const fs::path& path, int flags, mode_t mode) {
    auto normal = [](const fs::path& p) {
        fs::path n = fs::absolute(p).lexically_normal();
        if (n.has_relative_path() && n.filename().empty()) n = n.parent_path();
        return n;
    };
    const fs::path base = normal(folder);
    const fs::path relative = normal(path).lexically_relative(base);
    if (relative.empty() || *relative.begin() == "..") {
        errno = EXDEV;
        return {};
    }
    UniqueFd bound(::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!bound) return {};
    flags |= O_CLOEXEC | O_NOCTTY;
    int fd = openBeneath(bound.get(), relative, flags, mode);
    if (fd < 0 && errno == ENOSYS) fd = walkBeneath(bound.get(), relative, flags, mode);
    return UniqueFd(fd);
}

UniqueFd SuiteRoot::openMapped(const fs::path& mapped, int flags, mode_t mode) {
    const fs::path root = fs::absolute(path()).lexically_normal();
    return openWithin(boundOf(root, fs::absolute(mapped).lexically_normal()), mapped, flags, mode);
}

bool SuiteRoot::staysWithin(const fs::path& folder, const fs::path& path) { return whyOutside(folder, path).empty(); }

int SuiteRoot::portOffset() {
    const char* env = std::getenv("KORVANE_PORT_OFFSET");
    if (env == nullptr || *env == '\0') return 0;
    char* end = nullptr;
    const long value = std::strtol(env, &end, 10);
    if (*end != '\0' || value < 0 || value > 40000) {
        throw std::invalid_argument("KORVANE_PORT_OFFSET must be a whole number from 0 to 40000");
    }
    return static_cast<int>(value);
}

std::uint16_t SuiteRoot::port(int basePort) {
    const int port = basePort + portOffset();
    if (basePort <= 0 || port > 65535) {
        throw std::out_of_range("port " + std::to_string(basePort) + " with offset " +
                                std::to_string(portOffset()) + " is out of range");
    }
    return static_cast<std::uint16_t>(port);
}

}  // namespace korvane::platform
