// console-sim <desk file>: serves the desk's panels on the 15 panel links of the current suite
// root, each on the COM port the engine opens for it, until it is told to stop (SIGTERM,
// SIGINT or SIGHUP), then takes its ports away. Prints one line per link it serves.
//
// Standard input takes the operator's hands, one command a line (testkit/console/ConsoleSimCommand.h),
// each answered "ok", the show line or "error: <why>".

#include <cstdio>
#include <iostream>

#include <poll.h>
#include <unistd.h>
#include <thread>
#include <vector>
#include <string>

#include "platform/process/CommandLine.h"
#include "testkit/console/ConsoleSimCommand.h"
#include "testkit/console/ConsoleSimulator.h"
#include "testkit/console/DeskDescription.h"
#include "testkit/console/LinkPorts.h"
#include "testkit/fixtures/StopSignals.h"

using namespace korvane::testkit;

namespace {

constexpr const char* kUsage =
    "usage: console-sim <desk file>\n"
    "Serves the desk's panels on the 15 panel links of the suite root ($KORVANE_ROOT), each on the COM\n"
    "port the engine opens for it, until SIGTERM, SIGINT or SIGHUP. Prints one line per link.\n";

std::string trimmed(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return std::string(text);
}

std::string describeLink(const DeskLink& desk, int com) {
    std::string line = "link " + std::to_string(desk.number) + " (" + trimmed(LinkPorts::name(desk.number)) +
                       ") on COM" + std::to_string(com) + " at " + std::to_string(desk.baud) + " baud: ";
    if (desk.panels.empty()) return line + "no panels";
    line += std::to_string(desk.panels.size()) + (desk.panels.size() == 1 ? " panel:" : " panels:");
    for (std::size_t i = 0; i < desk.panels.size(); ++i) {
        line += (i == 0 ? " " : ", ") + desk.panels[i].address.toString();
    }
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    const korvane::platform::CommandLine line(argc, argv, kUsage);
    if (line.helpAsked()) return line.help();
    if (line.arguments().empty()) return line.refuse("no desk file given");
    if (line.arguments()[0].starts_with('-')) return line.refuseArgument(line.arguments()[0]);
    if (line.arguments().size() > 1) return line.refuseArgument(line.arguments()[1]);
    // Before any thread starts, so that every thread inherits the blocked signals.
    StopSignals stopSignals;

    DeskDescription desk;
    try {
        desk = DeskDescription::load(argv[1]);
    } catch (const DeskFileError& e) {
        std::cerr << "console-sim: " << e.what() << "\n";
        return 2;
    }
    try {
        const LinkPorts ports = LinkPorts::fromRegistry();
        ConsoleSimulator simulator(desk, ports);
        for (int n = 0; n < LinkPorts::kLinkCount; ++n) {
            std::cout << describeLink(desk.link(n), simulator.link(n).comNumber()) << "\n";
        }
        std::cout.flush();
        // The command reader ends with the input or the signal, whichever comes first.
        std::jthread reader([&simulator](std::stop_token stop) {
            std::string pending;
            while (!stop.stop_requested()) {
                pollfd input{0, POLLIN, 0};
                if (::poll(&input, 1, 100) <= 0) continue;
                char chunk[512];
                const ssize_t got = ::read(0, chunk, sizeof chunk);
                if (got <= 0) return;
                pending.append(chunk, static_cast<std::size_t>(got));
                for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                    const std::string line = pending.substr(0, end);
                    pending.erase(0, end + 1);
                    const std::string answer = AnswerCommand(simulator, line);
                    if (!answer.empty()) std::cout << answer << std::endl;
                }
            }
        });
        stopSignals.wait();
    } catch (const std::exception& e) {
        std::cerr << "console-sim: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
