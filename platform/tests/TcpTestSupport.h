#pragma once
// Helpers of the socket tests: a call run on a thread of its own that the test can see
// blocked in the kernel, and a manual clock that keeps moving while a timed call runs.

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "platform/Clock.h"

namespace korvane::platform::testing {

using namespace std::chrono_literals;

// Fails the test program outright: a call that never returns would otherwise hang it.
[[noreturn]] inline void giveUp(const char* what) {
    std::fprintf(stderr, "socket test gave up: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

// Runs one call on a thread of its own.
template <typename T>
class CallOnThread {
public:
    explicit CallOnThread(std::function<T()> call) {
        std::packaged_task<T()> task(std::move(call));
        m_future = task.get_future();
        m_thread = std::thread([this, task = std::move(task)]() mutable {
            m_tid.store(static_cast<pid_t>(::syscall(SYS_gettid)));
            task();
        });
    }
    ~CallOnThread() {
        if (m_thread.joinable()) m_thread.join();
    }
    CallOnThread(const CallOnThread&) = delete;
    CallOnThread& operator=(const CallOnThread&) = delete;

    // Waits until the thread sleeps in poll, so that what the test does next meets a call
    // that is blocked, not one that has yet to start.
    void waitUntilBlocked() {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (m_future.wait_for(0s) == std::future_status::ready) giveUp("the call ended before it blocked");
            const pid_t tid = m_tid.load();
            if (tid != 0) {
                std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
                long number = -1;
                if (file >> number && (number == SYS_ppoll
#ifdef SYS_poll
                                       || number == SYS_poll
#endif
                                       )) {
                    return;
                }
            }
            std::this_thread::yield();
        }
        giveUp("the call never blocked");
    }

    bool endsWithin(std::chrono::milliseconds time) const {
        return m_future.wait_for(time) == std::future_status::ready;
    }

    // The call's result; gives up when the call has not ended within the time given.
    T result(std::chrono::milliseconds within = 20s) {
        if (m_future.wait_for(within) != std::future_status::ready) giveUp("the call did not end");
        m_thread.join();
        return m_future.get();
    }

private:
    std::future<T> m_future;
    std::atomic<pid_t> m_tid{0};
    std::thread m_thread;
};

// Installs a manual clock for the life of the object.
class ManualTime {
public:
    ManualTime() { Clock::install(&m_clock); }
    ~ManualTime() { Clock::install(nullptr); }
    ManualTime(const ManualTime&) = delete;
    ManualTime& operator=(const ManualTime&) = delete;

    ManualClock& clock() { return m_clock; }

    // Runs call on a thread while the clock moves on in steps until it returns, so a timed
    // wait of any length ends at once. elapsedMs receives the clock time the call took.
    template <typename T>
    T runWhileTimeMoves(std::function<T()> call, std::uint64_t& elapsedMs,
                        std::chrono::milliseconds step = 1000ms) {
        const std::uint64_t start = m_clock.uptimeMs();
        CallOnThread<T> running([&] {
            T result = call();
            elapsedMs = m_clock.uptimeMs() - start;
            return result;
        });
        running.waitUntilBlocked();
        const auto realDeadline = std::chrono::steady_clock::now() + 20s;
        while (!running.endsWithin(1ms)) {
            if (std::chrono::steady_clock::now() > realDeadline) giveUp("the timed call did not end");
            m_clock.advance(step);
        }
        return running.result();
    }

private:
    ManualClock m_clock;
};

}  // namespace korvane::platform::testing
