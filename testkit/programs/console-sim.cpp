// console-sim <desk file>: serves the desk's panels on the 15 panel links of the current suite
// root, each on the COM port the engine opens for it, until it is told to stop (SIGTERM,
// SIGINT or SIGHUP), then takes its ports away. Prints one line per link it serves.
//
// Standard input takes the operator's hands, one command a line, each answered "ok" or
// "error: <why>" (panel = ID and type, as numbers):
//   press <id> <type> <strip> <button>     release <id> <type> <strip> <button>
//   fader <id> <type> <fader> <position>   touch <id> <strip> on|off
//   init <id> <type> <strip> <fader position> <switch bits>
//   calibrate <id> <type> <result> <value>...
//   show <id> <type>   (one line: lamps, display, faders, button lamps, DAW mode, generic commands)

#include <cstdio>
#include <iostream>

#include <poll.h>
#include <unistd.h>
#include <sstream>
#include <thread>
#include <vector>
#include <string>

#include "platform/process/CommandLine.h"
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

int number(const std::string& word) {
    std::size_t used = 0;
    const long value = std::stol(word, &used, 0);
    if (used != word.size()) throw std::invalid_argument("not a number: " + word);
    return static_cast<int>(value);
}

PanelAddress panelOf(const std::string& id, const std::string& type) {
    return PanelAddress{static_cast<std::uint8_t>(number(id)), static_cast<std::uint8_t>(number(type))};
}

std::string show(const PanelView& view) {
    std::ostringstream out;
    out << "lamps=";
    for (const auto& [lamp, state] : view.lamps) out << lamp << ":" << state << ",";
    out << " display=\"" << view.display << "\" faders=";
    for (int f : view.faders) out << f << ",";
    out << " buttons=";
    for (const auto& [key, state] : view.buttonLamps) out << key.first << "/" << key.second << ":" << state << ",";
    out << " daw=" << view.dawMode << " generic=";
    for (const auto& [command, data] : view.generic) out << command << "[" << data.size() << "],";
    out << " monitor=";
    for (const auto& [command, data] : view.monitorCommands) out << command << "[" << data.size() << "],";
    const auto entries = [&out](const char* name, const std::map<int, std::vector<std::uint8_t>>& table) {
        out << " " << name << "=";
        for (const auto& [strip, data] : table) {
            out << strip << ":";
            for (std::uint8_t b : data) out << int(b) << ".";
            out << ",";
        }
    };
    entries("routing", view.routing);
    entries("master", view.masterFunctions);
    entries("eq", view.eq);
    entries("dyn", view.dynamics);
    out << " small=";
    for (int f : view.smallFaders) out << f << ",";
    return out.str();
}

std::string command(ConsoleSimulator& sim, const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    if (w.empty()) return "";
    const auto need = [&](std::size_t n) {
        if (w.size() != n) throw std::invalid_argument(w[0] + " takes " + std::to_string(n - 1) + " arguments");
    };
    if (w[0] == "press" || w[0] == "release") {
        need(5);
        const PanelAddress panel = panelOf(w[1], w[2]);
        if (w[0] == "press")
            sim.pressButton(panel, number(w[3]), number(w[4]));
        else
            sim.releaseButton(panel, number(w[3]), number(w[4]));
    } else if (w[0] == "fader") {
        need(5);
        sim.moveFader(panelOf(w[1], w[2]), number(w[3]), number(w[4]));
    } else if (w[0] == "touch") {
        need(4);
        sim.touchFader(panelOf(w[1], "0"), number(w[2]), w[3] == "on");
    } else if (w[0] == "init") {
        need(6);
        sim.sendInitStates(panelOf(w[1], w[2]), number(w[3]), number(w[4]), static_cast<std::uint32_t>(number(w[5])));
    } else if (w[0] == "calibrate") {
        if (w.size() < 4) throw std::invalid_argument("calibrate takes a panel, a result and values");
        std::vector<std::uint16_t> values;
        for (std::size_t i = 4; i < w.size(); ++i) values.push_back(static_cast<std::uint16_t>(number(w[i])));
        sim.sendCalibrationResult(panelOf(w[1], w[2]), number(w[3]), values);
    } else if (w[0] == "show") {
        need(3);
        return show(sim.view(panelOf(w[1], w[2])));
    } else {
        throw std::invalid_argument("unknown command " + w[0]);
    }
    return "ok";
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
                    std::string answer;
                    try {
                        answer = command(simulator, line);
                    } catch (const std::exception& e) {
                        answer = std::string("error: ") + e.what();
                    }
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
