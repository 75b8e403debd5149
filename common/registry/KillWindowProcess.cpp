#include "common/registry/KillWindowProcess.h"

#include <unistd.h>

#include "platform/process/ProcessTable.h"
#include "platform/bus/WindowDirectory.h"

namespace korvane {

using platform::ProcessTable;
using platform::WindowDirectory;

bool KillWindowProcess(std::string_view windowClass, std::optional<std::chrono::milliseconds> wait) {
    if (const auto window = WindowDirectory::find(windowClass)) {
        const pid_t owner = window->ownerPid;
        // The process table refuses our own process and processes of other suites, so a
        // window of ours or a stale entry never ends the wrong program.
        if (owner != ::getpid() && ProcessTable::kill(owner)) {
            ProcessTable::waitForExit(owner, wait.value_or(kKillWindowProcessLongestWait));
        }
    }
    return !WindowDirectory::find(windowClass).has_value();
}

}  // namespace korvane
