#include "platform/sync/SharedMemory.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "platform/system/EventLog.h"
#include "platform/system/SuiteRoot.h"
#include "platform/system/UniqueFd.h"

namespace korvane::platform {

namespace {

[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Users of a block hold a read lock on its whole descriptor; whoever gets a write lock is alone
// with it. Open-file-description locks belong to the descriptor (two opens in one process are
// two users) and vanish with it, also when a process crashes.
bool lockWhole(int fd, short type, bool wait) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    for (;;) {
        if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0) return true;
        if (errno == EINTR) continue;
        if (!wait && (errno == EAGAIN || errno == EACCES)) return false;
        throwErrno("lock of a shared memory block");
    }
}

// Whether the name still leads to this descriptor's object: a removed object has no link left,
// and a name that was removed and made again leads to another object.
bool stillNamed(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) throwErrno("fstat of a shared memory block");
    return info.st_nlink > 0;
}

std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::string rootTag() {
    std::error_code ec;
    std::filesystem::path root = SuiteRoot::path();
    std::filesystem::path canonical = std::filesystem::canonical(root, ec);
    char tag[17];
    std::snprintf(tag, sizeof tag, "%016llx",
                  static_cast<unsigned long long>(fnv1a((ec ? root : canonical).string())));
    return tag;
}

// The names are derived from the suite root, which any account on the machine can read, and
// /dev/shm lets any account create in it: an object found under one of our names is taken only
// when it is a plain object of ours that no other account can open. Anything else may have been
// made (or be read) by someone else, so it is refused, logged and left where it is; a stale object
// of our own from a crashed run is private and is made new by the lock protocol below.
[[noreturn]] void refuse(const std::string& object, const std::string& why) {
    const std::string text = "The shared object " + object + " is refused: " + why +
                             ". It was not made by this suite's account for it alone; remove it to let the suite "
                             "make its own.";
    EventLog(program_invocation_short_name).error(text);
    throw std::system_error(std::make_error_code(std::errc::permission_denied), text);
}

void refuseUnlessOurs(int fd, const std::string& object) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) throwErrno("fstat " + object);
    if (!S_ISREG(info.st_mode)) refuse(object, "it is not a plain shared memory object");
    if (info.st_uid != ::geteuid()) {
        refuse(object, "it belongs to the account " + std::to_string(info.st_uid) + ", not to this one (" +
                           std::to_string(::geteuid()) + ")");
    }
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        refuse(object, std::string("other accounts may open it (mode ") + mode + ")");
    }
}

// Opens the object of that name as it stands, following no link; -1 with errno ENOENT when there
// is none. Whatever is there and cannot be opened as ours is refused.
int openExisting(const std::string& object) {
    const int fd = ::shm_open(object.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0);
    if (fd >= 0) return fd;
    if (errno == ENOENT) return -1;
    if (errno == ELOOP) refuse(object, "it is a link");
    if (errno == EACCES || errno == EPERM) refuse(object, "this account may not open it");
    throwErrno("shm_open " + object);
}

// A caller closing the last handle and a caller opening the name can race; each retry means
// the other side has just finished, so a handful is plenty.
constexpr int kAttachAttempts = 100;

}  // namespace

std::string SharedMemory::objectName(Kind kind, std::string_view name) {
    if (name.empty() || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos) {
        throw std::invalid_argument("shared object name must be non-empty without '/': " +
                                    std::string(name));
    }
    std::string object = "/korvane-" + rootTag() + "-" + static_cast<char>(kind) + "-";
    object.append(name);
    if (object.size() - 1 > NAME_MAX) {
        throw std::invalid_argument("shared object name too long: " + std::string(name));
    }
    return object;
}

std::optional<SharedMemory> SharedMemory::attach(Kind kind, std::string_view name, std::size_t size,
                                                 bool create, const Initialise& initialise) {
    if (size == 0) throw std::invalid_argument("shared memory of 0 bytes: " + std::string(name));
    const std::string object = objectName(kind, name);
    for (int attempt = 0; attempt < kAttachAttempts; ++attempt) {
        // Made only where no object has the name, so the new one is ours and private; one that
        // is there already (another of our processes made it first, or anyone else did) is
        // opened and checked instead.
        UniqueFd fd;
        if (create) {
            const int made = ::shm_open(object.c_str(), O_RDWR | O_CLOEXEC | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
            if (made < 0 && errno != EEXIST) throwErrno("shm_open " + object);
            fd.reset(made);
        }
        if (!fd) {
            fd.reset(openExisting(object));
            if (!fd) {
                if (!create) return std::nullopt;
                continue;  // removed between the two opens: make it again
            }
            refuseUnlessOurs(fd.get(), object);
        }
        bool fresh = false;
        if (lockWhole(fd.get(), F_WRLCK, false)) {
            // No one else has it: it is new, or only crashed processes used it.
            if (!stillNamed(fd.get())) continue;
            if (!create) {
                ::shm_unlink(object.c_str());
                return std::nullopt;
            }
            if (::ftruncate(fd.get(), 0) != 0 ||
                ::ftruncate(fd.get(), static_cast<off_t>(size)) != 0) {
                throwErrno("ftruncate " + object);
            }
            fresh = true;
        } else {
            // Waits only while a creator initialises it or its last user removes it.
            lockWhole(fd.get(), F_RDLCK, true);
            if (!stillNamed(fd.get())) continue;
            struct stat info {};
            if (::fstat(fd.get(), &info) != 0) throwErrno("fstat " + object);
            if (static_cast<std::size_t>(info.st_size) < size) {
                throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                                        "shared memory " + std::string(name) + " has " +
                                            std::to_string(info.st_size) + " bytes, " +
                                            std::to_string(size) + " asked for");
            }
        }
        void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
        if (mapped == MAP_FAILED) throwErrno("mmap " + object);
        SharedMemory memory;
        memory.m_name = name;
        memory.m_objectName = object;
        memory.m_fd = fd.release();
        memory.m_data = static_cast<std::byte*>(mapped);
        memory.m_size = size;
        memory.m_createdNew = fresh;
        if (fresh) {
            if (initialise) initialise(memory.m_data);
            // Converting the write lock into a read lock is atomic, so no one sees the block
            // before it is initialised and no one can take it over in between.
            lockWhole(memory.m_fd, F_RDLCK, false);
        }
        return memory;
    }
    throw std::system_error(EAGAIN, std::generic_category(), "shm_open " + object + " kept racing");
}

SharedMemory SharedMemory::create(std::string_view name, std::size_t size) {
    return *attach(Kind::Mapping, name, size, true, nullptr);
}

std::optional<SharedMemory> SharedMemory::open(std::string_view name, std::size_t size) {
    return attach(Kind::Mapping, name, size, false, nullptr);
}

bool SharedMemory::remove(std::string_view name) {
    const std::string object = objectName(Kind::Mapping, name);
    if (::shm_unlink(object.c_str()) == 0) return true;
    if (errno == ENOENT) return false;
    throwErrno("shm_unlink " + object);
}

SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : m_name(std::move(other.m_name)),
      m_objectName(std::move(other.m_objectName)),
      m_fd(std::exchange(other.m_fd, -1)),
      m_data(std::exchange(other.m_data, nullptr)),
      m_size(std::exchange(other.m_size, 0)),
      m_createdNew(other.m_createdNew) {}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
    if (this != &other) {
        release();
        m_name = std::move(other.m_name);
        m_objectName = std::move(other.m_objectName);
        m_fd = std::exchange(other.m_fd, -1);
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_createdNew = other.m_createdNew;
    }
    return *this;
}

SharedMemory::~SharedMemory() { release(); }

void SharedMemory::release() noexcept {
    if (m_data != nullptr) ::munmap(m_data, m_size);
    m_data = nullptr;
    if (m_fd < 0) return;
    // The last user takes the name away; anyone opening it meanwhile finds the object
    // unnamed once this descriptor (and its lock) is gone, and starts again.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    struct stat info {};
    if (::fcntl(m_fd, F_OFD_SETLK, &lock) == 0 && ::fstat(m_fd, &info) == 0 && info.st_nlink > 0) {
        ::shm_unlink(m_objectName.c_str());
    }
    ::close(m_fd);
    m_fd = -1;
}

}  // namespace korvane::platform
