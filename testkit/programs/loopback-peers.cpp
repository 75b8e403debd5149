// korvane-loopback-peers: points the settings that name another computer at 127.0.0.1 in the
// suite of KORVANE_ROOT, where they are not set (./run, before it starts the suite on the
// console simulator).
#include <exception>
#include <iostream>

#include "platform/process/CommandLine.h"
#include "testkit/fixtures/LoopbackPeers.h"

int main(int argc, char** argv) {
    const korvane::platform::CommandLine line(
        argc, argv,
        "usage: korvane-loopback-peers\n"
        "Points the settings that name another computer at 127.0.0.1 where they are not set.\n");
    if (line.helpAsked()) return line.help();
    if (!line.arguments().empty()) return line.refuseArgument(line.arguments()[0]);
    try {
        korvane::testkit::SetPeerAddressesToLoopback();
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "korvane-loopback-peers: " << error.what() << '\n';
        return 1;
    }
}
