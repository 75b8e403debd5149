#include "testkit/ManualTime.h"

#include <cstdio>
#include <cstdlib>

namespace korvane::testkit {

ManualTime::ManualTime() { platform::Clock::install(&m_clock); }

ManualTime::~ManualTime() { platform::Clock::install(nullptr); }

void ManualTime::giveUp() {
    std::fprintf(stderr, "a timed call did not return within %lld s of real time\n",
                 static_cast<long long>(kRealLimit.count()));
    std::fflush(stderr);
    std::abort();
}

}  // namespace korvane::testkit
