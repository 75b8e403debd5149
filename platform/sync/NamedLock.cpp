/*
 * Locks a file in the run directory through a descriptor that each object opens for itself.
 * tryLock() and tryLockShared() go through tryTake(), which does not wait; lock() blocks in the
 * kernel when it has no limit and otherwise repeats tryLock() between growing sleeps. isHeld()
 * asks through a separate descriptor, so it also sees locks held by objects in this process.
 */
#include "platform/sync/NamedLock.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "platform/system/Clock.h"
#include "platform/system/SuiteRoot.h"

namespace korvane::platform {

namespace {

[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// The zeroed fields matter: start 0 with length 0 covers the whole file, even an empty one, and
// open-file-description locks require l_pid to be 0.
struct flock wholeFile(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;
}

// File locks have no timed wait, so a timed lock() polls, starting fast and settling at this.
constexpr std::chrono::milliseconds kLongestPoll{10};

}  // namespace

std::filesystem::path NamedLock::fileFor(std::string_view name) {
    if (name.empty() || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos) {
        throw std::invalid_argument("lock name must be non-empty without '/': " + std::string(name));
    }
    // The suffix keeps "." and ".." from naming a folder.
    return SuiteRoot::runDirectory() / (std::string(name) + ".lock");
}

NamedLock::NamedLock(std::string_view name) : m_name(name), m_file(fileFor(name)) {
    // Without O_CLOEXEC a program started by exec would inherit the open file description and
    // could keep the lock after this object closes its descriptor.
    m_fd = ::open(m_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) throwErrno("open " + m_file.string());
}

NamedLock::~NamedLock() {
    if (m_fd >= 0) ::close(m_fd);  // closing lets go of the lock
}

NamedLock::NamedLock(NamedLock&& other) noexcept
    : m_name(std::move(other.m_name)),
      m_file(std::move(other.m_file)),
      m_fd(std::exchange(other.m_fd, -1)),
      m_holding(std::exchange(other.m_holding, false)) {}

NamedLock& NamedLock::operator=(NamedLock&& other) noexcept {
    if (this != &other) {
        // Closing drops this object's old lock before it takes over the other's descriptor and
        // hold.
        if (m_fd >= 0) ::close(m_fd);
        m_name = std::move(other.m_name);
        m_file = std::move(other.m_file);
        m_fd = std::exchange(other.m_fd, -1);
        m_holding = std::exchange(other.m_holding, false);
    }
    return *this;
}

bool NamedLock::tryTake(short type) {
    struct flock lock = wholeFile(type);
    for (;;) {
        if (::fcntl(m_fd, F_OFD_SETLK, &lock) == 0) {
            m_holding = true;
            return true;
        }
        if (errno == EINTR) continue;
        // A refused change from shared to exclusive leaves the shared lock in place, so m_holding
        // stays as it was.
        if (errno == EAGAIN || errno == EACCES) return false;
        throwErrno("lock " + m_file.string());
    }
}

bool NamedLock::tryLock() { return tryTake(F_WRLCK); }

bool NamedLock::tryLockShared() { return tryTake(F_RDLCK); }

bool NamedLock::lock(std::chrono::milliseconds timeout) {
    const WaitDeadline deadline(timeout);
    if (deadline.isForever()) {
        struct flock lock = wholeFile(F_WRLCK);
        while (::fcntl(m_fd, F_OFD_SETLKW, &lock) != 0) {
            if (errno != EINTR) throwErrno("lock " + m_file.string());
        }
        m_holding = true;
        return true;
    }
    std::chrono::milliseconds poll{1};
    for (;;) {
        if (tryLock()) return true;
        const std::optional<std::chrono::milliseconds> left = deadline.nextBlock();
        // One last try catches a holder that let go after the try above.
        if (left && left->count() == 0) return tryLock();
        // Sleeps run 1, 2, 4, 8, then 10 ms, each cut short when the deadline's next block is
        // smaller.
        Clock::instance().sleep(std::min({poll, *left, kLongestPoll}));
        poll = std::min(poll * 2, kLongestPoll);
    }
}

void NamedLock::unlock() {
    struct flock lock = wholeFile(F_UNLCK);
    if (::fcntl(m_fd, F_OFD_SETLK, &lock) != 0) throwErrno("unlock " + m_file.string());
    m_holding = false;
}

bool NamedLock::isHeld(std::string_view name) {
    const std::filesystem::path file = fileFor(name);
    // Opened without O_CREAT, so asking about an unused name leaves no file behind.
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return false;
        throwErrno("open " + file.string());
    }
    // Asks whether an exclusive lock would conflict, without taking one.
    struct flock probe = wholeFile(F_WRLCK);
    const int rc = ::fcntl(fd, F_OFD_GETLK, &probe);
    // Saved because close() may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (rc != 0) throw std::system_error(error, std::generic_category(), "probe " + file.string());
    // The kernel sets l_type to F_UNLCK when nothing conflicts; a write probe conflicts with
    // shared and exclusive holders alike.
    return probe.l_type != F_UNLCK;
}

}  // namespace korvane::platform
