#pragma once
// A mutex shared by name between the programs of one suite: the lock file
// <run directory>/<name>.lock (see SuiteRoot::runDirectory), locked with open-file-description
// locks. The kernel drops the locks of a process that ends in any way, so a crashed holder
// never keeps a name taken. Lock files stay; only the lock on them matters.
//
// A name is held exclusively (lock, tryLock) or shared (tryLockShared): shared holders keep the
// name alive side by side, the way several open handles keep a named mutex in existence, and
// isHeld() asks whether anyone holds the name at all. Each NamedLock is a holder of its own,
// also against another NamedLock of the same name in the same process.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/sync/WaitDeadline.h"

namespace korvane::platform {

class NamedLock {
public:
    // Holds nothing yet. Throws std::invalid_argument for an empty name or one holding '/',
    // std::system_error when the lock file cannot be opened.
    explicit NamedLock(std::string_view name);
    ~NamedLock();
    NamedLock(NamedLock&& other) noexcept;
    NamedLock& operator=(NamedLock&& other) noexcept;
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    // Takes the name exclusively; false when no other holder let go within the time-out
    // (kForever waits without limit). True at once when this object holds it exclusively;
    // a shared hold of this object is turned into an exclusive one.
    bool lock(std::chrono::milliseconds timeout);
    bool tryLock();
    // Holds the name beside other shared holders; false while someone holds it exclusively.
    bool tryLockShared();
    // Lets go of whatever this object holds.
    void unlock();
    bool holds() const { return m_holding; }

    const std::string& name() const { return m_name; }
    const std::filesystem::path& file() const { return m_file; }

    // Whether any process (this one included) holds the name, exclusively or shared. Takes
    // nothing, so it never makes another caller's tryLock fail.
    static bool isHeld(std::string_view name);

private:
    static std::filesystem::path fileFor(std::string_view name);
    bool tryTake(short type);

    std::string m_name;
    std::filesystem::path m_file;
    int m_fd = -1;
    bool m_holding = false;
};

}  // namespace korvane::platform
