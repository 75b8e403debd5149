// A program that does nothing until it is killed: the stand-in for a suite program in tests
// that start, find and kill processes. With a number as its argument it exits at once with
// that code instead.
//
// It never outlives the test that started it: it dies with its parent, and after ten minutes
// whatever happens.

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/process/CommandLine.h"

namespace {

constexpr const char* kUsage =
    "usage: korvane-idle-child [exit code]\n"
    "Waits until it is killed (or its parent ends); with an exit code, ends at once with it.\n";

}  // namespace

int main(int argc, char** argv) {
    const korvane::platform::CommandLine line(argc, argv, kUsage);
    if (line.helpAsked()) return line.help();
    if (!line.arguments().empty()) {
        const std::string& argument = line.arguments()[0];
        char* end = nullptr;
        const long code = std::strtol(argument.c_str(), &end, 10);
        if (argument.empty() || *end != '\0') return line.refuseArgument(argument);
        if (line.arguments().size() > 1) return line.refuseArgument(line.arguments()[1]);
        return static_cast<int>(code);
    }
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) return 1;  // the parent ended before the line above took effect
    ::alarm(600);
    for (;;) ::pause();
}
