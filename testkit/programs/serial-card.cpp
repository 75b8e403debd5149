// A simulated multi-port serial card in the current suite root: serves one simulated line at
// dev/COMn per port of a wiring file and carries data and modem lines along its cables until
// SIGTERM, SIGINT or SIGHUP.
//
//   korvane-serial-card <wiring file>

#include <cstdio>

#include "platform/process/CommandLine.h"
#include "testkit/fixtures/StopSignals.h"
#include "testkit/serialcard/SerialCard.h"

int main(int argc, char** argv) {
    using namespace korvane::testkit;
    const korvane::platform::CommandLine commandLine(
        argc, argv,
        "usage: korvane-serial-card <wiring file>\n"
        "  a simulated serial card on the suite root's dev/COMn lines, cabled as the wiring file says:\n"
        "  pair A B, cts T from S, loop P, open P, ltc P, midi P, cut A B, corrupt P N,\n"
        "  ltc-fault bad-sum|silence; serves until SIGTERM, SIGINT or SIGHUP\n");
    if (commandLine.helpAsked()) return commandLine.help();
    const auto& arguments = commandLine.arguments();
    for (const std::string& argument : arguments) {
        if (argument.starts_with("-")) return commandLine.refuseArgument(argument);
    }
    if (arguments.size() != 1) {
        return commandLine.refuseArgument(arguments.empty() ? std::string("(no wiring file)") : arguments[1]);
    }
    std::string error;
    auto wiring = SerialCardWiring::Load(arguments[0], error);
    if (!wiring) {
        std::fprintf(stderr, "korvane-serial-card: %s\n", error.c_str());
        return 1;
    }
    StopSignals stopSignals;
    SerialCard card(std::move(*wiring));
    for (const auto& [com, port] : card.Wiring().ports) std::printf("serving COM%d\n", com);
    std::fflush(stdout);
    stopSignals.wait();
    return 0;
}
