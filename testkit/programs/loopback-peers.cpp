// korvane-loopback-peers: points the settings that name another computer at 127.0.0.1 in the
// suite of KORVANE_ROOT, where they are not set (./run, before it starts the suite on the
// console simulator).
#include <exception>
#include <iostream>

#include "testkit/fixtures/LoopbackPeers.h"

int main() {
    try {
        korvane::testkit::SetPeerAddressesToLoopback();
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "korvane-loopback-peers: " << error.what() << '\n';
        return 1;
    }
}
