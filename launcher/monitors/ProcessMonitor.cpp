#include "launcher/monitors/ProcessMonitor.h"

#include <fmt/printf.h>

#include <algorithm>

#include "common/base/DebugOutput.h"
#include "common/names/ProcessNames.h"
#include "platform/process/ProgramFolderWatch.h"
#include "platform/process/Thread.h"

namespace korvane {

std::vector<std::string> CProcessMonitor::SuiteWatchList() {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < SuiteProcessList.size(); ++i) {
        const auto process = static_cast<SuiteProcess>(i);
        if (process == SuiteProcess::SuiteLauncher || SuiteProcessList[i].empty()) continue;
        names.emplace_back(SuiteProcessList[i]);
    }
    return names;
}

CProcessMonitor::CProcessMonitor(std::vector<std::string> names, bool startThread)
    : m_Names(std::move(names)), m_States(m_Names.size(), 0), m_Pids(m_Names.size(), 0) {
    if (startThread) Start();
}

CProcessMonitor::~CProcessMonitor() { Stop(); }

void CProcessMonitor::Start() {
    if (m_Thread.joinable()) return;
    m_Thread = std::thread(&CProcessMonitor::MonitorThread, this);
}

void CProcessMonitor::Stop() {
    if (!m_Thread.joinable()) return;
    m_StopEvent.set();
    m_Thread.join();
}

std::vector<std::string> CProcessMonitor::Cycle(const std::vector<platform::ProcessInfo>& running) {
    std::vector<std::string> lines;
    for (std::size_t k = 0; k < m_Names.size(); ++k) {
        const auto found = std::find_if(running.begin(), running.end(), [&](const platform::ProcessInfo& process) {
            return IsSameProcessName(m_Names[k], process.imageName);
        });
        const int now = found != running.end() ? 1 : 0;
        if (now == m_States[k]) continue;
        m_States[k] = now;
        if (now != 0) m_Pids[k] = found->pid;
        std::string text = fmt::sprintf(now != 0 ? kRunningFormat : kStoppedFormat, m_Names[k], m_Pids[k]);
        m_EventLog.LogInformation(text);
        DebugOutput::write(text + "\n");
        lines.push_back(std::move(text));
    }
    return lines;
}

std::vector<std::string> CProcessMonitor::CycleNow() {
    const auto watched = [this](std::string_view image) {
        for (const std::string& name : m_Names)
            if (IsSameProcessName(name, image)) return true;
        return false;
    };
    return Cycle(platform::ProcessTable::listMatching(watched));
}

void CProcessMonitor::MonitorThread() {
    platform::Thread::setCurrentName("ProcessMonitor");
    platform::Thread::setCurrentPriority(platform::Thread::Priority::Idle);
    m_EventLog.LogInformation(kStartedText);
    // The suite's programs run from the program folder: the process table is read at a turn
    // only when one of them may have started or ended since the turn before (and at the turn
    // after that, for a start still in the middle of its exec at the first look). The first
    // turn always looks, for what already runs.
    platform::ProgramFolderWatch programs(platform::ProcessTable::programFolder());
    int looksDue = 1;
    while (!m_StopEvent.wait(std::chrono::milliseconds(kPeriodMs))) {
        if (programs.takeActivity()) looksDue = 2;
        if (looksDue == 0) continue;
        --looksDue;
        CycleNow();
    }
}

}  // namespace korvane
