#pragma once
// Watches the suite's programs from a thread of idle priority: every kPeriodMs, when a program
// of the program folder may have started or ended since (platform::ProgramFolderWatch), it lists
// the suite's processes once and writes an event-log line (and a debugger line) for each watched
// program that has started or stopped since the last look, with its process id (the one that
// ended, for a stop). It never acts on what it sees. Only the suite's own processes are seen
// (platform::ProcessTable).

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "common/base/EventLogEntry.h"
#include "platform/process/ProcessTable.h"
#include "platform/sync/Event.h"

namespace korvane {

class CProcessMonitor {
public:
    static constexpr std::uint32_t kPeriodMs = 500;
    static constexpr const char* kStartedText = "Monitor Process Started";
    static constexpr const char* kRunningFormat = "%s Process is RUNNING: %d";
    static constexpr const char* kStoppedFormat = "%s Process has STOPPED: %d";

    // The programs the launcher watches: the suite's programs but the launcher itself and the
    // reserved entry, in table order.
    static std::vector<std::string> SuiteWatchList();

    // Copies the names and, with startThread, starts the watching thread.
    explicit CProcessMonitor(std::vector<std::string> names, bool startThread = true);
    // Stops the thread and waits for it.
    ~CProcessMonitor();
    CProcessMonitor(const CProcessMonitor&) = delete;
    CProcessMonitor& operator=(const CProcessMonitor&) = delete;

    void Start();
    void Stop();

    // One look at the given running processes: updates the states and returns the lines it
    // wrote (event log and debugger), in table order. A program that runs in several copies is
    // named with the first one's id.
    std::vector<std::string> Cycle(const std::vector<platform::ProcessInfo>& running);
    // One look at the suite's processes now.
    std::vector<std::string> CycleNow();

    // 1 for each watched program that was running at the last look, in table order.
    const std::vector<int>& States() const { return m_States; }

private:
    void MonitorThread();

    std::vector<std::string> m_Names;
    std::vector<int> m_States;
    std::vector<pid_t> m_Pids;  // the id each running program was seen with
    CEventLogEntry m_EventLog;
    platform::Event m_StopEvent{platform::ResetMode::Auto};
    std::thread m_Thread;
};

}  // namespace korvane
