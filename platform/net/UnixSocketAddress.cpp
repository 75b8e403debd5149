/*
 * Copies a path that fits sun_path, with its ending NUL, as it is; a longer one is rewritten to go
 * through an open descriptor of its folder.
 */
#include "platform/net/UnixSocketAddress.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace korvane::platform {

UnixSocketAddress::UnixSocketAddress(const std::filesystem::path& path) {
    m_address.sun_family = AF_UNIX;
    std::string text = path.string();
    if (text.size() >= sizeof m_address.sun_path) {
        const std::filesystem::path folder = path.parent_path();
        m_folder = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (m_folder < 0) throw std::system_error(errno, std::generic_category(), "open " + folder.string());
        text = "/proc/self/fd/" + std::to_string(m_folder) + "/" + path.filename().string();
        // The file name alone can still be too long. No destructor runs for a constructor that
        // throws, so the descriptor is closed here.
        if (text.size() >= sizeof m_address.sun_path) {
            ::close(m_folder);
            throw std::system_error(ENAMETOOLONG, std::generic_category(), path.string());
        }
    }
    std::memcpy(m_address.sun_path, text.c_str(), text.size() + 1);
}

UnixSocketAddress::~UnixSocketAddress() {
    if (m_folder >= 0) ::close(m_folder);
}

}  // namespace korvane::platform
