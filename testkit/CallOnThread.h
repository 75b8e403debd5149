#pragma once
// A call run on a thread of its own, so that a test can see it blocked, do what should end it
// and then take its result.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <type_traits>

#include "testkit/GiveUp.h"

namespace korvane::testkit {

// The kernel's id of the calling thread.
pid_t currentThreadId();
// Whether the thread of this process with that id sleeps in poll (waiting on a descriptor) now.
bool isBlockedInPoll(pid_t threadId);

template <typename T>
class CallOnThread {
public:
    // Generous: the machine is shared with other test programs.
    static constexpr std::chrono::milliseconds kWithin{std::chrono::seconds(20)};

    explicit CallOnThread(std::function<T()> call) {
        std::packaged_task<T()> task(std::move(call));
        m_future = task.get_future();
        m_thread = std::thread([this, task = std::move(task)]() mutable {
            m_threadId.store(currentThreadId());
            task();
        });
    }
    ~CallOnThread() {
        if (m_thread.joinable()) m_thread.join();
    }
    CallOnThread(const CallOnThread&) = delete;
    CallOnThread& operator=(const CallOnThread&) = delete;

    // Waits until the thread sleeps in poll, so that what the test does next meets a call that
    // is blocked, not one that has yet to start. Gives up when the call ends first or never
    // blocks within the time given.
    void waitUntilBlocked(std::chrono::milliseconds within = kWithin) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < deadline) {
            if (m_future.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
                giveUp("the call ended before it blocked");
            }
            const pid_t threadId = m_threadId.load();
            if (threadId != 0 && isBlockedInPoll(threadId)) return;
            std::this_thread::yield();
        }
        giveUp("the call never blocked");
    }

    // Whether the call ends within the time given (real time).
    bool endsWithin(std::chrono::milliseconds time) const {
        return m_future.wait_for(time) == std::future_status::ready;
    }

    // The call's result, or what it threw; gives up when the call has not ended within the time
    // given.
    T result(std::chrono::milliseconds within = kWithin) {
        if (m_future.wait_for(within) != std::future_status::ready) giveUp("the call did not end");
        m_thread.join();
        return m_future.get();
    }

private:
    std::future<T> m_future;
    std::atomic<pid_t> m_threadId{0};
    std::thread m_thread;
};

template <typename Call>
CallOnThread(Call) -> CallOnThread<std::invoke_result_t<Call&>>;

}  // namespace korvane::testkit
