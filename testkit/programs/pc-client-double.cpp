// The automation front end on MixEngine's PC-client port: connects (directly to 6020 + n, or
// through the console-link bridge with --bridge), checks that MixEngine answers, asks for the
// time with a handle and enables local filing with a handle, registers a path's controls when
// asked (then every value of the path comes as ACS_ctrl_val), prints one line per TOPC answer
// read (with --follow every answer that comes after them too), then stays until SIGTERM, SIGINT
// or SIGHUP. With --load-pass it asks MixEngine to load
// the pass file at PATH instead, prints every answer until the load's answer to the local-filing
// handle, or "no answer to the pass load" when none comes within the wait, and ends.
//
//   korvane-pc-client-double [--link N] [--bridge] [--answers N] [--register PATH] [--follow]
//                            [--load-pass PATH [--flags N] [--wait-ms N]]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/CommandLine.h"
#include "testkit/fixtures/StopSignals.h"
#include "testkit/pcclient/PcClientDouble.h"

namespace {

using korvane::TagMessage;
using korvane::TopcTag;
using korvane::testkit::PcClientDouble;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kLocalFilingHandle = 9;

void Print(const TagMessage& answer) {
    std::printf("%s\n", korvane::AutomationTags::describe(korvane::TagDirection::ToPc, answer).c_str());
    std::fflush(stdout);
}

// The load's answer is ACS_result to the local-filing handle; a refused load is answered with
// nothing. Every other answer that comes meanwhile is printed too.
int LoadPass(PcClientDouble& client, const std::string& path, std::int32_t flags, std::chrono::milliseconds wait) {
    if (!client.requestPassLoad(kLocalFilingHandle, flags, path)) {
        std::printf("the pass load could not be sent\n");
        return 1;
    }
    std::printf("asked to load the pass %s (flags %d)\n", path.c_str(), flags);
    std::fflush(stdout);
    const auto deadline = Clock::now() + wait;
    while (Clock::now() < deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        const std::optional<TagMessage> answer = client.next(std::max(left, std::chrono::milliseconds(1)));
        if (!answer) break;
        Print(*answer);
        if (answer->tag() == static_cast<std::uint8_t>(TopcTag::ACS_result) && answer->number(1) == kLocalFilingHandle) {
            std::printf("pass loaded: %s\n", path.c_str());
            return 0;
        }
    }
    std::printf("no answer to the pass load within %lld ms: not loaded\n", static_cast<long long>(wait.count()));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using korvane::FromPcTag;
    const korvane::platform::CommandLine commandLine(
        argc, argv,
        "usage: korvane-pc-client-double [--link N] [--bridge] [--answers N] [--register PATH] [--follow]\n"
        "                                [--load-pass PATH [--flags N] [--wait-ms N]]\n"
        "  The automation front end on MixEngine's PC-client port 6020 + N (default 1), or through the\n"
        "  console-link bridge (1000 + 2N) with --bridge: checks that MixEngine answers, asks for the time\n"
        "  and enables local filing (handle 9), with --register (again for more) registers the path's\n"
        "  controls (handle 5),\n"
        "  prints N answers (default 2) and with --follow every later one, then stays until SIGTERM, SIGINT\n"
        "  or SIGHUP.\n"
        "  --load-pass asks MixEngine to load the pass file at PATH (a suite path such as C:\\passes\\a.auto)\n"
        "  with the load flags N (default 0), prints every answer until the load's answer (ACS_result to\n"
        "  handle 9: \"pass loaded\", exit code 0) or, when none comes within the wait (default 5000 ms),\n"
        "  \"no answer to the pass load\" (exit code 1; a refused load is answered with nothing), and ends\n");
    if (commandLine.helpAsked()) return commandLine.help();
    PcClientDouble::Options options;
    int answers = 2;
    std::vector<int> registered;
    bool follow = false;
    std::optional<std::string> passPath;
    std::int32_t flags = 0;
    std::chrono::milliseconds wait{5000};
    const std::vector<std::string>& arguments = commandLine.arguments();
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == "--link" && hasValue) options.linkNumber = std::atoi(arguments[++i].c_str());
        else if (argument == "--bridge") options.route = PcClientDouble::Route::Bridge;
        else if (argument == "--answers" && hasValue) answers = std::atoi(arguments[++i].c_str());
        else if (argument == "--register" && hasValue) registered.push_back(std::atoi(arguments[++i].c_str()));
        else if (argument == "--follow") follow = true;
        else if (argument == "--load-pass" && hasValue) passPath = arguments[++i];
        else if (argument == "--flags" && hasValue) flags = std::atoi(arguments[++i].c_str());
        else if (argument == "--wait-ms" && hasValue) wait = std::chrono::milliseconds(std::atoi(arguments[++i].c_str()));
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
    client.send(FromPcTag::ACS_enable_local_filing, {kLocalFilingHandle, std::uint8_t{1}, std::uint8_t{0}});
    for (const int path : registered) client.send(FromPcTag::ACS_ctrl_register, {5, path, std::uint8_t{1}});
    for (int i = 0; i < answers; ++i) {
        const auto answer = client.next();
        if (!answer) {
            std::printf("no answer\n");
            return 1;
        }
        Print(*answer);
    }
    if (passPath) return LoadPass(client, *passPath, flags, wait);
    std::atomic<bool> stopping{false};
    std::thread reader;
    if (follow) {
        reader = std::thread([&] {
            while (!stopping.load())
                if (const auto answer = client.next(std::chrono::milliseconds(200))) Print(*answer);
        });
    }
    stopSignals.wait();
    stopping.store(true);
    if (reader.joinable()) reader.join();
    return 0;
}
