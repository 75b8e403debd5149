#pragma once
// The next packet a socket link has received, waited for with a deadline.

#include <chrono>
#include <cstdint>
#include <vector>

#include "common/SocketComms.h"

namespace korvane::testkit {

// The payload of the link's next packet; empty when none came within the time given.
std::vector<std::uint8_t> nextPacket(CSocketComms& link,
                                     std::chrono::milliseconds within = std::chrono::seconds(20));

}  // namespace korvane::testkit
