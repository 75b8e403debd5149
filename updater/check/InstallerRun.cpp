/*
 * Makes the installer executable, starts it in its own folder and waits for it up to the limit.
 */
#include "updater/check/InstallerRun.h"

#include <sys/stat.h>

#include "platform/process/ProcessTable.h"

namespace korvane {

InstallerRun::Outcome InstallerRun::Run(const std::filesystem::path& installer, std::chrono::milliseconds limit) {
    Outcome outcome;
    if (::chmod(installer.c_str(), 0700) != 0) return outcome;
    const auto pid = platform::ProcessTable::start(installer.filename().string(), {}, installer.parent_path());
    if (!pid) return outcome;
    outcome.started = true;
    if (!platform::ProcessTable::waitForExit(*pid, limit)) {
        platform::ProcessTable::kill(*pid);
        // Gives the killed installer time to go; exitStatus stays empty, so installed() is false.
        platform::ProcessTable::waitForExit(*pid, std::chrono::seconds(5));
        return outcome;
    }
    outcome.exitStatus = platform::ProcessTable::exitCode(*pid);
    return outcome;
}

}  // namespace korvane
