#include "deskscreen/pages/filing/FolderRoutines.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <limits>
#include <memory>
#include <random>
#include <system_error>

#include "deskscreen/pages/filing/FilingPaths.h"
#include "platform/system/SuiteRoot.h"
#include "platform/system/Trash.h"
#include "platform/system/UniqueFd.h"

namespace korvane {

namespace fs = std::filesystem;
using platform::UniqueFd;

namespace {

constexpr std::string_view kLinkSkipped = "a link; links are skipped";
constexpr std::string_view kThroughLink = "leads through a link; links are skipped";
// Read and written in pieces, each told to the progress.
constexpr std::size_t kPiece = 256 * 1024;
// The random characters of a temporary file's name, and how many names are tried.
constexpr std::size_t kRandom = 6;
constexpr int kTemporaryNameTries = 100;

std::string WithSlash(std::string_view folder) {
    std::string f(folder);
    if (f.empty() || f.back() != '\\') f += '\\';
    return f;
}

std::string LastError() { return std::error_code(errno, std::generic_category()).message(); }

void Fail(FileFailures& failures, std::string_view path, std::string_view why) {
    failures.push_back(std::string(path) + ": " + std::string(why));
}

fs::path Map(std::string_view path, FileFailures& failures) {
    try {
        return MapFilingPath(path);
    } catch (const std::exception& e) {
        failures.push_back(std::string(path) + ": " + e.what());
        return {};
    }
}

// Whether the entry name of folder is a link itself (not followed).
bool IsLink(int folder, const std::string& name) {
    struct stat status {};
    return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
}

// A folder held open for the walk, or why it could not be.
struct Opened {
    UniqueFd fd;
    std::string why;
};

// The sub-folder name of folder, never through a link (O_NOFOLLOW with O_DIRECTORY fails on one);
// with make, made first when missing. lastOfPath: a link there is the item itself, not one on its way.
Opened OpenSubFolder(int folder, const std::string& name, bool make, bool lastOfPath) {
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    if (name == "..") return {{}, std::make_error_code(std::errc::invalid_argument).message()};
    UniqueFd sub(::openat(folder, name.c_str(), kFlags));
    if (!sub && errno == ENOENT && make) {
        if (::mkdirat(folder, name.c_str(), 0777) != 0 && errno != EEXIST) return {{}, LastError()};
        sub.reset(::openat(folder, name.c_str(), kFlags));
    }
    if (!sub) {
        std::string why = LastError();
        if (IsLink(folder, name)) why = lastOfPath ? kLinkSkipped : kThroughLink;
        return {{}, why};
    }
    return {std::move(sub), {}};
}

// The folder at a mapped path, opened from its drive's folder one name at a time. The drive's
// folder is opened as the system opens it (the USB drive's letter is a link to the stick, and
// the root may lie behind links of the computer's own); no name below it is followed as a link.
// With make, missing folders on the way are made.
Opened OpenFolder(const fs::path& mapped, bool make) {
    fs::path root = fs::absolute(platform::SuiteRoot::path()).lexically_normal();
    if (root.has_relative_path() && root.filename().empty()) root = root.parent_path();
    const fs::path below = fs::absolute(mapped).lexically_normal().lexically_relative(root);
    if (below.empty() || *below.begin() == "..")
        return {{}, std::make_error_code(std::errc::invalid_argument).message()};
    std::vector<std::string> names;
    for (const fs::path& part : below)
        if (!part.empty() && part != ".") names.push_back(part.string());
    fs::path base = root;
    auto name = names.begin();
    if (name != names.end() && name->size() == 1 && std::isalpha(static_cast<unsigned char>((*name)[0])) != 0)
        base /= *name++;
    Opened folder{UniqueFd(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), {}};
    if (!folder.fd && errno == ENOENT && make && base != root && ::mkdir(base.c_str(), 0777) == 0)
        folder.fd.reset(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.fd) return {{}, LastError()};
    for (; name != names.end(); ++name) {
        Opened sub = OpenSubFolder(folder.fd.get(), *name, make, name + 1 == names.end());
        if (!sub.fd) return sub;
        folder = std::move(sub);
    }
    return folder;
}

// The names in an open folder, sorted, so a walk and its report go in one order.
std::vector<std::string> Names(int folder, std::string& why) {
    // fdopendir takes the descriptor it reads: it gets a copy of its own.
    UniqueFd copy(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    DIR* dir = copy ? ::fdopendir(copy.get()) : nullptr;
    if (dir == nullptr) {
        why = LastError();
        return {};
    }
    copy.release();
    const std::unique_ptr<DIR, int (*)(DIR*)> owner(dir, &::closedir);
    ::rewinddir(dir);
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    if (errno != 0) why = LastError();
    std::sort(names.begin(), names.end());
    return names;
}

// The regular file name of folder opened for reading, never through a link. O_NONBLOCK: a fifo
// in its place cannot hold the copy up; it is then refused as no regular file.
std::string OpenSource(int folder, const std::string& name, UniqueFd& fd, struct stat& status) {
    fd.reset(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return errno == ELOOP ? std::string(kLinkSkipped) : LastError();
    if (::fstat(fd.get(), &status) != 0) return LastError();
    if (!S_ISREG(status.st_mode)) return std::make_error_code(std::errc::not_supported).message();
    return {};
}

// ".<name>.XXXXXX", the form of the suite's other temporary files beside a file.
std::string TemporaryName(const std::string& name) {
    static constexpr std::string_view kCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, kCharacters.size() - 1);
    std::string temporary = "." + name + ".";
    for (std::size_t i = 0; i < kRandom; ++i) temporary += kCharacters[pick(random)];
    return temporary;
}

std::string Pump(int from, int to, std::uintmax_t total, const CopyProgress& progress) {
    std::vector<char> piece(kPiece);
    std::uintmax_t done = 0;
    for (;;) {
        const ssize_t got = ::read(from, piece.data(), piece.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return LastError();
        if (got == 0) return {};
        for (ssize_t written = 0; written < got;) {
            const ssize_t n = ::write(to, piece.data() + written, static_cast<std::size_t>(got - written));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return LastError();
            if (n == 0) return std::make_error_code(std::errc::no_space_on_device).message();
            written += n;
        }
        done += static_cast<std::uintmax_t>(got);
        if (progress) progress(done, total);
    }
}

// The open source's bytes into folder as name: written under a temporary name of our own, made
// new (O_EXCL: nothing already there, a planted link included, is opened), flushed, and renamed
// over name, which replaces a link there instead of writing through it. A failed copy removes
// its temporary file and leaves name as it was.
std::string WriteCopy(int source, const struct stat& status, int folder, const std::string& name,
                      const CopyProgress& progress) {
    std::string temporary;
    UniqueFd out;
    for (int attempt = 0; attempt < kTemporaryNameTries && !out; ++attempt) {
        temporary = TemporaryName(name);
        out.reset(::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           status.st_mode & 0777));
        if (!out && errno != EEXIST) return LastError();
    }
    if (!out) return LastError();
    std::string why = Pump(source, out.get(), static_cast<std::uintmax_t>(status.st_size), progress);
    // Flushed before the rename: a stick pulled out after the copy holds the whole file or the old one.
    if (why.empty() && ::fsync(out.get()) != 0) why = LastError();
    if (!out.close() && why.empty()) why = LastError();
    if (why.empty() && ::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) why = LastError();
    if (!why.empty()) ::unlinkat(folder, temporary.c_str(), 0);
    return why;
}

void CopyOrMoveOne(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName, bool copy,
                   std::string_view shown, FileFailures& failures) {
    if (IsLink(fromFolder, fromName)) return Fail(failures, shown, kLinkSkipped);
    if (!copy) {
        if (::renameat(fromFolder, fromName.c_str(), toFolder, toName.c_str()) == 0) return;
        if (errno != EXDEV) return Fail(failures, shown, LastError());
    }
    UniqueFd source;
    struct stat status {};
    std::string why = OpenSource(fromFolder, fromName, source, status);
    if (why.empty()) why = WriteCopy(source.get(), status, toFolder, toName, {});
    if (!why.empty()) return Fail(failures, shown, why);
    if (!copy && ::unlinkat(fromFolder, fromName.c_str(), 0) != 0) Fail(failures, shown, LastError());
}

// Every entry of the open folder from into the open folder to. Each entry is looked at without
// following it: a link is skipped and reported, a sub-folder is opened without following a link
// (one swapped in since is refused), so a loop through a link ends where it starts.
void Walk(int from, int to, const std::string& source, const std::string& destination, bool copy,
          FileFailures& failures) {
    std::string why;
    const std::vector<std::string> names = Names(from, why);
    if (!why.empty()) Fail(failures, source, why);
    for (const std::string& name : names) {
        struct stat status {};
        if (::fstatat(from, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            Fail(failures, source + name, LastError());
        } else if (S_ISLNK(status.st_mode)) {
            Fail(failures, source + name, kLinkSkipped);
        } else if (S_ISDIR(status.st_mode)) {
            const std::string subSource = source + name + "\\";
            const std::string subDestination = destination + name + "\\";
            const Opened sub = OpenSubFolder(from, name, false, true);
            if (!sub.fd) {
                Fail(failures, subSource, sub.why);
                continue;
            }
            const Opened made = OpenSubFolder(to, name, true, true);
            if (!made.fd) {
                Fail(failures, subDestination, made.why);
                continue;
            }
            Walk(sub.fd.get(), made.fd.get(), subSource, subDestination, copy, failures);
        } else {
            CopyOrMoveOne(from, name, to, name, copy, source + name, failures);
        }
    }
}

// The sub-folders of an open folder, deepest first, and with files the files and links in them
// (a link itself, never what it points at); a folder swapped for a link is not entered. Without
// files, a folder that still holds something stays. Returns the first failure.
std::string RemoveBelow(int folder, bool files) {
    std::string first;
    for (const std::string& name : Names(folder, first)) {
        struct stat status {};
        if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        int flags = 0;
        if (S_ISDIR(status.st_mode)) {
            const Opened sub = OpenSubFolder(folder, name, false, true);
            if (!sub.fd) {
                if (first.empty()) first = sub.why;
                continue;
            }
            if (std::string why = RemoveBelow(sub.fd.get(), files); first.empty()) first = why;
            flags = AT_REMOVEDIR;
        } else if (!files) {
            continue;
        }
        if (::unlinkat(folder, name.c_str(), flags) != 0 && first.empty()) first = LastError();
    }
    return first;
}

// The folder at a mapped path removed from the folder above it, as RemoveBelow says.
std::string RemoveTree(const fs::path& mapped, bool files) {
    if (mapped.filename().empty()) return std::make_error_code(std::errc::invalid_argument).message();
    const Opened parent = OpenFolder(mapped.parent_path(), false);
    if (!parent.fd) return parent.why;
    const std::string name = mapped.filename().string();
    const Opened top = OpenSubFolder(parent.fd.get(), name, false, true);
    if (!top.fd) return top.why;
    std::string why = RemoveBelow(top.fd.get(), files);
    if (::unlinkat(parent.fd.get(), name.c_str(), AT_REMOVEDIR) != 0 && why.empty()) why = LastError();
    return why;
}

}  // namespace

FileFailures CopyOrMoveFile(std::string_view sourceFile, std::string_view destinationPath, bool copy) {
    FileFailures failures;
    const fs::path from = Map(sourceFile, failures);
    const fs::path to = Map(destinationPath, failures);
    if (from.empty() || to.empty()) return failures;
    const Opened fromFolder = OpenFolder(from.parent_path(), false);
    if (!fromFolder.fd) {
        Fail(failures, sourceFile, fromFolder.why == kLinkSkipped ? kThroughLink : fromFolder.why);
        return failures;
    }
    const Opened toFolder = OpenFolder(to.parent_path(), true);
    if (!toFolder.fd) {
        Fail(failures, destinationPath, toFolder.why == kLinkSkipped ? kThroughLink : toFolder.why);
        return failures;
    }
    CopyOrMoveOne(fromFolder.fd.get(), from.filename().string(), toFolder.fd.get(), to.filename().string(), copy,
                  sourceFile, failures);
    return failures;
}

FileFailures CopyOrMoveFolder(std::string_view sourceFolder, std::string_view destinationFolder, bool copy) {
    FileFailures failures;
    // Never into itself or below itself: the walk would copy what it is making.
    const std::string source = WithSlash(sourceFolder);
    const std::string destination = WithSlash(destinationFolder);
    const fs::path mappedFrom = Map(source, failures);
    const fs::path mappedTo = Map(destination, failures);
    if (mappedFrom.empty() || mappedTo.empty()) return failures;
    std::error_code ec;
    const fs::path from = fs::weakly_canonical(mappedFrom, ec);
    const fs::path to = fs::weakly_canonical(mappedTo, ec);
    const auto [end, rest] = std::mismatch(from.begin(), from.end(), to.begin(), to.end());
    if (!from.empty() && end == from.end()) {
        failures.push_back(destination + ": a folder cannot be pasted into itself or below itself");
        return failures;
    }
    const Opened fromFolder = OpenFolder(mappedFrom, false);
    if (!fromFolder.fd) {
        Fail(failures, source, fromFolder.why);
        return failures;
    }
    const Opened toFolder = OpenFolder(mappedTo, true);
    if (!toFolder.fd) {
        Fail(failures, destination, toFolder.why);
        return failures;
    }
    Walk(fromFolder.fd.get(), toFolder.fd.get(), source, destination, copy, failures);
    if (!copy && failures.empty()) RemoveFolderTree(source);
    return failures;
}

std::string CopyFileWithoutLinks(const fs::path& source, const fs::path& destination, std::uintmax_t largest,
                                 const CopyProgress& progress) {
    if (source.filename().empty() || destination.filename().empty())
        return std::make_error_code(std::errc::invalid_argument).message();
    const Opened fromFolder = OpenFolder(source.parent_path(), false);
    if (!fromFolder.fd) return fromFolder.why == kLinkSkipped ? std::string(kThroughLink) : fromFolder.why;
    UniqueFd in;
    struct stat status {};
    if (std::string why = OpenSource(fromFolder.fd.get(), source.filename().string(), in, status); !why.empty())
        return why;
    if (static_cast<std::uintmax_t>(status.st_size) > largest)
        return std::make_error_code(std::errc::file_too_large).message();
    const Opened toFolder = OpenFolder(destination.parent_path(), true);
    if (!toFolder.fd) return toFolder.why == kLinkSkipped ? std::string(kThroughLink) : toFolder.why;
    return WriteCopy(in.get(), status, toFolder.fd.get(), destination.filename().string(), progress);
}

FileFailures CopyFolderTree(std::string_view sourceFolder, std::string_view destinationFolder, bool copy) {
    return CopyOrMoveFolder(sourceFolder, destinationFolder, copy);
}

void RemoveFolderTree(std::string_view folder) {
    FileFailures ignored;
    const fs::path root = Map(WithSlash(folder), ignored);
    if (!root.empty()) RemoveTree(root, false);  // fails, harmlessly, while files remain
}

FileFailures DeletePath(std::string_view path, bool toTrash) {
    FileFailures failures;
    const fs::path target = Map(path, failures);
    if (target.empty()) return failures;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(target, ec))) {
        failures.push_back(std::string(path) + ": " + std::make_error_code(std::errc::no_such_file_or_directory).message());
        return failures;
    }
    if (toTrash) {
        ec = platform::Trash::moveToTrash(target);
    } else {
        fs::remove_all(target, ec);
    }
    if (ec) Fail(failures, path, ec.message());
    return failures;
}

bool TreeCopied(std::string_view sourceFolder, std::string_view destinationFolder) {
    FileFailures failures;
    const fs::path from = Map(WithSlash(sourceFolder), failures);
    const fs::path to = Map(WithSlash(destinationFolder), failures);
    if (!failures.empty()) return false;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // A link on either side is no copy: the walk never makes one, and its size is another file's.
        if (it->is_symlink(ec)) return false;
        if (!it->is_regular_file(ec)) continue;
        const fs::path copy = to / fs::relative(it->path(), from, ec);
        std::error_code sizeError;
        if (!fs::is_regular_file(fs::symlink_status(copy, sizeError)) ||
            fs::file_size(copy, sizeError) != it->file_size(sizeError))
            return false;
    }
    return !ec;
}

FileFailures MoveOldFolder(std::string_view oldFolder, std::string_view destinationFolder) {
    FileFailures failures;
    const fs::path old = Map(WithSlash(oldFolder), failures);
    std::error_code ec;
    if (old.empty() || !fs::is_directory(old, ec) || fs::is_empty(old, ec)) return failures;
    failures = CopyFolderTree(oldFolder, destinationFolder, true);
    if (!failures.empty()) return failures;
    if (!TreeCopied(oldFolder, destinationFolder)) {
        failures.push_back(std::string(oldFolder) + ": the copy in " + std::string(destinationFolder) +
                           " is not complete; the folder is kept");
        return failures;
    }
    if (std::string why = RemoveTree(old, true); !why.empty()) Fail(failures, oldFolder, why);
    return failures;
}

}  // namespace korvane
