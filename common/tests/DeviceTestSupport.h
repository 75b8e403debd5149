#pragma once
// Helpers for the device tests: the code an operation threw, and running an
// operation that waits while a manual clock moves on.

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/GenericCommunicationsDeviceError.h"
#include "platform/Clock.h"

namespace korvane::testsupport {

// The code the operation threw, or nullopt when it returned.
template <typename Operation>
std::optional<int> thrownCode(Operation&& operation) {
    try {
        operation();
    } catch (const CGenericCommunicationsDeviceError& error) {
        return error.GetErrorCode();
    }
    return std::nullopt;
}

// A manual clock for the test's lifetime.
class ManualTime {
public:
    ManualTime() { platform::Clock::install(&m_clock); }
    ~ManualTime() { platform::Clock::install(nullptr); }
    ManualTime(const ManualTime&) = delete;
    ManualTime& operator=(const ManualTime&) = delete;

    std::uint64_t now() const { return m_clock.uptimeMs(); }

    // Runs the operation on a thread of its own and moves the clock on in steps until it has
    // returned; fails the test when it has not within an hour of manual time.
    template <typename Operation>
    auto whileTimePasses(Operation&& operation, std::chrono::milliseconds step = std::chrono::milliseconds(250)) {
        auto result = std::async(std::launch::async, std::forward<Operation>(operation));
        const std::uint64_t limit = m_clock.uptimeMs() + 3600 * 1000;
        // Each step waits a few real milliseconds first, so that a waiter slowed by a loaded
        // machine still sees time pass in steps rather than in a rush.
        while (result.wait_for(std::chrono::milliseconds(3)) != std::future_status::ready) {
            if (m_clock.uptimeMs() > limit) {
                ADD_FAILURE() << "the operation did not end";
                break;
            }
            m_clock.advance(step);
        }
        return result.get();
    }

private:
    platform::ManualClock m_clock;
};

inline std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace korvane::testsupport
