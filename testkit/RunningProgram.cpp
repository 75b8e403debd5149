/*
 * Runs a program from the test program's folder and talks to it line by line over three pipes. The
 * constructor makes the pipes, starts the program and keeps one end of each; write feeds its
 * input, while line and errorLine share readLine, each with its own buffer for bytes read past the
 * newline. The exit code is stored once the program is reaped, and from then on no signal goes to
 * its pid.
 */
#include "testkit/RunningProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace korvane::testkit {

namespace {

// A program ended by SIGTERM, 15, gives 143.
int exitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

void closeIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

RunningProgram::RunningProgram(const std::string& name, const std::vector<std::string>& args) {
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    // Close-on-exec, so that no other program started meanwhile holds an end open; the copies
    // on the program's 0, 1 and 2 stay open in it.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        // Whichever pipes were made are closed; the rest still hold -1.
        for (int* pipe : {in, out, err}) {
            closeIfOpen(pipe[0]);
            closeIfOpen(pipe[1]);
        }
        throw std::runtime_error("cannot make the pipes of " + program.string());
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> all{program.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int spawned = ::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // The write ends of out and err are closed here by now, as readLine would otherwise never see
    // the end of the output.
    m_in = in[1];
    m_out = out[0];
    m_err = err[0];
    // posix_spawn returns the error itself. The destructor does not run for an object whose
    // constructor throws, so the pipes are closed here.
    if (spawned != 0) {
        m_pid = 0;
        closeIfOpen(m_in);
        closeIfOpen(m_out);
        closeIfOpen(m_err);
        throw std::runtime_error("cannot start " + program.string());
    }
}

RunningProgram::~RunningProgram() {
    // Waiting after the kill keeps the program from staying behind as a zombie.
    if (m_pid > 0 && !m_exitCode) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    closeIfOpen(m_in);
    closeIfOpen(m_out);
    closeIfOpen(m_err);
}

bool RunningProgram::write(std::string_view line) {
    const std::string text = std::string(line) + "\n";
    // A program that has closed its input would raise SIGPIPE here, which ends the test
    // program; it is held back on this thread and taken off again.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    std::size_t written = 0;
    bool ok = true;
    // A pipe may take only part of the text, so the rest is offered again.
    while (written < text.size()) {
        const ssize_t n = ::write(m_in, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    // The blocked SIGPIPE is now pending and would strike when the old mask returns. sigtimedwait
    // with a zero time takes it without waiting.
    if (!ok && errno == EPIPE) {
        const timespec none{0, 0};
        while (::sigtimedwait(&pipeSignal, nullptr, &none) == SIGPIPE) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return ok;
}

std::string RunningProgram::line(std::chrono::milliseconds within) { return readLine(m_out, m_outBuffer, within); }

std::string RunningProgram::errorLine(std::chrono::milliseconds within) {
    return readLine(m_err, m_errBuffer, within);
}

std::string RunningProgram::readLine(int fd, std::string& buffer, std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
        // The buffer comes first, as one read may bring more than a line: a chunk of one and a
        // half lines returns the line and leaves the half for the next call.
        if (const auto end = buffer.find('\n'); end != std::string::npos) {
            std::string line = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The deadline holds for the whole line, so each round waits only for the time left.
        pollfd pfd{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) return {};
        char chunk[256];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) return {};
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

std::optional<int> RunningProgram::waitForExit(std::chrono::milliseconds within) {
    // A stored code is returned again, because a process can be reaped only once.
    if (m_exitCode || m_pid <= 0) return m_exitCode;
    const auto deadline = std::chrono::steady_clock::now() + within;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            m_exitCode = exitCodeOf(status);
            return m_exitCode;
        }
        if (done < 0 && errno != EINTR) return std::nullopt;
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::optional<int> RunningProgram::stop(std::chrono::milliseconds within) {
    // A program may catch SIGTERM and go on; the wait then runs out with nullopt, and the
    // destructor kills it.
    if (m_pid > 0 && !m_exitCode) ::kill(m_pid, SIGTERM);
    return waitForExit(within);
}

}  // namespace korvane::testkit
