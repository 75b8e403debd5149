#pragma once
// The address of a Unix socket file at any path. Socket addresses hold about 100 bytes, and a
// suite root can be deeper than that, so a long path is reached through the descriptor of
// its folder (/proc/self/fd/N/name), which this object holds open while it lives.

#include <sys/socket.h>
#include <sys/un.h>

#include <filesystem>

namespace korvane::platform {

class UnixSocketAddress {
public:
    // Throws std::system_error when the folder of a long path cannot be opened.
    explicit UnixSocketAddress(const std::filesystem::path& path);
    ~UnixSocketAddress();
    UnixSocketAddress(const UnixSocketAddress&) = delete;
    UnixSocketAddress& operator=(const UnixSocketAddress&) = delete;

    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&m_address); }
    socklen_t size() const { return sizeof m_address; }

private:
    sockaddr_un m_address{};
    int m_folder = -1;
};

}  // namespace korvane::platform
