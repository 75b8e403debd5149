#include "updater/check/UpdateFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/system/SuiteRoot.h"

namespace korvane {

std::filesystem::path UpdateFolder::Path() {
    // The folder's own name is not mapped through links: whatever is found there (a leftover, or a
    // link planted in its place) is removed by Create, never followed, and a mapping that judged
    // the link would refuse the very path that removes it. Its drive is mapped as every path is.
    const std::string_view windowsPath = kWindowsPath;
    const std::size_t slash = windowsPath.rfind('\\');
    return platform::SuiteRoot::mapPath(windowsPath.substr(0, slash + 1)) / std::string(windowsPath.substr(slash + 1));
}

bool UpdateFolder::Create() {
    const std::filesystem::path path = Path();
    std::error_code error;
    std::filesystem::remove_all(path, error);
    std::filesystem::create_directories(path.parent_path(), error);
    if (::mkdir(path.c_str(), 0700) != 0) return false;
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 0077) == 0;
}

bool UpdateFolder::Remove() {
    const std::filesystem::path path = Path();
    std::error_code error;
    std::filesystem::remove_all(path, error);
    return !std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

}  // namespace korvane
