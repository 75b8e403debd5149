/*
 * Tests the condition about once a millisecond until it holds or time runs out.
 */
#include "testkit/Eventually.h"

#include <thread>

namespace korvane::testkit {

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (!condition()) {
        // One last look, after the deadline has passed.
        if (std::chrono::steady_clock::now() > deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace korvane::testkit
