#include "launcher/monitors/ProcessMonitor.h"

#include <fmt/printf.h>

#include "common/base/DebugOutput.h"
#include "common/names/ProcessNames.h"
#include "platform/process/ProcessTable.h"
#include "platform/process/Thread.h"
#include "platform/system/Clock.h"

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
    : m_Names(std::move(names)), m_States(m_Names.size(), 0) {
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

std::vector<std::string> CProcessMonitor::Cycle(const std::vector<std::string>& running, std::uint32_t tick) {
    std::vector<std::string> lines;
    for (std::size_t k = 0; k < m_Names.size(); ++k) {
        int now = 0;
        for (const std::string& name : running)
            if (IsSameProcessName(m_Names[k], name)) {
                now = 1;
                break;
            }
        if (now == m_States[k]) continue;
        m_States[k] = now;
        std::string text = fmt::sprintf(now != 0 ? kRunningFormat : kStoppedFormat, m_Names[k], tick);
        m_EventLog.LogInformation(text);
        DebugOutput::write(text + "\n");
        lines.push_back(std::move(text));
    }
    return lines;
}

std::vector<std::string> CProcessMonitor::CycleNow() {
    std::vector<std::string> running;
    const auto watched = [this](std::string_view image) {
        for (const std::string& name : m_Names)
            if (IsSameProcessName(name, image)) return true;
        return false;
    };
    for (platform::ProcessInfo& process : platform::ProcessTable::listMatching(watched))
        running.push_back(std::move(process.imageName));
    return Cycle(running, platform::tickCount());
}

void CProcessMonitor::MonitorThread() {
    platform::Thread::setCurrentName("ProcessMonitor");
    platform::Thread::setCurrentPriority(platform::Thread::Priority::Idle);
    m_EventLog.LogInformation(kStartedText);
    while (!m_StopEvent.wait(std::chrono::milliseconds(kPeriodMs))) CycleNow();
}

}  // namespace korvane
