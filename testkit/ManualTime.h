#pragma once
// A manual clock installed for one test, and a way to run a call that waits on that clock
// while the time moves on, so that a time-out of seconds or minutes ends within milliseconds
// of real time and the test can see how much clock time the call took.
//
// Make it before anything whose threads wait on the clock (servers, simulators, links with
// service threads), so that it is gone only after they are.

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <thread>

#include "platform/Clock.h"

namespace korvane::testkit {

class ManualTime {
public:
    // How long a call may take in real time before the test program gives up on it.
    static constexpr std::chrono::seconds kRealLimit{60};

    ManualTime();
    ~ManualTime();
    ManualTime(const ManualTime&) = delete;
    ManualTime& operator=(const ManualTime&) = delete;

    platform::ManualClock& clock() { return m_clock; }
    std::uint64_t now() const { return m_clock.uptimeMs(); }

    // Runs call on a thread of its own and moves the clock on by step about every real
    // millisecond until the call returns. elapsedMs gets the clock time from just before the
    // call to just after it. The test program is aborted when the call has not returned after
    // kRealLimit: a call that never returns is a fault this reports.
    template <typename T>
    T runWhileTimeMoves(std::function<T()> call, std::uint64_t& elapsedMs,
                        std::chrono::milliseconds step = std::chrono::milliseconds(100)) {
        std::packaged_task<T()> task([this, &call, &elapsedMs] {
            const std::uint64_t start = m_clock.uptimeMs();
            T result = call();
            elapsedMs = m_clock.uptimeMs() - start;
            return result;
        });
        std::future<T> done = task.get_future();
        std::thread running(std::move(task));
        moveUntil(done, step);
        running.join();
        return done.get();
    }

private:
    template <typename T>
    void moveUntil(std::future<T>& done, std::chrono::milliseconds step) {
        const auto limit = std::chrono::steady_clock::now() + kRealLimit;
        while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
            if (std::chrono::steady_clock::now() > limit) giveUp();
            m_clock.advance(step);
        }
    }
    [[noreturn]] static void giveUp();

    platform::ManualClock m_clock;
};

}  // namespace korvane::testkit
