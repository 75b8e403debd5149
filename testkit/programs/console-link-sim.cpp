// The console link server for the links given on the command line (default link 0): data port
// 1000 + 2n and service port 1001 + 2n of the suite (moved by KORVANE_PORT_OFFSET), on the
// loopback address. Runs until SIGTERM, SIGINT or SIGHUP. With --suite it first points the suite's
// console link settings at the simulator (SimulatedConsoleLinks.h) and serves the file-server link.
//
//   console-link-sim [--suite | link...]

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/process/CommandLine.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/consolelink/ConsoleLinkSimulator.h"
#include "testkit/consolelink/SimulatedConsoleLinks.h"
#include "testkit/fixtures/StopSignals.h"

namespace {

constexpr const char* kUsage =
    "usage: korvane-console-link-sim [--suite | link...]\n"
    "The console link server for each link given (0 to 255; default 0) on the loopback address: data port\n"
    "1000 + 2n and service port 1001 + 2n, moved by KORVANE_PORT_OFFSET. Runs until SIGTERM, SIGINT or SIGHUP.\n"
    "  --suite  first sets the suite's file-server and automation links to TCP where they name a link card,\n"
    "           then serves the file-server link (as ./run does on the simulated console)\n";

}  // namespace

int main(int argc, char** argv) {
    using korvane::testkit::ConsoleLinkSimulator;
    using korvane::testkit::StopSignals;
    const korvane::platform::CommandLine line(argc, argv, kUsage);
    if (line.helpAsked()) return line.help();
    // Before anything else, so that every thread, the settings' own too, inherits the blocked
    // signals and none of them ends the program where it stands.
    StopSignals stopSignals;

    std::vector<int> links;
    const std::vector<std::string>& arguments = line.arguments();
    if (arguments.size() == 1 && arguments.front() == "--suite") {
        try {
            links = korvane::testkit::UseSimulatedConsoleLinks();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            return 1;
        }
    } else {
        for (const std::string& argument : arguments) {
            char* end = nullptr;
            const long link = std::strtol(argument.c_str(), &end, 10);
            if (argument.empty() || *end != '\0' || link < 0 || link > 255) return line.refuseArgument(argument);
            links.push_back(static_cast<int>(link));
        }
    }
    if (links.empty()) links.push_back(0);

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

    const int signal = stopSignals.wait();
    // The log says how the program ended: a line for the signal, one when every link has stopped.
    std::printf("console link simulator: signal %d, stopping\n", signal);
    std::fflush(stdout);
    try {
        simulators.clear();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "console link simulator: stopping failed: %s\n", error.what());
        return 1;
    }
    std::printf("console link simulator: stopped\n");
    std::fflush(stdout);
    return 0;
}
