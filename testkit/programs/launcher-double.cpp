// korvane-launcher-double [--save-now] [--file PATH] [--wait-ms N]: SuiteLauncher's double on the
// message bus of the current suite root. With --save-now it broadcasts "msgServiceControl" 3, waits
// (10000 ms or N) for 4 and prints "saved <size of PATH when 4 came | missing> after <ms> ms" (exit 0)
// or "no answer after <ms> ms" (exit 1). Without it, it keeps the launcher's window, prints
// "heartbeats <n> restarts <n>" (DeskEngine's heartbeats, the restarts asked of it) for each line
// read on standard input and runs until SIGTERM, SIGINT or SIGHUP.

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>

#include "platform/process/CommandLine.h"
#include "testkit/fixtures/StdinLines.h"
#include "testkit/fixtures/StopSignals.h"
#include "testkit/launcher/LauncherDouble.h"

int main(int argc, char** argv) {
    const korvane::platform::CommandLine line(
        argc, argv,
        "usage: korvane-launcher-double [--save-now] [--file PATH] [--wait-ms N]\n"
        "SuiteLauncher's double on the message bus. --save-now broadcasts msgServiceControl 3, waits for 4\n"
        "(10000 ms or N) and prints \"saved <size of PATH when 4 came|missing> after <ms> ms\" (exit 0) or\n"
        "\"no answer after <ms> ms\" (exit 1). Otherwise prints \"heartbeats <n> restarts <n>\" for each input line\n"
        "and runs until SIGTERM, SIGINT or SIGHUP.\n");
    if (line.helpAsked()) return line.help();
    bool saveNow = false;
    std::optional<std::filesystem::path> file;
    std::chrono::milliseconds wait = korvane::testkit::LauncherDouble::kSaveWait;
    const auto& arguments = line.arguments();
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--save-now" && !saveNow) {
            saveNow = true;
        } else if (argument == "--file" && !file && i + 1 < arguments.size()) {
            file = arguments[++i];
        } else if (argument == "--wait-ms" && i + 1 < arguments.size() && !arguments[i + 1].empty() &&
                   arguments[i + 1].size() <= 7 && arguments[i + 1].find_first_not_of("0123456789") == std::string::npos) {
            wait = std::chrono::milliseconds(std::stol(arguments[++i]));
        } else {
            return line.refuseArgument(argument);
        }
    }
    korvane::testkit::StopSignals stopSignals;
    korvane::testkit::LauncherDouble launcher;
    if (saveNow) {
        const auto result = launcher.saveNow(wait, file);
        if (!result.saved) {
            std::cout << "no answer after " << result.waited.count() << " ms" << std::endl;
            return 1;
        }
        std::cout << "saved " << (result.fileSize ? std::to_string(*result.fileSize) : std::string("missing"))
                  << " after " << result.waited.count() << " ms" << std::endl;
        return 0;
    }
    std::cout << "ready" << std::endl;
    {
        korvane::testkit::StdinLines input(
            [&launcher](const std::string&) {
                std::cout << "heartbeats " << launcher.heartbeats() << " restarts " << launcher.restarts() << std::endl;
            });
        stopSignals.wait();
    }
    return 0;
}
