/*
 * Puts the test's own clock in place for this object's lifetime.
 */
#include "testkit/ManualTime.h"

namespace korvane::testkit {

ManualTime::ManualTime(std::uint64_t startMs) : m_clock(startMs) { platform::Clock::install(&m_clock); }

ManualTime::~ManualTime() { platform::Clock::install(nullptr); }

}  // namespace korvane::testkit
