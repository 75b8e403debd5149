#pragma once
// A program of the build (one that sits beside the test program, such as a simulator) started
// with its standard input, output and error on pipes, as ./run and the tests between programs
// start it. Killed if the test leaves it running.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::testkit {

class RunningProgram {
public:
    // Generous: the machine is shared with other test programs.
    static constexpr std::chrono::milliseconds kWithin{std::chrono::seconds(20)};

    // Starts the program of that file name from the test program's folder with the current
    // environment; throws std::runtime_error when it cannot be started.
    explicit RunningProgram(const std::string& name, const std::vector<std::string>& args = {});
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    pid_t pid() const { return m_pid; }

    // Writes the line and a newline to its standard input; false when it no longer reads.
    bool write(std::string_view line);
    // The next line of its standard output or error; empty when none comes in time or the
    // program closed it.
    std::string line(std::chrono::milliseconds within = kWithin);
    std::string errorLine(std::chrono::milliseconds within = kWithin);

    // Its exit code (128 + the signal when a signal ended it), or nullopt when it still runs
    // after the time given.
    std::optional<int> waitForExit(std::chrono::milliseconds within = kWithin);
    // Asks it to end (SIGTERM) and waits for its exit code.
    std::optional<int> stop(std::chrono::milliseconds within = kWithin);

private:
    static std::string readLine(int fd, std::string& buffer, std::chrono::milliseconds within);

    pid_t m_pid = 0;
    std::optional<int> m_exitCode;
    int m_in = -1;
    int m_out = -1;
    int m_err = -1;
    std::string m_outBuffer;
    std::string m_errBuffer;
};

}  // namespace korvane::testkit
