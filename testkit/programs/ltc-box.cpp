// The LTC reader box on the simulated serial line COMn of the current suite root: answers each
// poll with the running position until SIGTERM, SIGINT or SIGHUP.
//
//   korvane-ltc-box [--com N] [--fps 24|25|30] [--start HH:MM:SS:FF] [--drop-frame] [--fault bad-sum|silence]

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/process/CommandLine.h"
#include "testkit/fixtures/StopSignals.h"
#include "testkit/timecode/LtcReaderBox.h"

// Reads the options into one Options value and a separate fault, turns the start time into a frame
// number, and hands both to the box. The main thread then only waits for a stop signal, and prints
// the box's poll count before it ends. An argument that is unknown, lacks its value or fails its
// check ends the program before the box is created.
int main(int argc, char** argv) {
    using korvane::testkit::LtcReaderBox;
    const korvane::platform::CommandLine commandLine(
        argc, argv,
        "usage: korvane-ltc-box [--com N] [--fps 24|25|30] [--start HH:MM:SS:FF] [--drop-frame] [--fault bad-sum|silence]\n"
        "  the LTC reader box on the simulated serial line COMn (default 9) of the current suite root: answers\n"
        "  each poll byte 0xE9 with the 7-byte BCD reply of the running position until SIGTERM, SIGINT or SIGHUP\n");
    if (commandLine.helpAsked()) return commandLine.help();
    LtcReaderBox::Options options;
    LtcReaderBox::Fault fault = LtcReaderBox::Fault::None;
    int h = 0, m = 0, s = 0, f = 0;
    const auto& arguments = commandLine.arguments();
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        // atoi gives 0 for text that does not start with a number, so the test for more than 0
        // refuses such words along with zero and negative numbers.
        if (argument == "--com" && hasValue && std::atoi(arguments[i + 1].c_str()) > 0) {
            options.comNumber = std::atoi(arguments[++i].c_str());
        } else if (argument == "--fps" && hasValue &&
                   (arguments[i + 1] == "24" || arguments[i + 1] == "25" || arguments[i + 1] == "30")) {
            options.framesPerSecond = std::atoi(arguments[++i].c_str());
        } else if (argument == "--start" && hasValue &&
                   std::sscanf(arguments[i + 1].c_str(), "%d:%d:%d:%d", &h, &m, &s, &f) == 4 && h >= 0 && h < 24 &&
                   m >= 0 && m < 60 && s >= 0 && s < 60 && f >= 0 && f < 30) {
            // The sscanf in the condition has already stored the four fields, so only the value
            // has to be stepped over.
            ++i;
        } else if (argument == "--drop-frame") {
            options.status = 1;
        } else if (argument == "--fault" && hasValue && (arguments[i + 1] == "bad-sum" || arguments[i + 1] == "silence")) {
            fault = arguments[++i] == "bad-sum" ? LtcReaderBox::Fault::BadSum : LtcReaderBox::Fault::Silence;
        } else {
            return commandLine.refuseArgument(argument);
        }
    }
    // Worked out after the loop so that --fps may come before or after --start. At 25 fps,
    // 01:00:00:10 becomes 3600 * 25 + 10 = 90010. Without --start the fields are all 0 and so is
    // the frame. --drop-frame does not change this sum.
    options.startFrame = ((static_cast<std::int64_t>(h) * 60 + m) * 60 + s) * options.framesPerSecond + f;
    korvane::testkit::StopSignals stopSignals;
    LtcReaderBox box(options);
    box.SetFault(fault);
    std::printf("serving COM%d at %d fps\n", options.comNumber, options.framesPerSecond);
    // Into a pipe or file stdout is normally buffered in full, so without the flush a waiting test
    // would not see the line while the program runs.
    std::fflush(stdout);
    stopSignals.wait();
    std::printf("%llu polls answered\n", static_cast<unsigned long long>(box.PollsAnswered()));
    return 0;
}
