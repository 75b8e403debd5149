// fake-deskscreen [base port]: DeskScreen's end of the engine link for the current suite root
// (base port 5501 unless given). Prints one line per DeskMessage the engine sends; each line
// read on standard input is hex bytes ("1A 05 00 ...") sent to the engine as one payload.
// Runs until it is told to stop (SIGTERM, SIGINT or SIGHUP).

#include <atomic>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/CommandLine.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/screen/FakeDeskScreen.h"
#include "testkit/fixtures/StdinLines.h"
#include "testkit/fixtures/StopSignals.h"

using korvane::testkit::FakeDeskScreen;
using korvane::testkit::ReceivedDeskMessage;
using korvane::testkit::StdinLines;
using korvane::testkit::StopSignals;
using namespace std::chrono_literals;

namespace {

constexpr const char* kUsage =
    "usage: fake-deskscreen [base port]\n"
    "DeskScreen's end of the engine link (base port 5501 unless given, moved by KORVANE_PORT_OFFSET): prints\n"
    "one line per DeskMessage the engine sends; each line of hex bytes read on standard input goes to the\n"
    "engine as one payload. Runs until SIGTERM, SIGINT or SIGHUP.\n";

std::mutex g_output;

void say(const std::string& line) {
    std::lock_guard lock(g_output);
    std::cout << line << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
    const korvane::platform::CommandLine line(argc, argv, kUsage);
    if (line.helpAsked()) return line.help();
    int basePort = FakeDeskScreen::kBasePort;
    if (!line.arguments().empty()) {
        const std::string& argument = line.arguments()[0];
        if (argument.empty() || argument.find_first_not_of("0123456789") != std::string::npos)
            return line.refuseArgument(argument);
        if (argument.size() > 5 || std::stoi(argument) == 0 || std::stoi(argument) > 65535)
            return line.refuse("not a port: " + argument);
        basePort = std::stoi(argument);
        if (line.arguments().size() > 1) return line.refuseArgument(line.arguments()[1]);
    }
    // Before any thread starts, so that every thread inherits the blocked signals.
    StopSignals stopSignals;

    try {
        FakeDeskScreen screen(basePort);
        say("fake DeskScreen on base port " + std::to_string(basePort) + " (port " +
            std::to_string(korvane::platform::SuiteRoot::port(basePort)) + ")");

        std::atomic<bool> stop{false};
        std::thread printer([&] {
            std::size_t next = 0;
            bool connected = false;
            while (!stop) {
                if (screen.connected() != connected) {
                    connected = !connected;
                    say(connected ? "engine connected" : "engine disconnected");
                }
                const auto message = screen.waitFor([](const ReceivedDeskMessage&) { return true; }, 100ms, next);
                if (!message) continue;
                say(message->describe());
                next = message->index + 1;
            }
        });
        StdinLines input([&screen](const std::string& line) {
            const auto bytes = korvane::testkit::parseHexBytes(line);
            if (!bytes || bytes->empty()) {
                say("not hex bytes: " + line);
                return;
            }
            say(std::string(screen.sendBytes(*bytes) ? "sent " : "not sent ") + std::to_string(bytes->size()) +
                " bytes");
        });
        stopSignals.wait();
        stop = true;
        printer.join();
    } catch (const std::exception& e) {
        std::cerr << "fake-deskscreen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
