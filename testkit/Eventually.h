#pragma once
// Polling for a condition that another thread or process brings about, with a deadline.

#include <chrono>
#include <functional>

namespace korvane::testkit {

// Generous: the machine is shared with other test programs.
inline constexpr std::chrono::milliseconds kEventuallyWithin{std::chrono::seconds(30)};

// Polls condition in real time, whatever clock the suite runs on, until it holds; false when
// it still does not at the deadline.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds within = kEventuallyWithin);

}  // namespace korvane::testkit
