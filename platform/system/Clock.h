#pragma once
// The one source of time for every wait in the suite. Programs run on the real clock; tests
// install a ManualClock so that waits of seconds or minutes pass at once and deterministically.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace korvane::platform {

class Clock {
public:
    using Millis = std::chrono::milliseconds;

    virtual ~Clock() = default;

    // Milliseconds since an arbitrary start, wrapping at 2^32 like the system tick count.
    std::uint32_t tickCount() const { return static_cast<std::uint32_t>(uptimeMs()); }
    // Milliseconds since an arbitrary start; does not wrap.
    virtual std::uint64_t uptimeMs() const = 0;
    virtual void sleep(Millis duration) = 0;

    // Waits on cv (whose lock is held) until pred() holds or the clock reaches deadlineMs
    // (in uptimeMs terms). Returns pred(). Every timed wait in the suite goes through here.
    virtual bool waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                           std::uint64_t deadlineMs, const std::function<bool()>& pred) = 0;
    bool waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Millis timeout,
                 const std::function<bool()>& pred);

    // The clock of this process. Tests replace it with install(); nullptr restores the real one.
    static Clock& instance();
    static void install(Clock* clock);
};

// Shorthands over Clock::instance().
std::uint32_t tickCount();
std::uint64_t uptimeMs();
void sleepMs(std::uint32_t ms);

class RealClock final : public Clock {
public:
    std::uint64_t uptimeMs() const override;
    void sleep(Millis duration) override;
    bool waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                   std::uint64_t deadlineMs, const std::function<bool()>& pred) override;
};

// Time moves only when a test calls advance(), or when a thread sleeps (a sleep of n ms moves
// the clock by n ms, so polling loops finish at once). Timed waits wake when time passes
// their deadline.
class ManualClock final : public Clock {
public:
    explicit ManualClock(std::uint64_t startMs = 0);

    std::uint64_t uptimeMs() const override;
    void sleep(Millis duration) override;
    bool waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                   std::uint64_t deadlineMs, const std::function<bool()>& pred) override;

    void advance(Millis duration);
    void set(std::uint64_t nowMs);

private:
    mutable std::mutex m_mutex;
    std::uint64_t m_now;
};

}  // namespace korvane::platform
