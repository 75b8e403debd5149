#pragma once
// The real DeskEngine program, started from this test program's folder (the build's bin folder)
// in the test's suite: killed at the end if it is still running.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "platform/process/ProcessTable.h"

namespace korvane::enginetest {

class DeskEngineProgram {
public:
    DeskEngineProgram() {
        const std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
        const auto pid = platform::ProcessTable::start("DeskEngine", {}, folder);
        if (!pid) throw std::runtime_error("DeskEngine cannot be started from " + folder.string());
        m_Pid = *pid;
    }
    ~DeskEngineProgram() {
        using namespace std::chrono_literals;
        if (!platform::ProcessTable::waitForExit(m_Pid, 0ms)) platform::ProcessTable::kill(m_Pid);
        platform::ProcessTable::waitForExit(m_Pid, 10s);
    }
    DeskEngineProgram(const DeskEngineProgram&) = delete;
    DeskEngineProgram& operator=(const DeskEngineProgram&) = delete;

    pid_t Pid() const { return m_Pid; }
    std::optional<int> WaitForExit() {
        using namespace std::chrono_literals;
        if (!platform::ProcessTable::waitForExit(m_Pid, 30s)) return std::nullopt;
        return platform::ProcessTable::exitCode(m_Pid);
    }

private:
    pid_t m_Pid = 0;
};

}  // namespace korvane::enginetest
