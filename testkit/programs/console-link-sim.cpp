// The console link server for the links given on the command line (default link 0): data port
// 1000 + 2n and service port 1001 + 2n of the suite (moved by KORVANE_PORT_OFFSET), on the
// loopback address. Runs until SIGTERM, SIGINT or SIGHUP.
//
//   console-link-sim [link...]

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/SuiteRoot.h"
#include "testkit/consolelink/ConsoleLinkSimulator.h"
#include "testkit/fixtures/StopSignals.h"

int main(int argc, char** argv) {
    using korvane::testkit::ConsoleLinkSimulator;
    using korvane::testkit::StopSignals;
    std::vector<int> links;
    for (int i = 1; i < argc; ++i) {
        char* end = nullptr;
        const long link = std::strtol(argv[i], &end, 10);
        if (*end != '\0' || end == argv[i] || link < 0 || link > 255) {
            std::fprintf(stderr, "usage: %s [link...]   (links 0 to 255)\n", argv[0]);
            return 2;
        }
        links.push_back(static_cast<int>(link));
    }
    if (links.empty()) links.push_back(0);

    // Before any thread starts, so that every thread inherits the blocked signals.
    StopSignals stopSignals;

    std::vector<std::unique_ptr<ConsoleLinkSimulator>> simulators;
    try {
        for (const int link : links) {
            simulators.push_back(std::make_unique<ConsoleLinkSimulator>(link));
            std::printf("console link %d: data port %u, service port %u\n", link,
                        korvane::platform::SuiteRoot::port(ConsoleLinkSimulator::dataPortFor(link)),
                        korvane::platform::SuiteRoot::port(ConsoleLinkSimulator::servicePortFor(link)));
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::fflush(stdout);

    stopSignals.wait();
    return 0;
}
