// The console-sim program, run as ./run and the cross-program tests run it.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/RegistryStore.h"
#include "platform/SerialPort.h"
#include "testkit/ScopedSuite.h"

extern char** environ;

using korvane::platform::ReadTimeouts;
using korvane::platform::SerialPort;
using korvane::testkit::ScopedSuite;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

namespace {

// The program with its output on pipes; killed if the test leaves it running.
class Program {
public:
    // Starts console-sim, found beside the test binary, with the desk file as its only argument.
    // Its output and error streams go to separate pipes, so the tests can read each on its own.
    explicit Program(const fs::path& deskFile) {
        const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "console-sim";
        int out[2];
        int err[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The file actions run in the child only: the write ends become its streams 1 and 2, and
        // the read ends, which belong to the test, are closed there.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        const std::string programText = program.string();
        const std::string deskText = deskFile.string();
        // The argument array wants non-const pointers. Both strings are named locals so that they
        // outlive the spawn call.
        char* argv[] = {const_cast<char*>(programText.c_str()), const_cast<char*>(deskText.c_str()), nullptr};
        const int spawned = posix_spawn(&m_pid, programText.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        // The parent's write ends are closed by now. Were they left open, the read ends would
        // never report end of file, and readLine would wait out its deadline after the program had
        // ended.
        m_out = out[0];
        m_err = err[0];
        if (spawned != 0) throw std::runtime_error("cannot start " + programText);
    }
    ~Program() {
        // exitCode sets m_pid to 0, and the test here matters: kill with a pid of 0 would signal
        // the test's own process group.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_out);
        ::close(m_err);
    }

    // The next line of its standard output; empty when none comes in time or it closed.
    std::string line() { return readLine(m_out, m_outBuffer); }
    std::string errorLine() { return readLine(m_err, m_errBuffer); }

    // Gives 0 only if the program handles SIGTERM and exits normally. Dying from the signal,
    // number 15, would give 143.
    int stop() {
        ::kill(m_pid, SIGTERM);
        return exitCode();
    }
    // Blocks without a time limit until the program ends, and reaps it. Call it once, directly or
    // through stop, as m_pid is cleared afterwards.
    int exitCode() {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    // Returns one line without its newline. A read may bring several lines, so the rest stays in
    // the caller's buffer: after "a\nb\nc" arrives, the first call returns "a", the second "b"
    // without reading, and "c" waits for its newline.
    static std::string readLine(int fd, std::string& buffer) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        for (;;) {
            if (const auto end = buffer.find('\n'); end != std::string::npos) {
                std::string line = buffer.substr(0, end);
                buffer.erase(0, end + 1);
                return line;
            }
            // Recomputed in each round, so the 20 seconds cover the whole line and not each piece
            // of it.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd pfd{fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) return {};
            char chunk[256];
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            // At end of file an unfinished line stays in the buffer and is not returned.
            if (n <= 0) return {};
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }

    pid_t m_pid = 0;
    int m_out = -1;
    int m_err = -1;
    std::string m_outBuffer;
    std::string m_errBuffer;
};

}  // namespace

TEST(ConsoleSimProgramTest, ServesTheDeskUntilToldToStop) {
    ScopedSuite suite;
    // The engine's ports moved by two, as a configured offset moves them.
    const auto key = korvane::platform::RegistryStore::instance()
                         .createKey(korvane::platform::Hive::CurrentUser, "Software\\ZETVELK\\Korvane")
                         .key;
    key->setValue("NewComPort1", korvane::platform::RegistryValue::dword(0));
    key->setValue("ComPort", korvane::platform::RegistryValue::dword(2));
    const fs::path desk = suite.root() / "my.desk";
    std::ofstream(desk) << "link 2\npanel id=9 type=Monitor mode=1\npanel id=8 type=Faders\n";

    Program program(desk);
    std::vector<std::string> lines;
    // One line for each link, 0 to 14, so the index in `lines` is the link number. A line that
    // does not come is stored as empty and fails the comparisons below.
    for (int n = 0; n < 15; ++n) lines.push_back(program.line());
    EXPECT_EQ(lines[0], "link 0 (Ch Left / Mtr) on COM13 at 115200 baud: no panels");
    EXPECT_EQ(lines[2], "link 2 (Mt/KP/8MpRvMf) on COM15 at 115200 baud: 2 panels: Monitor/Monitor, Master/Faders");
    EXPECT_EQ(lines[14], "link 14 (FireWire) on COM1 at 19200 baud: no panels");

    {
        // Link 2 was announced on COM15 above. The enclosing block closes the port again before
        // the program is told to stop.
        auto opened = SerialPort::open(15);
        ASSERT_TRUE(opened) << opened.reason();
        const Bytes readId = {0xC8, 0x04, 0x01, 0x09, 0x07, 0xC9};
        ASSERT_EQ(opened.port->write(readId, 1s).count, readId.size());
        Bytes reply(10);
        EXPECT_EQ(opened.port->read(reply, ReadTimeouts::fill(20s)).count, reply.size());
        EXPECT_EQ(reply, (Bytes{0xC8, 0x08, 0x66, 0x09, 0x07, 0x01, 0x00, 0x00, 0x00, 0xC9}));
    }
    EXPECT_EQ(program.stop(), 0);
    // symlink_status does not follow links, so even a dangling link left at COM15 would be found.
    EXPECT_FALSE(fs::exists(fs::symlink_status(suite.root() / "dev" / "COM15")));
}

TEST(ConsoleSimProgramTest, ABadDeskFileIsReportedWithItsLine) {
    ScopedSuite suite;
    const fs::path desk = suite.root() / "bad.desk";
    std::ofstream(desk) << "link 2\npanel id=9 type=Monitr\n";
    Program program(desk);
    EXPECT_EQ(program.errorLine(), "console-sim: " + desk.string() + ":2: unknown panel type \"Monitr\" (0 to 14 or a type name)");
    EXPECT_EQ(program.exitCode(), 2);
    // The program has ended, so its output pipe is at end of file and this returns at once. Empty
    // means that no complete line was printed before the desk was refused.
    EXPECT_EQ(program.line(), "");
}
