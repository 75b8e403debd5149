#include "deskengine/engine/EngineLock.h"

namespace korvane {

void CEngineLock::lock() {
    m_Mutex.lock();
    ++m_nDepth;
}

bool CEngineLock::try_lock() {
    if (!m_Mutex.try_lock()) return false;
    ++m_nDepth;
    return true;
}

void CEngineLock::unlock() {
    std::shared_ptr<platform::WakeSignal> wake;
    if (--m_nDepth == 0 && m_pWake && std::this_thread::get_id() != m_Loop) wake = m_pWake;
    m_Mutex.unlock();
    // After the release, so that the woken loop finds the lock free.
    if (wake) wake->signal();
}

void CEngineLock::WakeOnRelease(std::shared_ptr<platform::WakeSignal> wake, std::thread::id loop) {
    std::lock_guard guard(m_Mutex);
    m_pWake = std::move(wake);
    m_Loop = loop;
}

}  // namespace korvane
