/*
 * Passes each call to a std::recursive_mutex, so unlock() must come from the thread that holds the
 * lock.
 */
#include "platform/sync/RecursiveLock.h"

namespace korvane::platform {

void RecursiveLock::lock() { m_mutex.lock(); }

bool RecursiveLock::tryLock() { return m_mutex.try_lock(); }

void RecursiveLock::unlock() { m_mutex.unlock(); }

RecursiveLock::Guard::Guard(RecursiveLock& lock) : m_lock(lock) { m_lock.lock(); }

RecursiveLock::Guard::~Guard() { m_lock.unlock(); }

}  // namespace korvane::platform
