// ./run's start script as a terminal sees it: Ctrl-C goes to the terminal's whole foreground
// process group (the script, its log printer and the tail that feeds it), and the suite's last
// milestones ("Ending the suite", "The suite has ended") must still reach the terminal, the
// script's own "The suite has ended." last. The build folder holds small stand-ins for the
// launcher and the simulators, so only the script is under test.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/Files.h"
#include "testkit/fixtures/ScopedSuite.h"

extern char** environ;

namespace korvane {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kPatience = 60s;

// A line of a program's event log, as the programs write it.
constexpr const char* kLogLine = R"sh(log() { printf '%s [%d] info: %s\n' "$(date '+%F %T.000')" $$ "$1" >>"$KORVANE_ROOT/log/SuiteLauncher.log"; })sh";

void WriteProgram(const fs::path& path, const std::string& body) {
    std::ofstream(path) << "#!/usr/bin/env bash\n" << body;
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

// The build folder: a launcher that runs until SIGTERM and then logs the suite's end as the real
// one does (it runs in a session of its own on a terminal, so Ctrl-C never reaches it), and
// simulators that say they are ready.
fs::path MakeBuild(const fs::path& root) {
    const fs::path bin = root / "build" / "bin";
    fs::create_directories(bin);
    WriteProgram(bin / "SuiteLauncher", std::string(kLogLine) + R"sh(
trap '' INT
trap 'log "Ending the suite"; log "The suite has ended"; kill $pause 2>/dev/null; exit 253' TERM
log "DeskScreen Process is RUNNING: 1"
while :; do sleep 1000 & pause=$!; wait $pause; done
)sh");
    WriteProgram(bin / "console-sim", R"sh(
for n in $(seq 15); do echo "link $n"; done
exec sleep 1000
)sh");
    WriteProgram(bin / "korvane-console-link-sim", R"sh(
echo "console link 0"
exec sleep 1000
)sh");
    return root / "build";
}

class StartSuiteScriptTest : public ::testing::Test {
protected:
    ~StartSuiteScriptTest() override {
        if (m_pid > 0) {
            ::killpg(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (HasFailure()) std::cerr << "--- what the terminal showed\n" << testkit::fileText(Output());
    }

    fs::path Output() const { return m_Suite.root() / "terminal.out"; }
    bool Shows(const std::string& text) const { return testkit::fileText(Output()).find(text) != std::string::npos; }

    // The script in a session of its own, as a terminal's shell starts a command.
    void Start() {
        const fs::path build = MakeBuild(m_Suite.root());
        const std::string script = KORVANE_START_SUITE;
        const std::string output = Output().string();
        const std::string buildText = build.string();
        std::vector<char*> argv{const_cast<char*>("bash"), const_cast<char*>(script.c_str()),
                                const_cast<char*>(buildText.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        ASSERT_EQ(::posix_spawn(&m_pid, "/bin/bash", &actions, &attributes, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }

    // Ctrl-C as the terminal sends it: to the whole foreground process group.
    bool CtrlC() {
        if (::killpg(m_pid, SIGINT) != 0) return false;
        int status = 0;
        const bool ended = testkit::eventually([&] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid; }, kPatience);
        if (ended) m_pid = 0;
        return ended;
    }

    std::vector<std::string> Lines() const {
        std::istringstream in(testkit::fileText(Output()));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) lines.push_back(line);
        return lines;
    }

    testkit::ScopedSuite m_Suite;
    pid_t m_pid = 0;
};

TEST_F(StartSuiteScriptTest, AfterCtrlCTheTerminalsLastLinesSayTheSuiteEnded) {
    Start();
    ASSERT_TRUE(testkit::eventually([&] { return Shows("[SuiteLauncher] DeskScreen Process is RUNNING"); }, kPatience))
        << "the launcher's milestone reaches the terminal";
    // Installed as a second name of the built file: a suite root costs no room.
    EXPECT_TRUE(fs::equivalent(m_Suite.root() / "build" / "bin" / "SuiteLauncher",
                               m_Suite.root() / "C" / "Korvane" / "SuiteLauncher"));
    ASSERT_TRUE(CtrlC()) << "the script ends on Ctrl-C";
    const std::vector<std::string> lines = Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "The suite has ended.");
    const auto at = [&](const std::string& text) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
        return -1;
    };
    const int ending = at("[SuiteLauncher] Ending the suite");
    const int ended = at("[SuiteLauncher] The suite has ended");
    EXPECT_GE(ending, 0) << "the launcher's last milestones reach the terminal after Ctrl-C";
    EXPECT_GT(ended, ending);
    EXPECT_GE(at("SuiteLauncher ended normally (exit code -3)"), 0);
}

TEST_F(StartSuiteScriptTest, CtrlCBeforeTheLauncherRunsStillEndsWithTheSuitesEnd) {
    Start();
    ASSERT_TRUE(testkit::eventually([&] { return Shows("Started the console simulator"); }, kPatience));
    ASSERT_TRUE(CtrlC());
    const std::vector<std::string> lines = Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "The suite has ended.");
}

}  // namespace
}  // namespace korvane
