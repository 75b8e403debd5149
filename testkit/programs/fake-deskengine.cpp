// fake-deskengine [base port]: DeskEngine's end of DeskScreen's engine link in the current
// suite root (base port 5501 unless given). Connects (trying again until the screen serves the
// port), prints one line per DeskMessage the screen sends; each line of hex bytes read on
// standard input goes to the screen as one payload. Runs until SIGTERM, SIGINT or SIGHUP.

#include <atomic>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "platform/process/CommandLine.h"
#include "testkit/deskengine/FakeDeskEngine.h"
#include "testkit/fixtures/StdinLines.h"
#include "testkit/fixtures/StopSignals.h"

using namespace std::chrono_literals;
using korvane::testkit::FakeDeskEngine;
using korvane::testkit::ReceivedDeskMessage;

namespace {

std::mutex g_output;

void say(const std::string& line) {
    std::lock_guard lock(g_output);
    std::cout << line << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
    const korvane::platform::CommandLine line(
        argc, argv,
        "usage: fake-deskengine [base port]\n"
        "DeskEngine's end of DeskScreen's engine link (base port 5501 unless given, moved by KORVANE_PORT_OFFSET):\n"
        "prints one line per DeskMessage the screen sends; each line of hex bytes read on standard input goes to\n"
        "the screen as one payload. Runs until SIGTERM, SIGINT or SIGHUP.\n");
    if (line.helpAsked()) return line.help();
    int basePort = FakeDeskEngine::kBasePort;
    if (!line.arguments().empty()) {
        const std::string& argument = line.arguments()[0];
        if (argument.empty() || argument.size() > 5 || argument.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(argument) == 0 || std::stoi(argument) > 65535)
            return line.refuseArgument(argument);
        if (line.arguments().size() > 1) return line.refuseArgument(line.arguments()[1]);
        basePort = std::stoi(argument);
    }
    // Before any thread starts, so that every thread inherits the blocked signals.
    korvane::testkit::StopSignals stopSignals;
    FakeDeskEngine engine(basePort);
    std::atomic<bool> stop{false};
    std::thread printer([&] {
        std::size_t next = 0;
        bool connected = false;
        while (!stop) {
            if (!engine.connected()) {
                if (connected) say("screen disconnected");
                connected = engine.connect(100ms);
                if (connected) say("screen connected");
                continue;
            }
            const auto message = engine.waitFor([](const ReceivedDeskMessage&) { return true; }, 100ms, next);
            if (!message) continue;
            say(message->describe());
            next = message->index + 1;
        }
    });
    {
        korvane::testkit::StdinLines input([&engine](const std::string& text) {
            const auto bytes = korvane::testkit::parseHexBytes(text);
            if (!bytes || bytes->empty()) {
                say("not hex bytes: " + text);
                return;
            }
            say(std::string(engine.sendBytes(*bytes) ? "sent " : "not sent ") + std::to_string(bytes->size()) +
                " bytes");
        });
        stopSignals.wait();
    }
    stop = true;
    printer.join();
    return 0;
}
