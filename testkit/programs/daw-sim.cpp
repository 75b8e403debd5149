// A DAW's network MIDI driver for one surface port: group 225.0.0.37, port 21928 + channel, on
// loopback. Prints each datagram the surface sends ("rx <hex>"); sends each line of hex bytes
// read on standard input as one datagram; "ping" pings once, "ping-every <ms>" pings until
// "ping-stop". With --mackie it speaks Mackie Control: it answers each host connection query
// with the connection reply ("withhold" stops answering, "reply" answers again) and
// "transport-moving" / "transport-stopped" start and stop its transport (a moving one says its
// position, B0 40, every 100 ms). Runs until SIGTERM, SIGINT or SIGHUP.
//
//   korvane-daw-sim [--channel N] [--mackie]

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "common/wire/ByteArray.h"
#include "platform/process/CommandLine.h"
#include "testkit/daw/DawSimulator.h"
#include "testkit/fixtures/StdinLines.h"
#include "testkit/fixtures/StopSignals.h"

int main(int argc, char** argv) {
    using korvane::testkit::DawSimulator;
    const korvane::platform::CommandLine commandLine(
        argc, argv,
        "usage: korvane-daw-sim [--channel N] [--mackie]\n"
        "  a DAW's network MIDI for the surface on port 21928 + N (default 0), loopback only: prints\n"
        "  \"rx <hex>\" for each datagram the surface sends; standard input: a line of hex bytes is sent\n"
        "  as one datagram, \"ping\", \"ping-every <ms>\", \"ping-stop\"; with --mackie it answers host\n"
        "  connection queries (\"withhold\", \"reply\") and \"transport-moving\", \"transport-stopped\";\n"
        "  until SIGTERM, SIGINT or SIGHUP\n");
    if (commandLine.helpAsked()) return commandLine.help();
    int channel = 0;
    bool mackie = false;
    const auto& arguments = commandLine.arguments();
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--channel" && i + 1 < arguments.size() && std::atoi(arguments[i + 1].c_str()) >= 0 &&
            std::atoi(arguments[i + 1].c_str()) <= 255) {
            channel = std::atoi(arguments[++i].c_str());
        } else if (argument == "--mackie") {
            mackie = true;
        } else {
            return commandLine.refuseArgument(argument);
        }
    }
    korvane::testkit::StopSignals stopSignals;
    DawSimulator daw(channel, mackie ? DawSimulator::Dialect::MackieControl : DawSimulator::Dialect::Hui);
    std::mutex printing;
    const auto say = [&](const std::string& line) {
        std::lock_guard lock(printing);
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    };
    daw.setOnReceive([&](const DawSimulator::Received& received) {
        say("rx " + korvane::hexBytes(received.bytes, received.bytes.size()));
    });
    korvane::testkit::StdinLines input([&](const std::string& line) {
        if (line == "ping") {
            daw.ping();
        } else if (line.rfind("ping-every ", 0) == 0 && std::atoi(line.c_str() + 11) > 0) {
            daw.startPinging(std::chrono::milliseconds(std::atoi(line.c_str() + 11)));
        } else if (line == "ping-stop") {
            daw.stopPinging();
        } else if (line == "withhold" || line == "reply") {
            daw.setHostQueryAnswer(line == "reply" ? DawSimulator::HostQueryAnswer::Reply
                                                   : DawSimulator::HostQueryAnswer::Withhold);
        } else if (line == "transport-moving" || line == "transport-stopped") {
            daw.setTransportMoving(line == "transport-moving");
        } else if (const auto bytes = korvane::testkit::parseHexBytes(line); bytes && !bytes->empty()) {
            daw.send(*bytes);
        } else if (!line.empty()) {
            say("? " + line);
            return;
        }
        say("ok");
    });
    say("listening on channel " + std::to_string(channel));
    stopSignals.wait();
    daw.stopPinging();
    return 0;
}
