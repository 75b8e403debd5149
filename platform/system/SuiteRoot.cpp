#include "platform/system/SuiteRoot.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace korvane::platform {

namespace {

bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// The entry of dir whose name matches name ignoring case; an exact match wins.
fs::path resolveComponent(const fs::path& dir, const std::string& name) {
    std::error_code ec;
    if (fs::exists(dir / name, ec)) return dir / name;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (equalsNoCase(it->path().filename().string(), name)) return it->path();
    }
    return dir / name;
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
    std::error_code ec;
    fs::create_directories(root, ec);
    return root;
}

fs::path SuiteRoot::runDirectory() {
    fs::path run = path() / "run";
    std::error_code ec;
    fs::create_directories(run, ec);
    return run;
}

fs::path SuiteRoot::drive(char letter) {
    return path() / std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
}

fs::path SuiteRoot::mapPath(std::string_view windowsPath) {
    if (!windowsPath.empty() && windowsPath.front() == '/' &&
        (windowsPath.size() < 2 || windowsPath[1] != '/')) {
        return fs::path(windowsPath);
    }
    fs::path base;
    bool rooted = true;  // a drive, network or rooted path; false for a relative one
    std::string_view rest = windowsPath;
    if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) {
        base = drive(rest[0]);
        rest.remove_prefix(2);
    } else if (rest.size() >= 2 && (rest[0] == '\\' || rest[0] == '/') &&
               (rest[1] == '\\' || rest[1] == '/')) {
        // A network path: another computer is never reachable from here, so it lands in a
        // folder of its own under the root where nothing will be found.
        base = path() / "UNC";
    } else if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) {
        base = drive('C');
    } else {
        base = fs::current_path();
        rooted = false;
    }
    // "..", as on Windows, stops at the drive's root: a path read from a file can never climb
    // out of the suite root. A relative path may climb from the working folder.
    fs::path result = base;
    for (const std::string& part : splitComponents(rest)) {
        if (part == ".") continue;
        if (part == "..") {
            if (!rooted || result != base) result = result.parent_path();
            continue;
        }
        result = resolveComponent(result, part);
    }
    return result;
}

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
