#pragma once
// The lock that guards shared lists, links and queues. It is re-entrant: a thread that holds it
// may take it again (a device operation that holds its lock calls others that take the same
// lock), and it is free again once every lock() has had its unlock().

#include <mutex>

namespace korvane::platform {

class RecursiveLock {
public:
    RecursiveLock() = default;
    RecursiveLock(const RecursiveLock&) = delete;
    RecursiveLock& operator=(const RecursiveLock&) = delete;

    void lock();
    bool tryLock();
    void unlock();

    // Holds the lock for exactly its own scope.
    class Guard {
    public:
        explicit Guard(RecursiveLock& lock);
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        RecursiveLock& m_lock;
    };

private:
    std::recursive_mutex m_mutex;
};

}  // namespace korvane::platform
