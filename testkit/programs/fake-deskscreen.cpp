// fake-deskscreen [base port]: DeskScreen's end of the engine link for the current suite root
// (base port 5501 unless given). Prints one line per DeskMessage the engine sends; each line
// read on standard input is hex bytes ("1A 05 00 ...") sent to the engine as one payload.
// Runs until it is told to stop (SIGTERM, SIGINT or SIGHUP).

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/process/CommandLine.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/screen/FakeDeskScreen.h"
#include "testkit/fixtures/StopSignals.h"

using korvane::testkit::FakeDeskScreen;
using korvane::testkit::ReceivedDeskMessage;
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

// "1a 05 00" -> bytes; nullopt-like empty result with ok = false on a bad token.
bool parseHex(const std::string& line, std::vector<std::uint8_t>& bytes) {
    std::istringstream words(line);
    for (std::string word; words >> word;) {
        if (word.size() > 2 || word.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
    }
    return true;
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
        // Standard input may stay open as long as the program runs: the reader waits on it and
        // on the stop pipe together, so the stop ends it and it is joined before the screen goes.
        int stopPipe[2];
        if (::pipe2(stopPipe, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
        std::thread reader([&screen, stopFd = stopPipe[0]] {
            const auto send = [&screen](const std::string& line) {
                std::vector<std::uint8_t> bytes;
                if (!parseHex(line, bytes) || bytes.empty()) {
                    say("not hex bytes: " + line);
                    return;
                }
                say(std::string(screen.sendBytes(bytes) ? "sent " : "not sent ") + std::to_string(bytes.size()) +
                    " bytes");
            };
            std::string pending;
            char chunk[4096];
            for (;;) {
                pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {stopFd, POLLIN, 0}};
                if (::poll(fds, 2, -1) < 0) {
                    if (errno == EINTR) continue;
                    return;
                }
                if (fds[1].revents != 0) return;
                const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) break;  // the end of the input
                pending.append(chunk, static_cast<std::size_t>(got));
                for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
                    send(pending.substr(0, end));
                }
            }
            if (!pending.empty()) send(pending);
        });

        stopSignals.wait();
        stop = true;
        [[maybe_unused]] const auto written = ::write(stopPipe[1], "x", 1);
        reader.join();
        printer.join();
        ::close(stopPipe[0]);
        ::close(stopPipe[1]);
    } catch (const std::exception& e) {
        std::cerr << "fake-deskscreen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
