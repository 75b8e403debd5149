/*
 * Mounts the host's share at a drive's folder, or logs the command that would do it. Map creates
 * the folder, asks the System functions whether something is mounted there and whether this
 * process can mount, then runs the mount or falls back to the log. The default System uses the
 * helpers below, which read the kernel's mount table and run the mount program as a child process;
 * another System can replace them without touching Map.
 */
#include "launcher/hostlink/MapHostDrive.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/printf.h>

#include "common/base/EventLogEntry.h"
#include "common/names/RegistryNames.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "platform/process/ProcessTable.h"
#include "platform/system/SuiteRoot.h"
#include "platform/system/UsbDrive.h"

namespace korvane {

namespace {

namespace fs = std::filesystem;

constexpr const char* kMountProgram = "mount.cifs";
constexpr const char* kMountFolders[] = {"/sbin", "/usr/sbin"};

// Gives the folder that holds the program, not the program's path. An empty path means neither
// folder has it, which both callers test for.
fs::path MountFolder() {
    std::error_code error;
    for (const char* folder : kMountFolders)
        if (fs::exists(fs::path(folder) / kMountProgram, error)) return folder;
    return {};
}

// Whether the folder is a mount point of the kernel's mount table (read as the USB drive finder
// reads it, escapes undone).
bool IsMountPoint(const std::string& folder) {
    std::ifstream in("/proc/self/mounts");
    std::stringstream text;
    text << in.rdbuf();
    std::error_code error;
    // The kernel lists resolved paths, so a suite root reached through a symbolic link would not
    // match without this.
    const fs::path wanted = fs::weakly_canonical(folder, error);
    const auto mounts = platform::UsbDrive::parseMountTable(text.str());
    return std::any_of(mounts.begin(), mounts.end(), [&](const platform::UsbDrive::Mount& m) { return m.mountPoint == wanted; });
}

// Blocks the caller for up to kMountWaitMs (30 seconds). A child still running then is killed and
// counts as a failed mount, as does a nonzero exit code.
bool RunMount(const std::vector<std::string>& arguments) {
    const fs::path folder = MountFolder();
    if (folder.empty()) return false;
    const std::optional<pid_t> pid = platform::ProcessTable::start(kMountProgram, arguments, folder);
    if (!pid) return false;
    if (!platform::ProcessTable::waitForExit(*pid, std::chrono::milliseconds(CMapHostDrive::kMountWaitMs))) {
        platform::ProcessTable::kill(*pid);
        return false;
    }
    return platform::ProcessTable::exitCode(*pid) == 0;
}

// One argument as a shell would need it typed.
std::string Quoted(const std::string& argument) {
    // Inside single quotes the shell takes everything literally except the quote itself, so that
    // one closes the string, adds an escaped quote and reopens it: Bob's becomes 'Bob'\''s'.
    std::string quoted = "'";
    for (char c : argument) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

std::string CMapHostDrive::ConfiguredShare(const std::string& host) {
    std::string share;
    CLocalMachineRegistryObject().ReadString(SuiteRegistryKey, kShareValueName, share, "");
    if (!share.empty()) return share;
    return "\\\\" + host + "\\" + kDefaultShareName;
}

CMapHostDrive::CMapHostDrive()
    : CMapHostDrive(System{[] { return geteuid() == 0 && !MountFolder().empty(); }, IsMountPoint, RunMount}) {}

CMapHostDrive::CMapHostDrive(System system) : m_System(std::move(system)) {}

std::vector<std::string> CMapHostDrive::MountArguments(std::string_view remoteName, const std::string& folder,
                                                       std::string_view user) {
    std::string share(remoteName);
    // \\host\Hard Disk becomes //host/Hard Disk. The space needs no escape, because the share is
    // passed as one argument of its own.
    std::replace(share.begin(), share.end(), '\\', '/');
    const std::string options =
        user.empty() ? std::string("guest") : fmt::sprintf("username=%s", std::string(user));
    return {share, folder, "-o", options};
}

bool CMapHostDrive::Map(std::string_view localName, std::string_view remoteName, std::string_view user,
                        std::string_view password) {
    (void)password;  // mount.cifs asks for it
    const std::string local(localName), remote(remoteName);
    // The added backslash makes "N:" the root of the drive, "N:\", which maps to the folder N in
    // the suite root.
    const std::string folder = platform::SuiteRoot::mapPath(local + "\\").string();
    std::error_code error;
    fs::create_directories(folder, error);
    CEventLogEntry log;
    if (m_System.isMounted(folder)) {
        log.LogInformation(fmt::sprintf("Drive %s is mounted at %s already; it stays as it is", local, folder));
        return true;
    }
    const std::vector<std::string> arguments = MountArguments(remoteName, folder, user);
    // Kept for the log level below, which has to tell a failed mount from one that was not tried.
    const bool canMount = m_System.canMount();
    if (canMount && m_System.mount(arguments)) {
        log.LogInformation(fmt::sprintf("Drive %s is the host's share %s, mounted at %s", local, remote, folder));
        return true;
    }
    std::string command = std::string(kMountProgram);
    for (const std::string& argument : arguments) command += " " + Quoted(argument);
    const std::string text =
        fmt::sprintf("Drive %s (the host's share %s) is not mounted; as root run: %s", local, remote, command);
    // A mount that failed is a fault; a machine that mounts nothing itself leaves it to the operator.
    if (canMount) log.LogWarning(text);
    else log.LogInformation(text);
    return false;
}

}  // namespace korvane
