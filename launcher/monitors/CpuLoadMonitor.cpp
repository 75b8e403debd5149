/*
 * Warns when the machine's CPU load stays high. Cycle takes a sample, averages it with the two
 * before it and counts how many averages in a row exceed the threshold; once the run is longer
 * than kRunLimit it notifies, logs and starts counting again. The constructor can start a thread
 * that repeats Cycle every kPeriodMs until Stop. Without the thread, a caller can drive Cycle
 * itself and supply its own samples and notifier.
 */
#include "launcher/monitors/CpuLoadMonitor.h"

#include <fmt/printf.h>

#include "common/names/FolderNames.h"
#include "common/registry/ConsoleConfig.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "launcher/monitors/ShowToast.h"
#include "platform/process/Thread.h"

namespace korvane {

namespace {
constexpr int kConsoleType8 = 8;
}

CCpuLoadMonitor::CCpuLoadMonitor(bool startThread, SampleSource source, Notifier notifier)
    : m_Source(std::move(source)), m_Notifier(std::move(notifier)) {
    if (!m_Notifier) m_Notifier = [](const std::string& t, const std::string& m, const std::string& f) { ShowToast(t, m, f); };
    const std::uint32_t defaultThreshold =
        GetConsoleConfiguration().BravikConsoleType == kConsoleType8 ? kDefaultThresholdType8 : kDefaultThreshold;
    CCurrentUserRegistryObject user;
    std::uint32_t threshold = defaultThreshold;
    user.ReadDword(kSettingsKey, "CPUWarning", threshold, defaultThreshold);
    SetThreshold(threshold);
    // Started last, because the thread uses the notifier and threshold set above.
    if (startThread) m_Thread = std::thread(&CCpuLoadMonitor::MonitorThread, this);
}

CCpuLoadMonitor::~CCpuLoadMonitor() { Stop(); }

void CCpuLoadMonitor::Stop() {
    // Makes a second call harmless, such as the destructor's after an explicit Stop, and covers a
    // monitor that has no thread.
    if (!m_Thread.joinable()) return;
    m_StopEvent.set();
    m_Thread.join();
}

void CCpuLoadMonitor::SetThreshold(double threshold) { m_dThreshold = threshold; }

std::optional<double> CCpuLoadMonitor::MachineSample() {
    const platform::CpuTimes now = platform::ProcessTable::machineCpuTimes();
    if (now.total == 0) return std::nullopt;
    const std::optional<platform::CpuTimes> before = m_LastTimes;
    m_LastTimes = now;
    // Load is the difference between two readings, so the first call has no value to give. Totals
    // that have not grown would leave no interval to divide by.
    if (!before || now.total <= before->total) return std::nullopt;
    return platform::ProcessTable::cpuLoadPercent(*before, now);
}

void CCpuLoadMonitor::AddSample(double value) {
    m_Ring[static_cast<std::size_t>(m_nRingPosition)] = value;
    // The position runs 0, 1, 2, 0, so the newest sample replaces the oldest.
    m_nRingPosition = (m_nRingPosition + 1) % 3;
}

double CCpuLoadMonitor::Average() const { return (m_Ring[0] + m_Ring[1] + m_Ring[2]) / 3; }

void CCpuLoadMonitor::ResetRun() {
    m_nRunCount = 0;
}

double CCpuLoadMonitor::Sample() {
    const std::optional<double> value = m_Source ? m_Source() : MachineSample();
    // A missing sample changes neither the ring nor the run, so a gap does not end a run of high
    // load.
    if (!value) return Average();
    AddSample(*value);
    const double average = Average();
    if (average > m_dThreshold) ++m_nRunCount;
    else ResetRun();
    return average;
}

// Takes a new sample on each call, so asking twice advances the run twice. A run of exactly
// kRunLimit is not yet an overload.
bool CCpuLoadMonitor::IsOverloaded() {
    Sample();
    return m_nRunCount > kRunLimit;
}

std::string CCpuLoadMonitor::ToastFolder() {
    return GetConsoleConfiguration().BravikConsoleType == kConsoleType8 ? std::string(ProgramFolder) : std::string();
}

std::optional<std::string> CCpuLoadMonitor::Cycle() {
    if (!IsOverloaded()) return std::nullopt;
    // Without this, lasting load would warn again on the very next cycle instead of after another
    // full run.
    ResetRun();
    std::string text = fmt::sprintf(kWarningFormat, Average());
    m_Notifier("High CPU Load Warning", text, ToastFolder());
    m_EventLog.LogInformation(text);
    return text;
}

void CCpuLoadMonitor::MonitorThread() {
    platform::Thread::setCurrentName("CpuLoadMonitor");
    platform::Thread::setCurrentPriority(platform::Thread::Priority::Idle);
    m_Notifier("Zet-Velk Information", "Zet-Velk Monitor Process Started", ToastFolder());
    while (!m_StopEvent.wait(std::chrono::milliseconds(kPeriodMs))) Cycle();
}

}  // namespace korvane
