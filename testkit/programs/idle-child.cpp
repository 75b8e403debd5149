// A program that does nothing until it is killed: the stand-in for a suite program in tests
// that start, find and kill processes. With a number as its argument it exits at once with
// that code instead. With --resident it first fills that many MiB of memory of its own: the
// kernel frees them before the process counts as ended, so its end after a kill takes a while
// (tens of milliseconds for a few hundred MiB), as a large program's does.
//
// It never outlives the test that started it: it dies with its parent, and after ten minutes
// whatever happens.

#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/process/CommandLine.h"

namespace {

constexpr const char* kUsage =
    "usage: korvane-idle-child [exit code | --resident MiB]\n"
    "Waits until it is killed (or its parent ends); with an exit code, ends at once with it;\n"
    "with --resident, waits holding that much memory filled.\n";

// A whole number, or nothing.
bool ReadNumber(const std::string& text, long& value) {
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    const korvane::platform::CommandLine line(argc, argv, kUsage);
    if (line.helpAsked()) return line.help();
    const std::vector<std::string>& arguments = line.arguments();
    long resident = 0;
    if (!arguments.empty() && arguments[0] == "--resident") {
        if (arguments.size() < 2 || !ReadNumber(arguments[1], resident) || resident < 0 || resident > 4096)
            return line.refuseArgument(arguments.size() < 2 ? arguments[0] : arguments[1]);
        if (arguments.size() > 2) return line.refuseArgument(arguments[2]);
    } else if (!arguments.empty()) {
        long code = 0;
        if (!ReadNumber(arguments[0], code)) return line.refuseArgument(arguments[0]);
        if (arguments.size() > 1) return line.refuseArgument(arguments[1]);
        return static_cast<int>(code);
    }
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) return 1;  // the parent ended before the line above took effect
    ::alarm(600);
    if (resident > 0) {
        const std::size_t bytes = static_cast<std::size_t>(resident) << 20;
        void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) return 1;
        std::memset(memory, 1, bytes);
    }
    for (;;) ::pause();
}
