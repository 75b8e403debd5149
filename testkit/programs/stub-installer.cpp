// A release's installer as SuiteUpdater runs it, for tests: served as "KorvaneV<version>B<build>.exe"
// and run with no arguments in the suite's environment. It appends one line to
// <suite root>/log/stub-installer.calls ("started <argument count> <working folder>"), then does
// what <suite root>/stub-installer.plan says, one word a line: "start-launcher" waits (up to
// 60 s) until the SuiteLauncher that was told to exit has gone, as an installer waits for the
// suite to close, then starts SuiteLauncher from the program folder; "exit N" ends with status N
// (default 0).

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <fstream>
#include <string>

#include "platform/process/CommandLine.h"
#include "platform/process/ProcessTable.h"
#include "platform/system/SuiteRoot.h"

namespace {

constexpr const char* kUsage =
    "usage: korvane-stub-installer\n"
    "An installer's stand-in: records its start in <suite root>/log/stub-installer.calls, then follows\n"
    "<suite root>/stub-installer.plan (\"start-launcher\": starts SuiteLauncher; \"exit N\": its status).\n";

}  // namespace

int main(int argc, char** argv) {
    const korvane::platform::CommandLine line(argc, argv, kUsage);
    if (line.helpAsked()) return line.help();
    // An installer is run with no arguments; one given any was not started the updater's way.
    if (!line.arguments().empty()) return line.refuseArgument(line.arguments().front());
    namespace fs = std::filesystem;
    const fs::path root = korvane::platform::SuiteRoot::path();
    fs::create_directories(root / "log");
    std::error_code error;
    std::ofstream(root / "log" / "stub-installer.calls", std::ios::app)
        << "started " << line.arguments().size() << " " << fs::current_path(error).string() << "\n";
    int status = 0;
    std::ifstream plan(root / "stub-installer.plan");
    std::string word;
    while (plan >> word) {
        if (word == "start-launcher") {
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (korvane::platform::ProcessTable::isRunning("SuiteLauncher") && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            korvane::platform::ProcessTable::start("SuiteLauncher");
        }
        else if (word == "exit") plan >> status;
    }
    return status;
}
