// The screen's services: the serial ports present, and a running program's process and main
// window, found through the suite's process table and window directory.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "deskscreen/core/ComPortEnumeration.h"
#include "deskscreen/core/WindowsData.h"
#include "framework/windows/WinDefs.h"
#include "platform/bus/WindowDirectory.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/fixtures/ChildProcess.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace {

using korvane::CWindowsData;
using korvane::platform::WindowDirectory;
using korvane::testkit::ScopedSuite;
namespace fs = std::filesystem;

// A program of the suite with two top-level windows: the first made is its main window.
KORVANE_CHILD_ROLE(twoWindows) {
    // The order of the two calls matters twice: the first window made counts as the main one, and
    // the test waits for the second, by which time the first is surely there.
    WindowDirectory::add("ServiceProbeMain", "main");
    WindowDirectory::add("ServiceProbeTool", "tool");
    // pause returns after a handled signal, so the loop keeps the process and its windows alive
    // until the test kills it.
    for (;;) ::pause();
}

// The name of the running executable without its folder. The child process runs under the same
// image name, which is why it can be looked up by it.
std::string SelfImage() { return fs::read_symlink("/proc/self/exe").filename().string(); }

TEST(ScreenServices, ComPortsAreTheNamedPortsPresentWithTheirDescriptions) {
    ScopedSuite suite;
    const fs::path dev = korvane::platform::SuiteRoot::path() / "dev";
    fs::create_directories(dev);
    // A simulated port is a Unix socket; a link names a device; anything else is no port.
    const auto makeSocket = [&](const std::string& name) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (dev / name).string();
        // Strictly less, so that at least one zero byte of the cleared address remains behind the
        // path as its end.
        ASSERT_LT(path.size(), sizeof(address.sun_path));
        std::copy(path.begin(), path.end(), address.sun_path);
        // bind creates the socket file, and closing the descriptor does not remove it. The port
        // therefore stays present in the folder although nobody listens on it.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);
    };
    // The names try the rules one by one: lower case is accepted and 200 is in range, while LPT1
    // has the wrong prefix, COM has no number, COM3A has a letter after it and COM256 lies above
    // the limit of 255.
    makeSocket("com7");
    makeSocket("COM200");
    makeSocket("LPT1");
    makeSocket("COM");
    makeSocket("COM3A");
    makeSocket("COM256");
    // The target exists, so COM9 is a present port, and its description is the path the link
    // points to.
    fs::create_symlink("/dev/null", dev / "COM9");
    fs::create_symlink(dev / "gone", dev / "COM10");  // a device that is unplugged

    // Both lists start with an old entry, which the call must drop and not append to.
    std::vector<std::uint32_t> ports{99};
    std::vector<std::string> descriptions{"stale"};
    ASSERT_TRUE(korvane::EnumerateComPortsSetupApi(ports, descriptions));

    ASSERT_EQ(ports.size(), descriptions.size());
    EXPECT_TRUE(std::is_sorted(ports.begin(), ports.end()));
    const auto descriptionOf = [&](std::uint32_t port) -> std::string {
        const auto at = std::find(ports.begin(), ports.end(), port);
        return at == ports.end() ? "absent" : descriptions[static_cast<std::size_t>(at - ports.begin())];
    };
    EXPECT_EQ(descriptionOf(7), "simulated");
    EXPECT_EQ(descriptionOf(200), "simulated");
    EXPECT_EQ(descriptionOf(9), "/dev/null");
    EXPECT_EQ(descriptionOf(99), "absent") << "the lists were not emptied first";
    // The root's unplugged COM10 may not stand in for a system port of that number.
    EXPECT_NE(descriptionOf(10), "simulated");
    // The computer's own ports may be listed too, so the test checks the range of every number and
    // does not compare the whole list.
    for (const std::uint32_t port : ports) EXPECT_TRUE(port >= 1 && port <= 255) << port;
}

TEST(ScreenServices, ARunningProgramIsFoundWithItsFirstWindow) {
    ScopedSuite suite;
    korvane::testkit::ChildProcess program("twoWindows");
    ASSERT_TRUE(korvane::testkit::eventually([] { return WindowDirectory::find("ServiceProbeTool").has_value(); }));
    const auto main = WindowDirectory::find("ServiceProbeMain");
    ASSERT_TRUE(main.has_value());

    const CWindowsData data;
    std::string upper = SelfImage();
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    // The same program by three spellings: upper or lower case and an added ".EXE" make no
    // difference to the lookup.
    for (const std::string& name : {SelfImage(), upper, upper + ".EXE"}) {
        SCOPED_TRACE(name);
        // Set back to 0 for each name, so that the pid found for the one before cannot pass for
        // this one.
        pid_t pid = 0;
        EXPECT_TRUE(data.FindProcessId(name, pid));
        // This test runs under the same image name as the child, so the lookup has to pass over
        // the caller to give the child's pid.
        EXPECT_EQ(pid, program.pid());
        EXPECT_EQ(data.FindWindowByProcessName(name), korvane::HwndFromNumber(main->handle));
    }

    std::string name = "stale";
    EXPECT_TRUE(data.GetProcessName(program.pid(), name));
    std::string lower = SelfImage();
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // The name comes back in lower case, whatever the case of the file on disk.
    EXPECT_EQ(name, lower);
    EXPECT_EQ(data.FindMainWindow(program.pid()), korvane::HwndFromNumber(main->handle));

    program.kill();
    // The lookups below need the process ended, not merely signalled, so the wait comes before
    // them.
    program.wait();
    pid_t pid = 0;
    EXPECT_FALSE(data.FindProcessId(SelfImage(), pid)) << "the calling process never counts";
    EXPECT_FALSE(data.GetProcessName(program.pid(), name));
    // A failed lookup empties the string and does not leave the name from the successful call
    // above.
    EXPECT_EQ(name, "");
    EXPECT_EQ(data.FindMainWindow(program.pid()), nullptr) << "an ended program's windows do not count";
    EXPECT_EQ(data.FindWindowByProcessName("NeverStarted"), nullptr);
}

}  // namespace
