// korvane-preamp-client [--hui | --screen] [base port]: PreampLink's end of DeskEngine's
// preamplifier server (base port 5509), with --hui PreampHuiLink's (5511), or with --screen
// PreampLink's end of DeskScreen's preamplifier server (5510), in the current suite root.
// Connects (trying again until the engine serves the port), prints one line per packet the
// engine sends; each line of hex bytes read on standard input goes to the engine as one packet.
// Runs until SIGTERM, SIGINT or SIGHUP.

#include <atomic>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "platform/process/CommandLine.h"
#include "testkit/fixtures/StdinLines.h"
#include "testkit/fixtures/StopSignals.h"
#include "testkit/preamp/PreampHuiClient.h"
#include "testkit/preamp/PreampLinkClient.h"

using namespace std::chrono_literals;

namespace {

std::mutex g_output;

void say(const std::string& line) {
    std::lock_guard lock(g_output);
    std::cout << line << std::endl;
}

// Connects, prints what comes and sends what is typed until the stop signal.
template <class Client>
int Serve(Client& client, korvane::testkit::StopSignals& stopSignals, const std::string& peer) {
    std::atomic<bool> stop{false};
    std::thread printer([&] {
        std::size_t next = 0;
        bool connected = false;
        while (!stop) {
            if (!client.connected()) {
                if (connected) say(peer + " disconnected");
                connected = client.connect(100ms);
                if (connected) say(peer + " connected");
                continue;
            }
            const auto received = client.received();
            for (std::size_t i = next; i < received.size(); ++i) say(received[i].describe());
            next = received.size();
            std::this_thread::sleep_for(10ms);
        }
    });
    {
        korvane::testkit::StdinLines input([&client](const std::string& text) {
            const auto bytes = korvane::testkit::parseHexBytes(text);
            if (!bytes || bytes->empty()) {
                say("not hex bytes: " + text);
                return;
            }
            say(std::string(client.sendBytes(*bytes) ? "sent " : "not sent ") + std::to_string(bytes->size()) +
                " bytes");
        });
        stopSignals.wait();
    }
    stop = true;
    printer.join();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const korvane::platform::CommandLine line(
        argc, argv,
        "usage: korvane-preamp-client [--hui | --screen] [base port]\n"
        "PreampLink's end of DeskEngine's preamplifier server (base port 5509), with --hui PreampHuiLink's\n"
        "(5511), or with --screen PreampLink's end of DeskScreen's (5510), moved by KORVANE_PORT_OFFSET: prints\n"
        "one line per packet the server sends; each line of hex bytes read on standard input goes to the server\n"
        "as one packet. Runs until SIGTERM, SIGINT or SIGHUP.\n");
    if (line.helpAsked()) return line.help();
    bool hui = false;
    bool screen = false;
    int basePort = 0;
    for (const std::string& argument : line.arguments()) {
        if (argument == "--hui" && !hui && !screen && basePort == 0) {
            hui = true;
        } else if (argument == "--screen" && !hui && !screen && basePort == 0) {
            screen = true;
        } else if (basePort == 0 && !argument.empty() && argument.size() <= 5 &&
                   argument.find_first_not_of("0123456789") == std::string::npos && std::stoi(argument) > 0 &&
                   std::stoi(argument) <= 65535) {
            basePort = std::stoi(argument);
        } else {
            return line.refuseArgument(argument);
        }
    }
    korvane::testkit::StopSignals stopSignals;
    if (hui) {
        korvane::testkit::PreampHuiClient client(basePort != 0 ? basePort : korvane::testkit::PreampHuiClient::kBasePort);
        return Serve(client, stopSignals, "engine");
    }
    if (basePort == 0) {
        basePort = screen ? korvane::testkit::PreampLinkClient::kScreenBasePort
                          : korvane::testkit::PreampLinkClient::kBasePort;
    }
    korvane::testkit::PreampLinkClient client(basePort);
    return Serve(client, stopSignals, screen ? "screen" : "engine");
}
