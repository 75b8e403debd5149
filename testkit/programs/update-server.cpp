// The update server's double for ./run and tests between programs: serves a folder as
// "/ftp/Korvane/" on 127.0.0.1 until SIGTERM/SIGINT/SIGHUP and prints its address first.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/process/CommandLine.h"
#include "testkit/fixtures/StopSignals.h"
#include "testkit/update/UpdateServer.h"

namespace {

constexpr const char* kUsage =
    "usage: korvane-update-server FOLDER\n"
    "The update server's double: serves the files of FOLDER as /ftp/Korvane/<name> over HTTP on\n"
    "127.0.0.1, port 8021 plus the suite's port offset (404 for anything else), prints its address\n"
    "(the value for HKLM Software\\ZETVELK\\Korvane \"UpdateBaseAddress\") and runs until SIGTERM, SIGINT\n"
    "or SIGHUP.\n";

}  // namespace

int main(int argc, char** argv) {
    const korvane::platform::CommandLine line(argc, argv, kUsage);
    if (line.helpAsked()) return line.help();
    const auto& arguments = line.arguments();
    // With no argument there is none to name in the refusal, so an empty text is passed. Returning
    // here also keeps arguments[0] below valid.
    if (arguments.empty()) return line.refuseArgument("");
    // A leading dash is refused even for a lone argument, so a mistyped option is not taken for a
    // folder. With two or more arguments the loop already returns at the first one.
    for (const std::string& argument : arguments)
        if (argument.starts_with("-") || arguments.size() > 1) return line.refuseArgument(argument);
    if (!std::filesystem::is_directory(arguments[0])) {
        std::fprintf(stderr, "korvane-update-server: %s is not a folder\n", arguments[0].c_str());
        return 2;
    }
    korvane::testkit::StopSignals signals;
    korvane::testkit::UpdateServer server(arguments[0]);
    std::printf("%s\n", server.address().c_str());
    // Standard output is usually buffered in full when it goes to a pipe, so without the flush a
    // program waiting for the address could get nothing while the server runs.
    std::fflush(stdout);
    signals.wait();
    return 0;
}
