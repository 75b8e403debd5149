// The automation front end on MixEngine's PC-client port: connects (directly to 6020 + n, or
// through the console-link bridge with --bridge), checks that MixEngine answers, asks for the
// time with a handle and enables local filing with a handle, registers a path's controls when
// asked (then every value of the path comes as ACS_ctrl_val), prints one line per TOPC answer
// read, then stays until SIGTERM, SIGINT or SIGHUP.
//
//   korvane-pc-client-double [--link N] [--bridge] [--answers N] [--register PATH]

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/process/CommandLine.h"
#include "testkit/fixtures/StopSignals.h"
#include "testkit/pcclient/PcClientDouble.h"

int main(int argc, char** argv) {
    using korvane::FromPcTag;
    using korvane::testkit::PcClientDouble;
    const korvane::platform::CommandLine commandLine(
        argc, argv,
        "usage: korvane-pc-client-double [--link N] [--bridge] [--answers N] [--register PATH]\n"
        "  The automation front end on MixEngine's PC-client port 6020 + N (default 1), or through the\n"
        "  console-link bridge (1000 + 2N) with --bridge: checks that MixEngine answers, asks for the time\n"
        "  and enables local filing, with --register registers the path's controls (handle 5), prints N answers\n"
        "  (default 2), then stays until SIGTERM, SIGINT or SIGHUP\n");
    if (commandLine.helpAsked()) return commandLine.help();
    PcClientDouble::Options options;
    int answers = 2;
    int registered = -1;
    const std::vector<std::string>& arguments = commandLine.arguments();
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == "--link" && hasValue) options.linkNumber = std::atoi(arguments[++i].c_str());
        else if (argument == "--bridge") options.route = PcClientDouble::Route::Bridge;
        else if (argument == "--answers" && hasValue) answers = std::atoi(arguments[++i].c_str());
        else if (argument == "--register" && hasValue) registered = std::atoi(arguments[++i].c_str());
        else return commandLine.refuseArgument(argument);
    }
    korvane::testkit::StopSignals stopSignals;
    PcClientDouble client(options);
    if (!client.connect()) {
        std::printf("not connected\n");
        return 1;
    }
    std::printf("connected\n");
    std::fflush(stdout);
    client.send(FromPcTag::ACS_check_booted, {0});
    client.send(FromPcTag::ACS_read_time, {7});
    client.send(FromPcTag::ACS_enable_local_filing, {9, std::uint8_t{1}, std::uint8_t{0}});
    if (registered >= 0) client.send(FromPcTag::ACS_ctrl_register, {5, registered, std::uint8_t{1}});
    for (int i = 0; i < answers; ++i) {
        const auto answer = client.next();
        if (!answer) {
            std::printf("no answer\n");
            return 1;
        }
        std::printf("%s\n", korvane::AutomationTags::describe(korvane::TagDirection::ToPc, *answer).c_str());
        std::fflush(stdout);
    }
    stopSignals.wait();
    return 0;
}
