#pragma once
// The engine lock: the "MainAss" thread holds it around each pass of its loop, every other
// thread around each of its calls into the engine. Such a call may leave work for the loop (a
// mark for the panel refresh, a request a pass acts on) while the loop sleeps until its next
// deadline, so the last release of a call from another thread wakes the loop's idle wait, and
// the loop serves the call's work at once. The loop's own releases wake nothing.

#include <memory>
#include <mutex>
#include <thread>

#include "platform/sync/WakeSignal.h"

namespace korvane {

class CEngineLock {
public:
    void lock();
    bool try_lock();
    void unlock();

    // From now on a release by any thread but loop signals wake; nullptr stops it.
    void WakeOnRelease(std::shared_ptr<platform::WakeSignal> wake, std::thread::id loop);

private:
    std::recursive_mutex m_Mutex;
    // Guarded by m_Mutex: the holder's depth, and whom its last release wakes.
    int m_nDepth = 0;
    std::shared_ptr<platform::WakeSignal> m_pWake;
    std::thread::id m_Loop;
};

}  // namespace korvane
