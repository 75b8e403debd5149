// MIDI timecode on the network MIDI's loopback multicast group of the current suite root:
// quarter frames in real time from a start, with an optional gap and a full position, until
// SIGTERM, SIGINT or SIGHUP.
//
//   korvane-mtc-sender [--channel N] [--rate 24|25|30|df] [--start HH:MM:SS:FF] [--full-position] [--gap-after SECONDS]

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/process/CommandLine.h"
#include "testkit/fixtures/StopSignals.h"
#include "testkit/timecode/MtcSender.h"

// Reads the options, optionally sends one full position, then starts the running timecode from the
// same start time. A second thread exists only when a gap was asked for: it counts down the
// seconds and then switches the gap on. The main thread waits for a stop signal, tells that thread
// to end, stops the sender, joins the thread and prints the datagram total. The sender and the
// ending flag are shared with the gap thread by reference, so the join must come before main
// returns.
int main(int argc, char** argv) {
    using korvane::testkit::MtcSender;
    const korvane::platform::CommandLine commandLine(
        argc, argv,
        "usage: korvane-mtc-sender [--channel N] [--rate 24|25|30|df] [--start HH:MM:SS:FF] [--full-position]\n"
        "                          [--gap-after SECONDS]\n"
        "  MIDI timecode to the network MIDI's loopback multicast group, port 21928 + N (default 0): a full\n"
        "  position first when asked, then quarter frames in real time from the start; with a gap after the\n"
        "  seconds given; until SIGTERM, SIGINT or SIGHUP\n");
    if (commandLine.helpAsked()) return commandLine.help();
    int channel = 0;
    MtcSender::Rate rate = MtcSender::Rate::Fps25;
    int h = 0, m = 0, s = 0, f = 0;
    bool fullPosition = false;
    int gapAfter = -1;
    const auto& arguments = commandLine.arguments();
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == "--channel" && hasValue && std::atoi(arguments[i + 1].c_str()) >= 0 &&
            std::atoi(arguments[i + 1].c_str()) <= 255) {
            channel = std::atoi(arguments[++i].c_str());
        } else if (argument == "--rate" && hasValue) {
            // The value is consumed before it is checked, so a wrong rate is refused by its own
            // text and not by the name of the option.
            const std::string& value = arguments[++i];
            if (value == "24") rate = MtcSender::Rate::Fps24;
            else if (value == "25") rate = MtcSender::Rate::Fps25;
            else if (value == "30") rate = MtcSender::Rate::Fps30;
            else if (value == "df") rate = MtcSender::Rate::DropFrame;
            else return commandLine.refuseArgument(value);
        } else if (argument == "--start" && hasValue &&
                   std::sscanf(arguments[i + 1].c_str(), "%d:%d:%d:%d", &h, &m, &s, &f) == 4 && h >= 0 && h < 24 &&
                   m >= 0 && m < 60 && s >= 0 && s < 60 && f >= 0 && f < 30) {
            // The condition's sscanf has filled h, m, s and f already; this only skips the value.
            ++i;
        } else if (argument == "--full-position") {
            fullPosition = true;
        } else if (argument == "--gap-after" && hasValue && std::atoi(arguments[i + 1].c_str()) > 0) {
            gapAfter = std::atoi(arguments[++i].c_str());
        } else {
            return commandLine.refuseArgument(argument);
        }
    }
    korvane::testkit::StopSignals stopSignals;
    MtcSender sender(channel, rate);
    if (fullPosition) sender.SendFullPosition(h, m, s, f);
    // The rate is asked of the sender because "df" carries no number of its own. At 25 fps,
    // 00:00:10:05 becomes 10 * 25 + 5 = 255. The same four fields went into the full position, so
    // both name one start.
    sender.Run(((static_cast<std::int64_t>(h) * 60 + m) * 60 + s) * sender.FramesPerSecond() + f);
    std::printf("sending on channel %d at %d fps\n", channel, sender.FramesPerSecond());
    std::fflush(stdout);
    std::atomic<bool> ending{false};
    std::thread gap;
    if (gapAfter > 0)
        gap = std::thread([&] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(gapAfter);
            // Sleeping in 20 ms steps lets a stop signal end the wait almost at once; one long
            // sleep would hold up the join for the rest of the gap time. The steady clock keeps
            // the delay right when the system time is changed.
            while (!ending && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // The loop also ends when the program is stopping, and then no gap must be started or
            // printed.
            if (ending) return;
            // Nothing here switches the gap off again, so it lasts until the program ends.
            sender.Gap(true);
            std::printf("gap\n");
            std::fflush(stdout);
        });
    stopSignals.wait();
    ending = true;
    sender.Stop();
    // Without --gap-after the thread object was never started and is not joinable, and joining it
    // would throw.
    if (gap.joinable()) gap.join();
    std::printf("%llu datagrams sent\n", static_cast<unsigned long long>(sender.DatagramsSent()));
    return 0;
}
