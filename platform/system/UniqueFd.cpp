/*
 * Each way of giving up the descriptor first swaps the member for its next value, so a descriptor
 * is closed at most once by its owner.
 */
#include "platform/system/UniqueFd.h"

#include <unistd.h>

#include <utility>

namespace korvane::platform {

UniqueFd::~UniqueFd() { reset(); }

UniqueFd::UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
}

int UniqueFd::release() noexcept { return std::exchange(m_fd, -1); }

void UniqueFd::reset(int fd) noexcept {
    const int previous = std::exchange(m_fd, fd);
    // Resetting to the descriptor already held must not close it.
    if (previous >= 0 && previous != fd) ::close(previous);
}

bool UniqueFd::close() noexcept {
    const int fd = release();
    return fd >= 0 && ::close(fd) == 0;
}

}  // namespace korvane::platform
