#pragma once
// The switch that keeps a suite's traffic on this computer. While the environment holds
// KORVANE_LOOPBACK_ONLY=1 (every suite a test makes sets it, and the programs the test starts
// inherit it), the suite's sockets connect and send only to loopback addresses (127.0.0.0/8):
// a connect to any other address, or a multicast socket on any other interface, is refused
// with LoopbackOnlyError before anything reaches the network. Without the switch, nothing
// is checked.

#include <stdexcept>
#include <string_view>

#include "platform/net/SocketAddress.h"

namespace korvane::platform {

class LoopbackOnlyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class LoopbackGuard {
public:
    static constexpr const char* kVariable = "KORVANE_LOOPBACK_ONLY";

    // Whether the switch is on (read from the environment at each call).
    static bool active();
    static bool isLoopback(const SocketAddress& address) { return (address.address() >> 24) == 127; }
    // Throws LoopbackOnlyError, naming what was refused ("connect to 10.0.0.1:5507"), when
    // the switch is on and address is not a loopback address.
    static void check(const SocketAddress& address, std::string_view action);
};

}  // namespace korvane::platform
