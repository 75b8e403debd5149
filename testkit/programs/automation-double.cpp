// DeskEngine's end of MixEngine's automation link: attaches (shared memory, or TCP port 6050 with
// --tcp), answers the connect request, runs the frames asked for and prints one line per step;
// then stays attached until SIGTERM, SIGINT or SIGHUP.
//
//   korvane-automation-double [--tcp] [--console-type N] [--frames N] [--fault empty-slot|cut-short|mid-frame]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "testkit/fixtures/StopSignals.h"
#include "testkit/automation/AutomationDouble.h"

int main(int argc, char** argv) {
    using korvane::RecordTag;
    using korvane::testkit::AutomationDouble;
    AutomationDouble::Options options;
    int frames = 0;
    std::string fault;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--tcp") {
            options.transport = AutomationDouble::Transport::Tcp;
        } else if (argument == "--console-type" && i + 1 < argc) {
            options.consoleType = std::atoi(argv[++i]);
        } else if (argument == "--frames" && i + 1 < argc) {
            frames = std::atoi(argv[++i]);
        } else if (argument == "--fault" && i + 1 < argc) {
            fault = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--tcp] [--console-type N] [--frames N] [--fault empty-slot|cut-short|mid-frame]\n",
                         argv[0]);
            return 2;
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
