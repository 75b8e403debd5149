#include "platform/system/Clock.h"

#include <atomic>
#include <thread>

namespace korvane::platform {

namespace {
RealClock g_realClock;
std::atomic<Clock*> g_clock{&g_realClock};
}  // namespace

Clock& Clock::instance() { return *g_clock.load(std::memory_order_acquire); }

void Clock::install(Clock* clock) {
    g_clock.store(clock != nullptr ? clock : &g_realClock, std::memory_order_release);
}

bool Clock::waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Millis timeout,
                    const std::function<bool()>& pred) {
    const auto count = timeout.count() < 0 ? 0 : static_cast<std::uint64_t>(timeout.count());
    return waitUntil(cv, lock, uptimeMs() + count, pred);
}

std::uint32_t tickCount() { return Clock::instance().tickCount(); }
std::uint64_t uptimeMs() { return Clock::instance().uptimeMs(); }
void sleepMs(std::uint32_t ms) { Clock::instance().sleep(Clock::Millis(ms)); }

// --- RealClock ----------------------------------------------------------------------------

std::uint64_t RealClock::uptimeMs() const {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<Millis>(now).count());
}

void RealClock::sleep(Millis duration) { std::this_thread::sleep_for(duration); }

bool RealClock::waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                          std::uint64_t deadlineMs, const std::function<bool()>& pred) {
    const auto deadline = std::chrono::steady_clock::time_point(Millis(deadlineMs));
    return cv.wait_until(lock, deadline, pred);
}

// --- ManualClock --------------------------------------------------------------------------

ManualClock::ManualClock(std::uint64_t startMs) : m_now(startMs) {}

std::uint64_t ManualClock::uptimeMs() const {
    std::lock_guard guard(m_mutex);
    return m_now;
}

void ManualClock::sleep(Millis duration) {
    advance(duration);
    std::this_thread::yield();
}

void ManualClock::advance(Millis duration) {
    std::lock_guard guard(m_mutex);
    m_now += static_cast<std::uint64_t>(duration.count() < 0 ? 0 : duration.count());
}

void ManualClock::set(std::uint64_t nowMs) {
    std::lock_guard guard(m_mutex);
    m_now = nowMs;
}

bool ManualClock::waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                            std::uint64_t deadlineMs, const std::function<bool()>& pred) {
    // The caller's cv is signalled by whoever changes its condition, but nothing signals it
    // when a test moves the time, so the wait is sliced short in real time and the deadline is
    // read from this clock after each slice. The slice only bounds how late a step is noticed.
    constexpr auto slice = std::chrono::milliseconds(2);
    while (!pred()) {
        if (uptimeMs() >= deadlineMs) return pred();
        cv.wait_for(lock, slice);
    }
    return true;
}

}  // namespace korvane::platform
