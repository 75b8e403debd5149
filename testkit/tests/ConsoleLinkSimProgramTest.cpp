// The simulator as a program of its own, as ./run and tests between programs start it.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/TcpSocket.h"
#include "testkit/ScopedSuite.h"

extern char** environ;

using korvane::platform::TcpSocket;
using korvane::testkit::ScopedSuite;
using namespace std::chrono_literals;

namespace {

constexpr auto kGenerous = 20s;

std::filesystem::path simulatorProgram() {
    // Found beside the running test binary, so the working directory does not matter.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "korvane-console-link-sim";
}

// Starts the simulator with the given arguments and returns its process id without waiting for it
// to be ready. The program is named by its full path because posix_spawn does not search PATH.
std::optional<pid_t> start(const std::vector<std::string>& args) {
    std::vector<std::string> all{simulatorProgram().string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `all`, so the loop takes references, and `all` must
    // not change until the spawn is done.
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return std::nullopt;
    return pid;
}

// The exit code, or nullopt when the program has not ended within the time.
std::optional<int> waitForExit(pid_t pid, std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    int status = 0;
    // With WNOHANG, waitpid returns 0 as long as the child runs, which lets the loop watch the
    // deadline between short sleeps.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(2ms);
    }
    // A death by signal is mapped above the usual exit codes, as shells do: SIGKILL, number 9,
    // gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Ends the program however the test ends.
struct Running {
    // Must be reset once the process has been reaped, as its number may then belong to another
    // process that the destructor would kill.
    std::optional<pid_t> pid;
    ~Running() {
        if (pid && *pid > 0 && ::kill(*pid, SIGKILL) == 0) waitForExit(*pid, kGenerous);
    }
};

}  // namespace

TEST(ConsoleLinkSimProgramTest, ServesTheLinksItIsGivenUntilTerminated) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    ASSERT_TRUE(std::filesystem::exists(simulatorProgram()));
    const std::optional<pid_t> pid = start({"4"});
    ASSERT_TRUE(pid);
    Running running{*pid};

    TcpSocket data;
    const auto deadline = std::chrono::steady_clock::now() + kGenerous;
    // The spawn returns before the program listens, so failed connects are repeated until the
    // deadline.
    while (data.connect("127.0.0.1", 1008, kGenerous) != TcpSocket::ConnectStatus::Connected) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the simulator never listened";
        std::this_thread::sleep_for(5ms);
    }
    // The simulator sends one byte unasked on connecting. It has to be read first, or it would be
    // taken for the answer to the check below.
    std::vector<std::uint8_t> greeting(1);
    EXPECT_TRUE(data.readExact(greeting, kGenerous).ok());
    const std::vector<std::uint8_t> check{1, 0, 0, 0, 91};
    EXPECT_TRUE(data.write(check, kGenerous).ok());
    std::vector<std::uint8_t> answer(1);
    EXPECT_TRUE(data.readExact(answer, kGenerous).ok());
    EXPECT_EQ(answer[0], 47);

    ::kill(*pid, SIGTERM);
    const std::optional<int> exitCode = waitForExit(*pid, kGenerous);
    if (exitCode) running.pid.reset();
    EXPECT_EQ(exitCode, 0);
}

TEST(ConsoleLinkSimProgramTest, RefusesALinkThatIsNotANumber) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    for (const char* bad : {"x", "-1", "256", ""}) {
        const std::optional<pid_t> pid = start({bad});
        ASSERT_TRUE(pid);
        // One guard for each round, so a program that wrongly keeps running is killed before the
        // next one starts. No signal is sent here: the program has to end by itself.
        Running running{pid};
        const std::optional<int> exitCode = waitForExit(*pid, kGenerous);
        if (exitCode) running.pid.reset();
        EXPECT_EQ(exitCode, 2) << '"' << bad << '"';
    }
}
