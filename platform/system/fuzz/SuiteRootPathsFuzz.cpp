// The suite root's mapping of Windows paths read from files, settings and peers: a path with a
// drive, a leading separator or a network name never leaves the suite root, however it climbs
// ("..") or spells existing folders.

#include <climits>
#include <filesystem>
#include <stdexcept>
#include <string_view>

#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"
#include "platform/system/SuiteRoot.h"

namespace {

namespace fs = std::filesystem;

// A few folders to match without case, as the suite's own are.
const fs::path& Root() {
    static const fs::path root = [] {
        korvane::fuzz::FuzzSuite();
        const fs::path r = korvane::platform::SuiteRoot::path();
        for (const char* folder : {"C/Korvane/Setups", "C/KORVANE/setups", "D/Data", "UNC/host/share"})
            fs::create_directories(r / folder);
        return r;
    }();
    return root;
}

bool Inside(const fs::path& path, const fs::path& root) {
    const fs::path normal = path.lexically_normal();
    auto p = normal.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (r->empty()) continue;  // a trailing separator of the root
        if (p == normal.end() || *p != *r) return false;
    }
    for (; p != normal.end(); ++p)
        if (*p == "..") return false;
    return true;
}

// Whether the path holds a name longer than a file name may be, or is longer, with the root
// before it, than a path may be (the mapping never makes a path longer than root + drive + text).
bool TooLong(std::string_view windowsPath, const fs::path& root) {
    windowsPath = windowsPath.substr(0, windowsPath.find('\0'));
    std::size_t run = 0;
    for (const char c : windowsPath) {
        run = (c == '\\' || c == '/') ? 0 : run + 1;
        if (run > NAME_MAX) return true;
    }
    return root.native().size() + 3 + windowsPath.size() >= PATH_MAX;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& root = Root();
    const std::string_view windowsPath(reinterpret_cast<const char*>(data), size);
    const bool linuxPath = !windowsPath.empty() && windowsPath[0] == '/' && (size < 2 || windowsPath[1] != '/');
    const bool drive = size >= 2 && windowsPath[1] == ':' && std::isalpha(static_cast<unsigned char>(data[0]));
    const bool rooted = drive || (!windowsPath.empty() && (windowsPath[0] == '\\' || windowsPath[0] == '/'));
    fs::path mapped;
    try {
        mapped = korvane::platform::SuiteRoot::mapPath(windowsPath);
    } catch (const korvane::platform::SuiteRoot::NameTooLong&) {
        // Refused as too long only when it is: a name of more than NAME_MAX bytes, or a path that
        // cannot fit PATH_MAX once it lies in the root.
        FUZZ_CHECK(TooLong(windowsPath, root), "\"%.*s\" refused as too long", static_cast<int>(size),
                   windowsPath.data());
        return 0;
    } catch (const std::invalid_argument&) {
        // Refused: only a Linux path outside the root, or a relative one from a working folder
        // outside it; a rooted Windows path always maps.
        FUZZ_CHECK(linuxPath || !rooted, "\"%.*s\" refused", static_cast<int>(size), windowsPath.data());
        return 0;
    }
    if (linuxPath || !rooted) return 0;  // taken as it stands / relative to the working folder
    FUZZ_CHECK(Inside(mapped, root), "\"%.*s\" maps to %s, outside %s", static_cast<int>(size), windowsPath.data(),
               mapped.c_str(), root.c_str());
    return 0;
}
