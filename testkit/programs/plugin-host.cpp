// korvane-plugin-host: the DAW plug-in host's end of DeskEngine's plug-in link in the current
// suite root. Listens on the host port (5520, moved by KORVANE_PORT_OFFSET), prints one line per
// message the console sends and takes the host's blocks on standard input, one a line:
//   value <channel> <parameter> <value>      touch <channel> <parameter> <state>
//   command <channel> <sub-command> <text length> [hex bytes]
//   map <first> <count> [<first> <count> ...]  (channel groups given to the host; "map" alone: none)
//   raw <hex bytes>                          drop
// Runs until SIGTERM, SIGINT or SIGHUP.

#include <atomic>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "kcinterface/Com.h"
#include "platform/process/CommandLine.h"
#include "testkit/fixtures/StdinLines.h"
#include "testkit/fixtures/StopSignals.h"
#include "testkit/pluginhost/PluginHostDouble.h"

using namespace std::chrono_literals;
using korvane::testkit::PluginHostDouble;

namespace {

std::mutex g_output;

void say(const std::string& line) {
    std::lock_guard lock(g_output);
    std::cout << line << std::endl;
}

bool Perform(PluginHostDouble& host, const std::string& text) {
    std::istringstream in(text);
    std::string word;
    in >> word;
    if (word == "value") {
        int channel = 0, parameter = 0;
        float value = 0;
        if (!(in >> channel >> parameter >> value)) return false;
        return host.SendValue(channel, parameter, value);
    }
    if (word == "touch") {
        int channel = 0, parameter = 0, state = 0;
        if (!(in >> channel >> parameter >> state)) return false;
        return host.SendTouch(channel, parameter, static_cast<std::uint8_t>(state));
    }
    if (word == "command") {
        int channel = 0, sub = 0, length = 0;
        if (!(in >> channel >> sub >> length)) return false;
        std::string rest;
        std::getline(in, rest);
        const auto bytes = korvane::testkit::parseHexBytes(rest);
        if (!bytes) return false;
        return host.SendCommand(channel, sub, length, *bytes);
    }
    if (word == "map") {
        auto map = PluginHostDouble::ChannelMap::Single();
        int first = 0, count = 0;
        while (in >> first >> count) map.Group(first, count);
        return host.SendChannelMap(map);
    }
    if (word == "raw") {
        std::string rest;
        std::getline(in, rest);
        const auto bytes = korvane::testkit::parseHexBytes(rest);
        return bytes && !bytes->empty() && host.SendRawBody(*bytes);
    }
    if (word == "drop") {
        host.DropConnection();
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const korvane::platform::CommandLine line(
        argc, argv,
        "usage: korvane-plugin-host\n"
        "The DAW plug-in host's end of DeskEngine's plug-in link: listens on port 5520 (moved by\n"
        "KORVANE_PORT_OFFSET), prints one line per message the console sends, and sends the blocks read on\n"
        "standard input: value <ch> <parameter> <value>, touch <ch> <parameter> <state>,\n"
        "command <ch> <sub-command> <text length> [hex bytes], map [<first> <count> ...], raw <hex bytes>,\n"
        "drop. Runs until SIGTERM, SIGINT or SIGHUP.\n");
    if (line.helpAsked()) return line.help();
    for (const std::string& argument : line.arguments()) return line.refuseArgument(argument);
    korvane::testkit::StopSignals stopSignals;
    PluginHostDouble host(KCP::kHostPort);
    say("listening");
    std::atomic<bool> stop{false};
    std::thread printer([&] {
        std::size_t next = 0;
        bool connected = false;
        while (!stop) {
            if (host.Connected() != connected) {
                connected = host.Connected();
                say(connected ? "console connected" : "console disconnected");
            }
            const auto received = host.ReceivedMessages();
            for (; next < received.size(); ++next) say(received[next].describe());
            std::this_thread::sleep_for(10ms);
        }
    });
    {
        korvane::testkit::StdinLines input([&host](const std::string& text) {
            say(std::string(Perform(host, text) ? "sent: " : "not sent: ") + text);
        });
        stopSignals.wait();
    }
    stop = true;
    printer.join();
    return 0;
}
