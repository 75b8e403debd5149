// DeskEngine's end of MixEngine's automation link: attaches (shared memory, or TCP port 6050 with
// --tcp), answers the connect request, runs the frames asked for and prints one line per step;
// with --unread asks for more frames and reads none of their answers until a line "read" on
// standard input (a DeskEngine whose loop stalls); then stays attached until SIGTERM, SIGINT or
// SIGHUP.
//
//   korvane-automation-double [--tcp] [--console-type N] [--frames N] [--unread N]
//                             [--fault empty-slot|cut-short|mid-frame]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/process/CommandLine.h"
#include "testkit/fixtures/StdinLines.h"
#include "testkit/fixtures/StopSignals.h"
#include "testkit/automation/AutomationDouble.h"

namespace {

using korvane::testkit::AutomationDouble;

// Reads the answers to the frames asked for without reading, up to the last one's end.
void ReadUnread(AutomationDouble& link, int frames) {
    // Frames are counted by their end tags, because the number of tags in a frame is not fixed.
    // The tag total includes the end tags.
    int ended = 0;
    std::size_t tags = 0;
    while (ended < frames) {
        const std::optional<korvane::TagMessage> answer = link.readAnswer();
        if (!answer) {
            // Names the first frame left unfinished, counting from 1, whereas the frame lines in
            // main count from 0.
            std::printf("the answer to frame %d did not come\n", ended + 1);
            std::fflush(stdout);
            return;
        }
        ++tags;
        if (answer->tag() == static_cast<std::uint8_t>(korvane::ReplayTag::replay_endframe)) ++ended;
    }
    std::printf("read the answers of %d frames (%zu tags)\n", frames, tags);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    using korvane::RecordTag;
    const korvane::platform::CommandLine commandLine(
        argc, argv,
        "usage: korvane-automation-double [--tcp] [--console-type N] [--frames N] [--unread N]\n"
        "                                 [--fault empty-slot|cut-short|mid-frame]\n"
        "  DeskEngine's end of MixEngine's automation link in the current suite root: attaches (shared memory,\n"
        "  or TCP port 6050 with --tcp), answers the connect request, runs the frames asked for, makes the fault\n"
        "  asked for, then stays until SIGTERM, SIGINT or SIGHUP\n"
        "  --unread N  then asks for N frames more and reads none of their answers until a line \"read\" on\n"
        "              standard input, which reads them and says how many came\n");
    if (commandLine.helpAsked()) return commandLine.help();
    AutomationDouble::Options options;
    int frames = 0;
    int unread = 0;
    std::string fault;
    const std::vector<std::string>& arguments = commandLine.arguments();
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // An option that stands last without its value matches no branch that needs one and ends
        // in the refusal.
        const bool hasValue = i + 1 < arguments.size();
        if (argument == "--tcp") {
            options.transport = AutomationDouble::Transport::Tcp;
        } else if (argument == "--console-type" && hasValue) {
            // atoi gives 0 for text that does not start with a number, so such a value is taken as
            // 0 and not refused.
            options.consoleType = std::atoi(arguments[++i].c_str());
        } else if (argument == "--frames" && hasValue) {
            frames = std::atoi(arguments[++i].c_str());
        } else if (argument == "--unread" && hasValue && std::atoi(arguments[i + 1].c_str()) > 0) {
            // The condition has already looked at the value: with zero, a negative number or plain
            // text, --unread itself is refused. The index moves only once the value is accepted.
            unread = std::atoi(arguments[++i].c_str());
        } else if (argument == "--fault" && hasValue &&
                   (arguments[i + 1] == "empty-slot" || arguments[i + 1] == "cut-short" || arguments[i + 1] == "mid-frame")) {
            // Only the three known names get here, so the comparisons near the end of main need no
            // branch for an unknown one.
            fault = arguments[++i];
        } else {
            return commandLine.refuseArgument(argument);
        }
    }
    // Stands before the link so that any thread started from here on inherits the blocked signals,
    // and a stop signal is left for the wait at the end.
    korvane::testkit::StopSignals stopSignals;
    AutomationDouble link(options);
    // The steps depend on each other: attach, then answer the connect request, then run frames. A
    // step that fails prints its line and ends the program with status 1.
    if (!link.attach()) {
        std::printf("not attached\n");
        return 1;
    }
    std::printf("attached\n");
    // Standard output is fully buffered when it is a pipe, so without the flush a program reading
    // these lines would not see a step until much later.
    std::fflush(stdout);
    if (!link.answerConnect()) {
        std::printf("no connect request\n");
        return 1;
    }
    std::printf("connected\n");
    std::fflush(stdout);
    for (int frame = 0; frame < frames; ++frame) {
        // The number passed runs through 0 to 3 again and again, so frame 5 is run as 1, while the
        // printed line keeps the full count. No value back means that the frame did not end.
        const auto replies = link.runFrame(frame % 4);
        if (!replies) {
            std::printf("frame %d did not end\n", frame);
            return 1;
        }
        std::printf("frame %d: %zu tags\n", frame, replies->size());
        std::fflush(stdout);
    }
    // Declared outside the block so that the reader lives on through the wait for a signal; it
    // stays empty without --unread.
    std::optional<korvane::testkit::StdinLines> commands;
    if (unread > 0) {
        // All requests are encoded first and go out in a single send, with no read in between. For
        // --unread 6 the frame numbers are 0, 1, 2, 3, 0, 1.
        std::vector<std::uint8_t> requests;
        for (int frame = 0; frame < unread; ++frame) {
            const korvane::ByteArray tag = korvane::AutomationTags::encode(RecordTag::record_startframe, {frame % 4});
            requests.insert(requests.end(), tag.begin(), tag.end());
        }
        link.sendBytes(requests);
        std::printf("asked for %d frames, reading none of their answers\n", unread);
        std::fflush(stdout);
        // The lambda is mutable because done is its own state. It lets "read" work once: a second
        // one would wait for answers that were already taken, so it is reported as unknown, like
        // any other text.
        commands.emplace([&link, unread, done = false](const std::string& command) mutable {
            if (command != "read" || done) {
                std::printf("unknown command: %s\n", command.c_str());
                std::fflush(stdout);
                return;
            }
            done = true;
            ReadUnread(link, unread);
        });
    }
    // fault holds one name or nothing, so at most one of these runs. They come after the unread
    // requests, which lets both options be combined: the fault then happens while those answers
    // may still be waiting.
    if (fault == "empty-slot") link.sendEmptySlotTag();
    if (fault == "cut-short") link.sendCutShort(RecordTag::record_event, {1, 0, 0, -100, 1}, 3);
    if (fault == "mid-frame") link.disconnectMidFrame(0);
    if (!fault.empty()) std::printf("fault %s\n", fault.c_str());
    std::fflush(stdout);
    // The double stays attached after a fault too, so the other end can be watched until a signal
    // comes.
    stopSignals.wait();
    // The command handler holds a reference to link, so the reader is ended first, while link
    // still exists.
    commands.reset();
    return 0;
}
