/*
 * Gives a test its own root folder and port offset through two environment variables, whose old
 * values are read before anything is changed. The destructor deletes the folder and restores both;
 * the lease, a member, is let go only after that.
 */
#include "testkit/ScopedSuite.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace korvane::testkit {

namespace {
std::optional<std::string> readEnv(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable gives nullopt, so that restoreEnv can tell it from an empty one.
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

void restoreEnv(const char* name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}
}  // namespace

ScopedSuite::ScopedSuite(Ports ports)
    : m_previousRoot(readEnv("KORVANE_ROOT")), m_previousOffset(readEnv("KORVANE_PORT_OFFSET")) {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvane-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    m_root = buffer.data();
    ::setenv("KORVANE_ROOT", m_root.c_str(), 1);
    if (ports == Ports::Leased) {
        m_lease.emplace();
        ::setenv("KORVANE_PORT_OFFSET", std::to_string(m_lease->offset()).c_str(), 1);
    } else {
        ::setenv("KORVANE_PORT_OFFSET", "0", 1);
    }
}

ScopedSuite::~ScopedSuite() {
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
    restoreEnv("KORVANE_ROOT", m_previousRoot);
    restoreEnv("KORVANE_PORT_OFFSET", m_previousOffset);
}

}  // namespace korvane::testkit
