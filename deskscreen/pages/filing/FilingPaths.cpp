/*
 * Answers the filing windows' questions about Windows-style paths and checks the names that go
 * into them. The extension and title functions work on the text alone, while PathExists and
 * IsFolder go through MapFilingPath to the Linux file system and turn error codes and exceptions
 * into false. CheckTypedName refuses a bad name with a reason; CleanSnapshotName replaces
 * characters instead of refusing.
 */
#include "deskscreen/pages/filing/FilingPaths.h"

#include <QList>
#include <QString>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "platform/system/SuiteRoot.h"

namespace korvane {

namespace {

// Counted in UTF-16 units, as CheckTypedName measures a name.
constexpr std::size_t kMaxName = 259;

// A colon separates too, so "C:a.rcl" gives "a.rcl"; a path that ends in a separator gives an
// empty name.
std::string_view FileNamePart(std::string_view path) {
    const auto slash = path.find_last_of("\\/:");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool Allowed(char32_t c) {
    return c == 0x20 || (c >= 0x23 && c <= 0x29) || (c >= 0x2B && c <= 0x2E) || (c >= 0x30 && c <= 0x39) ||
           c == 0x3B || c == 0x3D || (c >= 0x40 && c <= 0x5A) || c == 0x5F || (c >= 0x61 && c <= 0x7A);
}

}  // namespace

std::string GetSystemDriveLetter() { return "C"; }

std::string GetLoginName() {
    // Worked out on the first call and kept for the life of the program.
    static const std::string name = [] {
        if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_name != nullptr && *pw->pw_name != '\0')
            return std::string(pw->pw_name);
        if (const char* user = std::getenv("USER"); user != nullptr && *user != '\0') return std::string(user);
        return std::string("user");
    }();
    return name;
}

std::filesystem::path MapFilingPath(std::string_view path) { return platform::SuiteRoot::mapPath(path); }

bool PathExists(std::string_view path) {
    std::error_code ec;
    try {
        return std::filesystem::exists(MapFilingPath(path), ec);
    } catch (const std::exception&) {
        return false;
    }
}

bool IsFolder(std::string_view path) {
    std::error_code ec;
    try {
        return std::filesystem::is_directory(MapFilingPath(path), ec);
    } catch (const std::exception&) {
        return false;
    }
}

std::string GetFileExtension(std::string_view path) {
    const std::string_view name = FileNamePart(path);
    // The last dot counts: "a.b.rcl" gives ".rcl". For ".rcl" the whole name is the extension and
    // GetFileTitle gives "".
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

std::string GetFileTitle(std::string_view path) {
    const std::string_view name = FileNamePart(path);
    const auto dot = name.rfind('.');
    return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

std::optional<std::string> CheckTypedName(std::string_view name) {
    if (name.empty()) return std::string("A name is needed.");
    if (name.find_first_of("\\/") != std::string_view::npos)
        return std::string("A name may not contain \\ or /.");
    if (name == "." || name == "..") return std::string("A name may not be . or ..");
    if (name.find('\0') != std::string_view::npos) return std::string("A name may not contain a zero character.");
    // Decoded first, because the byte count would be too high: "é" is two bytes but one unit.
    const auto length = static_cast<std::size_t>(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).size());
    if (length > kMaxName) return std::string("A name may not be longer than 259 characters.");
    return std::nullopt;
}

std::string CleanSnapshotName(std::string_view name) {
    const QString q = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    std::u32string out;
    for (const char32_t c : q.toUcs4()) {
        if (c == 0) break;
        // One code point gives one "_", however many bytes it took.
        out.push_back(Allowed(c) ? c : U'_');
    }
    return QString::fromUcs4(out.data(), static_cast<qsizetype>(out.size())).toStdString();
}

}  // namespace korvane
