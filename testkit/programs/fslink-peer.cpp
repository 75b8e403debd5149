// korvane-fslink-peer: the automation side's end of DeskEngine's "FS_LINK" shared link in the
// current suite root. Attaches (trying until the engine's end is there), prints one line per
// answer the engine sends; each line of hex bytes read on standard input goes to the engine as
// one write. Runs until SIGTERM, SIGINT or SIGHUP.

#include <atomic>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "platform/process/CommandLine.h"
#include "testkit/fixtures/StdinLines.h"
#include "testkit/fixtures/StopSignals.h"
#include "testkit/fslink/FsLinkPeer.h"

using namespace std::chrono_literals;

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
        "usage: korvane-fslink-peer\n"
        "The automation side's end of DeskEngine's FS_LINK shared link in the current suite root: prints one\n"
        "line per answer the engine sends; each line of hex bytes read on standard input goes to the engine.\n"
        "Runs until SIGTERM, SIGINT or SIGHUP.\n");
    if (line.helpAsked()) return line.help();
    if (!line.arguments().empty()) return line.refuseArgument(line.arguments()[0]);
    korvane::testkit::StopSignals stopSignals;
    korvane::testkit::FsLinkPeer peer;
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop && !peer.attach(100ms)) {
        }
        if (stop) return;
        say("attached");
        while (!stop) {
            try {
                if (const auto answer = peer.readAnswer(100ms)) say(answer->describe());
            } catch (const std::exception& e) {
                say(std::string("unreadable: ") + e.what());
            }
        }
    });
    {
        korvane::testkit::StdinLines input([&peer](const std::string& text) {
            const auto bytes = korvane::testkit::parseHexBytes(text);
            if (!bytes || bytes->empty() || !peer.attached()) {
                say(!peer.attached() ? "not attached" : "not hex bytes: " + text);
                return;
            }
            peer.sendBytes(*bytes);
            say("sent " + std::to_string(bytes->size()) + " bytes");
        });
        stopSignals.wait();
    }
    stop = true;
    reader.join();
    return 0;
}
