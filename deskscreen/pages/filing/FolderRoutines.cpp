#include "deskscreen/pages/filing/FolderRoutines.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "deskscreen/pages/filing/FilingPaths.h"
#include "platform/system/Trash.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

std::string WithSlash(std::string_view folder) {
    std::string f(folder);
    if (f.empty() || f.back() != '\\') f += '\\';
    return f;
}

void Fail(FileFailures& failures, std::string_view path, const std::error_code& ec) {
    failures.push_back(std::string(path) + ": " + ec.message());
}

fs::path Map(std::string_view path, FileFailures& failures) {
    try {
        return MapFilingPath(path);
    } catch (const std::exception& e) {
        failures.push_back(std::string(path) + ": " + e.what());
        return {};
    }
}

void CopyOrMoveOne(const fs::path& source, const fs::path& destination, bool copy, std::string_view shown,
                   FileFailures& failures) {
    std::error_code ec;
    fs::create_directories(destination.parent_path(), ec);
    if (ec) return Fail(failures, shown, ec);
    if (!copy) {
        fs::rename(source, destination, ec);
        if (!ec) return;
        if (ec != std::errc::cross_device_link) return Fail(failures, shown, ec);
        ec.clear();
    }
    const fs::path temporary = destination.parent_path() / (destination.filename().string() + ".copying");
    fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(temporary, destination, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return Fail(failures, shown, ec);
    }
    if (!copy) {
        fs::remove(source, ec);
        if (ec) Fail(failures, shown, ec);
    }
}

void Walk(std::string_view sourceFolder, std::string_view destinationFolder, bool copy, FileFailures& failures) {
    const std::string source = WithSlash(sourceFolder);
    const std::string destination = WithSlash(destinationFolder);
    const fs::path from = Map(source, failures);
    const fs::path to = Map(destination, failures);
    if (from.empty() || to.empty()) return;
    std::error_code ec;
    fs::create_directories(to, ec);
    if (ec) return Fail(failures, destination, ec);
    fs::directory_iterator it(from, ec);
    if (ec) return Fail(failures, source, ec);
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        if (entry.is_directory(ec)) {
            Walk(source + name + "\\", destination + name + "\\", copy, failures);
        } else {
            CopyOrMoveOne(entry.path(), to / name, copy, source + name, failures);
        }
    }
}

}  // namespace

FileFailures CopyOrMoveFile(std::string_view sourceFile, std::string_view destinationPath, bool copy) {
    FileFailures failures;
    const fs::path from = Map(sourceFile, failures);
    const fs::path to = Map(destinationPath, failures);
    if (!from.empty() && !to.empty()) CopyOrMoveOne(from, to, copy, sourceFile, failures);
    return failures;
}

FileFailures CopyOrMoveFolder(std::string_view sourceFolder, std::string_view destinationFolder, bool copy) {
    FileFailures failures;
    // Never into itself or below itself: the walk would copy what it is making.
    const std::string source = WithSlash(sourceFolder);
    const std::string destination = WithSlash(destinationFolder);
    std::error_code ec;
    const fs::path from = fs::weakly_canonical(Map(source, failures), ec);
    const fs::path to = fs::weakly_canonical(Map(destination, failures), ec);
    const auto [end, rest] = std::mismatch(from.begin(), from.end(), to.begin(), to.end());
    if (!from.empty() && end == from.end()) {
        failures.push_back(destination + ": a folder cannot be pasted into itself or below itself");
        return failures;
    }
    Walk(source, destination, copy, failures);
    if (!copy && failures.empty()) RemoveFolderTree(source);
    return failures;
}

FileFailures CopyFolderTree(std::string_view sourceFolder, std::string_view destinationFolder, bool copy) {
    return CopyOrMoveFolder(sourceFolder, destinationFolder, copy);
}

void RemoveFolderTree(std::string_view folder) {
    FileFailures ignored;
    const fs::path root = Map(WithSlash(folder), ignored);
    if (root.empty()) return;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return;
    for (const auto& entry : fs::directory_iterator(root, ec))
        if (entry.is_directory(ec) && !entry.is_symlink(ec))
            RemoveFolderTree(WithSlash(folder) + entry.path().filename().string() + "\\");
    fs::remove(root, ec);  // fails, harmlessly, while files remain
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
    if (ec) Fail(failures, path, ec);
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
        if (!it->is_regular_file(ec)) continue;
        const fs::path copy = to / fs::relative(it->path(), from, ec);
        std::error_code sizeError;
        if (!fs::is_regular_file(copy, sizeError) || fs::file_size(copy, sizeError) != it->file_size(sizeError))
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
    fs::remove_all(old, ec);
    if (ec) Fail(failures, oldFolder, ec);
    return failures;
}

}  // namespace korvane
