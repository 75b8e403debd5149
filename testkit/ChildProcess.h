#pragma once
// Tests that need a second process run their own test program again in a named role. A role
// is a function registered with KORVANE_CHILD_ROLE; the test program's main runs it when it
// is started with --korvane-child=<role>, and its return value is the exit code.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvane::testkit {

using ChildRole = std::function<int(const std::vector<std::string>& args)>;

class ChildRoles {
public:
    static bool add(const std::string& name, ChildRole role);
    // Runs the role named by argv[1] if it is --korvane-child=<name>; nullopt if not a child.
    static std::optional<int> runIfChild(int argc, char** argv);
};

class ChildProcess {
public:
    // Starts this test program in the given role with the current environment.
    ChildProcess(const std::string& role, const std::vector<std::string>& args = {});
    ~ChildProcess();  // kills the child if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }
    // The exit code (128 + signal when killed), or nullopt if it has not ended in time.
    std::optional<int> wait(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    void kill();

private:
    pid_t m_pid = -1;
    int m_pidfd = -1;
    std::optional<int> m_exitCode;
};

}  // namespace korvane::testkit

#define KORVANE_CHILD_ROLE_CAT2(a, b) a##b
#define KORVANE_CHILD_ROLE_CAT(a, b) KORVANE_CHILD_ROLE_CAT2(a, b)
// KORVANE_CHILD_ROLE(name) { ... return exitCode; }   -- `args` holds the extra arguments.
#define KORVANE_CHILD_ROLE(name)                                                              \
    static int KORVANE_CHILD_ROLE_CAT(korvaneChildRole_, name)(const std::vector<std::string>&); \
    static const bool KORVANE_CHILD_ROLE_CAT(korvaneChildRoleAdded_, name) =                  \
        ::korvane::testkit::ChildRoles::add(#name, &KORVANE_CHILD_ROLE_CAT(korvaneChildRole_, name)); \
    static int KORVANE_CHILD_ROLE_CAT(korvaneChildRole_, name)([[maybe_unused]] const std::vector<std::string>& args)
