#pragma once
// A manual clock installed for one test, and a way to run a call that waits on that clock
// while the time moves on, so that a time-out of seconds or minutes ends within milliseconds
// of real time and the test can see how much clock time the call took.
//
// Make it before anything whose threads wait on the clock (servers, simulators, links with
// service threads), so that it is gone only after they are.

#include <chrono>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "platform/Clock.h"
#include "testkit/CallOnThread.h"

namespace korvane::testkit {

class ManualTime {
    struct CallsOwnResult {};

public:
    // How far the clock moves in one step unless the test says otherwise.
    static constexpr std::chrono::milliseconds kStep{100};
    // Real time between two steps: a waiter slowed by a loaded machine still sees the time
    // pass in steps rather than in one rush.
    static constexpr std::chrono::milliseconds kStepSpacing{3};
    // How long a call may take in real time before the test program gives up on it.
    static constexpr std::chrono::seconds kRealLimit{60};

    explicit ManualTime(std::uint64_t startMs = 0);
    ~ManualTime();
    ManualTime(const ManualTime&) = delete;
    ManualTime& operator=(const ManualTime&) = delete;

    platform::ManualClock& clock() { return m_clock; }
    std::uint64_t now() const { return m_clock.uptimeMs(); }

    // Runs call on a thread of its own and moves the clock on by step every few real
    // milliseconds until the call returns; returns what the call returned (or throws what it
    // threw). elapsedMs gets the clock time from just before the call to just after it. The
    // test program is aborted when the call has not returned after kRealLimit: a call that
    // never returns is a fault this reports. The result type is the call's unless the caller
    // names one that the call's result converts to.
    template <typename Named = CallsOwnResult, typename Call>
    auto runWhileTimeMoves(Call&& call, std::uint64_t& elapsedMs, std::chrono::milliseconds step = kStep) {
        using Result =
            std::conditional_t<std::is_same_v<Named, CallsOwnResult>, std::invoke_result_t<Call&>, Named>;
        CallOnThread<Result> running([this, &call, &elapsedMs]() -> Result {
            const Stopwatch stopwatch(m_clock, elapsedMs);
            return call();
        });
        const auto limit = std::chrono::steady_clock::now() + kRealLimit;
        while (!running.endsWithin(kStepSpacing)) {
            if (std::chrono::steady_clock::now() > limit) giveUp("a timed call did not return in real time");
            m_clock.advance(step);
        }
        return running.result();
    }

    template <typename Named = CallsOwnResult, typename Call>
    auto runWhileTimeMoves(Call&& call, std::chrono::milliseconds step = kStep) {
        std::uint64_t elapsedMs = 0;
        return runWhileTimeMoves<Named>(std::forward<Call>(call), elapsedMs, step);
    }

private:
    // Notes the clock time from its making to its end, however the call in between ends.
    class Stopwatch {
    public:
        Stopwatch(const platform::ManualClock& clock, std::uint64_t& elapsedMs)
            : m_clock(clock), m_start(clock.uptimeMs()), m_elapsedMs(elapsedMs) {}
        ~Stopwatch() { m_elapsedMs = m_clock.uptimeMs() - m_start; }
        Stopwatch(const Stopwatch&) = delete;
        Stopwatch& operator=(const Stopwatch&) = delete;

    private:
        const platform::ManualClock& m_clock;
        std::uint64_t m_start;
        std::uint64_t& m_elapsedMs;
    };

    platform::ManualClock m_clock;
};

}  // namespace korvane::testkit
