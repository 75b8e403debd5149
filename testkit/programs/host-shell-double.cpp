// The embedded console host's shell monitor on TCP 5508, for ./run and tests between programs:
// prints one line per command it takes and answers as told, until SIGTERM/SIGINT/SIGHUP.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <string>

#include "platform/process/CommandLine.h"
#include "testkit/fixtures/StopSignals.h"
#include "testkit/host/HostShellMonitorDouble.h"

namespace {

// Turns --answer into the reply the monitor gives, then lets two threads share that monitor. The
// printer thread sleeps until there are more commands than it has shown and writes out the new
// ones, while the main thread waits for a stop signal and then ends the process without joining
// the printer.
constexpr const char* kUsage =
    "usage: korvane-host-shell-double [--answer done|failed|late|short|never]\n"
    "The embedded console host's shell monitor on TCP 5508 (plus the suite's port offset): prints one\n"
    "line per start or stop command and answers it (default: done) until SIGTERM, SIGINT or SIGHUP.\n";

}  // namespace

int main(int argc, char** argv) {
    using korvane::testkit::HostShellMonitorDouble;
    const korvane::platform::CommandLine line(argc, argv, kUsage);
    if (line.helpAsked()) return line.help();
    HostShellMonitorDouble::Answer answer = HostShellMonitorDouble::Answer::Done;
    const auto& arguments = line.arguments();
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // An --answer with no word after it is refused here, so the read of the next argument
        // stays in range. When the option is repeated, the last one counts.
        if (arguments[i] != "--answer" || i + 1 >= arguments.size()) return line.refuseArgument(arguments[i]);
        const std::string& word = arguments[++i];
        if (word == "done") answer = HostShellMonitorDouble::Answer::Done;
        else if (word == "failed") answer = HostShellMonitorDouble::Answer::Failed;
        else if (word == "late") answer = HostShellMonitorDouble::Answer::Late;
        else if (word == "short") answer = HostShellMonitorDouble::Answer::Short;
        else if (word == "never") answer = HostShellMonitorDouble::Answer::Never;
        else return line.refuseArgument(word);
    }
    korvane::testkit::StopSignals signals;
    HostShellMonitorDouble monitor(answer);
    std::printf("listening\n");
    std::fflush(stdout);
    std::thread printer([&] {
        std::size_t shown = 0;
        while (monitor.waitForCommands(shown + 1, std::chrono::hours(24))) {
            const auto received = monitor.received();
            // Several commands can arrive before one wake-up. With 2 shown and 5 received, this
            // prints indexes 2 to 4, and the next wait asks for a sixth.
            for (; shown < received.size(); ++shown) {
                const auto& command = received[shown].command;
                if (command) std::printf("%s %s\n", command->action == 1 ? "start" : "stop", command->PathText().c_str());
                else std::printf("short frame of %zu bytes\n", received[shown].frame.size());
            }
            std::fflush(stdout);
        }
    });
    signals.wait();
    // The printer may be inside its 24-hour wait, so a join could hang, and destroying a joinable
    // std::thread calls std::terminate. _Exit skips destructors and does not flush stdio, which is
    // why each batch is flushed as it is printed.
    std::_Exit(0);
}
