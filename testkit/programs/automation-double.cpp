// DeskEngine's end of MixEngine's automation link: attaches (shared memory, or TCP port 6050 with
// --tcp), answers the connect request, runs the frames asked for and prints one line per step;
// then stays attached until SIGTERM, SIGINT or SIGHUP.
//
//   korvane-automation-double [--tcp] [--console-type N] [--frames N] [--fault empty-slot|cut-short|mid-frame]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/process/CommandLine.h"
#include "testkit/fixtures/StopSignals.h"
#include "testkit/automation/AutomationDouble.h"

int main(int argc, char** argv) {
    using korvane::RecordTag;
    using korvane::testkit::AutomationDouble;
    const korvane::platform::CommandLine commandLine(
        argc, argv,
        "usage: korvane-automation-double [--tcp] [--console-type N] [--frames N] [--fault empty-slot|cut-short|mid-frame]\n"
        "  DeskEngine's end of MixEngine's automation link in the current suite root: attaches (shared memory,\n"
        "  or TCP port 6050 with --tcp), answers the connect request, runs the frames asked for, makes the fault\n"
        "  asked for, then stays until SIGTERM, SIGINT or SIGHUP\n");
    if (commandLine.helpAsked()) return commandLine.help();
    AutomationDouble::Options options;
    int frames = 0;
    std::string fault;
    const std::vector<std::string>& arguments = commandLine.arguments();
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == "--tcp") {
            options.transport = AutomationDouble::Transport::Tcp;
        } else if (argument == "--console-type" && hasValue) {
            options.consoleType = std::atoi(arguments[++i].c_str());
        } else if (argument == "--frames" && hasValue) {
            frames = std::atoi(arguments[++i].c_str());
        } else if (argument == "--fault" && hasValue &&
                   (arguments[i + 1] == "empty-slot" || arguments[i + 1] == "cut-short" || arguments[i + 1] == "mid-frame")) {
            fault = arguments[++i];
        } else {
            return commandLine.refuseArgument(argument);
        }
    }
    korvane::testkit::StopSignals stopSignals;
    AutomationDouble link(options);
    if (!link.attach()) {
        std::printf("not attached\n");
        return 1;
    }
    std::printf("attached\n");
    std::fflush(stdout);
    if (!link.answerConnect()) {
        std::printf("no connect request\n");
        return 1;
    }
    std::printf("connected\n");
    std::fflush(stdout);
    for (int frame = 0; frame < frames; ++frame) {
        const auto replies = link.runFrame(frame % 4);
        if (!replies) {
            std::printf("frame %d did not end\n", frame);
            return 1;
        }
        std::printf("frame %d: %zu tags\n", frame, replies->size());
        std::fflush(stdout);
    }
    if (fault == "empty-slot") link.sendEmptySlotTag();
    if (fault == "cut-short") link.sendCutShort(RecordTag::record_event, {1, 0, 0, -100, 1}, 3);
    if (fault == "mid-frame") link.disconnectMidFrame(0);
    if (!fault.empty()) std::printf("fault %s\n", fault.c_str());
    std::fflush(stdout);
    stopSignals.wait();
    return 0;
}
