// korvane-bridge-client [--screen] [base port]: a DAW bridge's end of DeskEngine's bridge server
// in the current suite root (base port 5500 unless given), or with --screen of DeskScreen's
// (5502). Connects (trying again until the server serves the port), prints one line per packet
// the server sends; each line of hex bytes read
// on standard input goes to the engine as one BridgePacket. Runs until SIGTERM, SIGINT or SIGHUP.

#include <atomic>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "platform/process/CommandLine.h"
#include "testkit/bridge/BridgeClient.h"
#include "testkit/fixtures/StdinLines.h"
#include "testkit/fixtures/StopSignals.h"

using namespace std::chrono_literals;
using korvane::testkit::BridgeClient;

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
        "usage: korvane-bridge-client [--screen] [base port]\n"
        "A DAW bridge's end of DeskEngine's bridge server (base port 5500 unless given, moved by\n"
        "KORVANE_PORT_OFFSET), or with --screen of DeskScreen's (5502): prints one line per packet the server\n"
        "sends; each line of hex bytes read on standard input goes to the server as one packet. Runs until\n"
        "SIGTERM, SIGINT or SIGHUP.\n");
    if (line.helpAsked()) return line.help();
    bool screen = false;
    int basePort = 0;
    for (const std::string& argument : line.arguments()) {
        if (argument == "--screen" && !screen && basePort == 0) {
            screen = true;
        } else if (basePort == 0 && !argument.empty() && argument.size() <= 5 &&
                   argument.find_first_not_of("0123456789") == std::string::npos && std::stoi(argument) > 0 &&
                   std::stoi(argument) <= 65535) {
            basePort = std::stoi(argument);
        } else {
            return line.refuseArgument(argument);
        }
    }
    if (basePort == 0) basePort = screen ? BridgeClient::kScreenBasePort : BridgeClient::kBasePort;
    const std::string peer = screen ? "screen" : "engine";
    korvane::testkit::StopSignals stopSignals;
    BridgeClient bridge(basePort);
    std::atomic<bool> stop{false};
    std::thread printer([&] {
        std::size_t next = 0;
        bool connected = false;
        while (!stop) {
            if (!bridge.connected()) {
                if (connected) say(peer + " disconnected");
                connected = bridge.connect(100ms);
                if (connected) say(peer + " connected");
                continue;
            }
            const auto received = bridge.received();
            for (const BridgeClient::Packet& packet : received) {
                if (packet.index < next) continue;
                say(packet.packet ? packet.packet->describe() : "refused: " + packet.refusal);
                next = packet.index + 1;
            }
            std::this_thread::sleep_for(10ms);
        }
    });
    {
        korvane::testkit::StdinLines input([&bridge](const std::string& text) {
            const auto bytes = korvane::testkit::parseHexBytes(text);
            if (!bytes || bytes->empty()) {
                say("not hex bytes: " + text);
                return;
            }
            say(std::string(bridge.sendBytes(*bytes) ? "sent " : "not sent ") + std::to_string(bytes->size()) +
                " bytes");
        });
        stopSignals.wait();
    }
    stop = true;
    printer.join();
    return 0;
}
