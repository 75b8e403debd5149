/*
 * Reads the loopback switch from the environment and turns a forbidden destination into an
 * exception.
 */
#include "platform/net/LoopbackGuard.h"

#include <cstdlib>
#include <string>

namespace korvane::platform {

bool LoopbackGuard::active() {
    const char* value = std::getenv(kVariable);
    // Only exactly "1" switches it on; "true" or "01" leaves it off.
    return value != nullptr && std::string_view(value) == "1";
}

void LoopbackGuard::check(const SocketAddress& address, std::string_view action) {
    // Loopback traffic passes without a look at the environment.
    if (isLoopback(address) || !active()) return;
    throw LoopbackOnlyError(std::string(action) + " " + address.toString() + " refused: " + kVariable +
                            " is set, so this suite sends only to 127.0.0.1");
}

}  // namespace korvane::platform
