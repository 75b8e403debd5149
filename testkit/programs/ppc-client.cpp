// A PPC client on MixEngine's PPC port (5100, moved by KORVANE_PORT_OFFSET): connects, asks for
// everything, and reads every record, printing a line per N records and one when MixEngine ends
// the connection; or, with --silent, never reads (a small receive buffer, so its connection fills
// at once) until a "drain" line on standard input, which reads what waited and says whether
// MixEngine had closed the connection. Prints what it got when SIGTERM, SIGINT or SIGHUP ends it.
//
//   korvane-ppc-client [--silent] [--every N]

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/CommandLine.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/fixtures/StdinLines.h"
#include "testkit/fixtures/StopSignals.h"
#include "testkit/ppc/PpcClientDouble.h"

namespace {

constexpr const char* kUsage =
    "usage: korvane-ppc-client [--silent] [--every N]\n"
    "A PPC client on MixEngine's PPC port 5100 (moved by KORVANE_PORT_OFFSET): connects, asks for everything\n"
    "(a type 11 record) and reads every record it is sent, printing \"records N\" every N records (default\n"
    "10000) and a line when MixEngine ends the connection.\n"
    "  --silent  never reads (its receive buffer kept small, so its connection fills at once); a line \"drain\"\n"
    "            on standard input reads what waited and says whether MixEngine had closed the connection\n"
    "Runs until SIGTERM, SIGINT or SIGHUP, then prints what it got.\n";

std::mutex g_printLock;

void Print(const std::string& line) {
    std::lock_guard lock(g_printLock);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string State(const korvane::testkit::PpcClientDouble& client) {
    return client.ended() ? "the connection was closed by MixEngine" : "the connection is open";
}

}  // namespace

int main(int argc, char** argv) {
    using korvane::testkit::PpcClientDouble;
    const korvane::platform::CommandLine line(argc, argv, kUsage);
    if (line.helpAsked()) return line.help();
    bool silent = false;
    long every = 10000;
    const std::vector<std::string>& arguments = line.arguments();
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--silent") {
            silent = true;
        } else if (arguments[i] == "--every" && i + 1 < arguments.size()) {
            char* end = nullptr;
            every = std::strtol(arguments[++i].c_str(), &end, 10);
            if (*end != '\0' || every <= 0) return line.refuseArgument(arguments[i]);
        } else {
            return line.refuseArgument(arguments[i]);
        }
    }

    // Before any thread starts, so that every thread inherits the blocked signals.
    korvane::testkit::StopSignals stopSignals;
    PpcClientDouble client(silent ? PpcClientDouble::Mode::Silent : PpcClientDouble::Mode::Reading);
    if (!client.connect()) {
        Print("not connected: nothing listens on port " + std::to_string(korvane::platform::SuiteRoot::port(5100)));
        return 1;
    }
    Print(std::string(silent ? "silent, " : "reading, ") + "connected to port " +
          std::to_string(korvane::platform::SuiteRoot::port(PpcClientDouble::kPpcBasePort)));

    std::atomic<bool> stopping{false};
    std::thread reporter;
    std::optional<korvane::testkit::StdinLines> commands;
    if (silent) {
        commands.emplace([&client](const std::string& command) {
            if (command != "drain") {
                Print("unknown command: " + command);
                return;
            }
            const bool ended = client.drain(std::chrono::seconds(2));
            Print(std::string(ended ? "closed by MixEngine" : "still open") + ": " + std::to_string(client.bytes()) +
                  " bytes had waited");
        });
    } else {
        // The reader counts on its own thread; this one tells how far it got.
        reporter = std::thread([&] {
            std::uint64_t told = 0;
            while (!stopping.load()) {
                const std::uint64_t now = client.records();
                for (; told + static_cast<std::uint64_t>(every) <= now; told += static_cast<std::uint64_t>(every))
                    Print("records " + std::to_string(told + static_cast<std::uint64_t>(every)));
                if (client.ended()) {
                    Print("closed by MixEngine after " + std::to_string(client.records()) + " records");
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }

    stopSignals.wait();
    stopping = true;
    if (reporter.joinable()) reporter.join();
    commands.reset();
    Print("got " + std::to_string(client.records()) + " records (" + std::to_string(client.bytes()) + " bytes); " +
          State(client));
    return 0;
}
