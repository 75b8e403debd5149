#pragma once
// A pause that a stop request cuts short. The engine's start-up waits for other programs and
// for its own window; each of those waits ends soon after the program is asked to end, so
// shutting down never waits out a pause. The pause is made of short sleeps on the suite's clock,
// so a test's manual clock moves through it as through any sleep.

#include <cstdint>
#include <stop_token>

namespace korvane {

class StopWait {
public:
    // How late a stop request may be noticed.
    static constexpr std::uint32_t kSliceMs = 10;

    explicit StopWait(std::stop_token token) : m_Token(std::move(token)) {}

    bool StopRequested() const { return m_Token.stop_requested(); }
    // Waits the time; false when a stop was requested before or during the wait.
    bool SleepFor(std::uint32_t milliseconds) const;

private:
    std::stop_token m_Token;
};

}  // namespace korvane
