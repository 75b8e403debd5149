#pragma once
// Samples the machine's processor load once every kPeriodMs from a thread of idle priority and,
// when the average of the last three samples has stayed above the threshold for more than
// kRunLimit samples in a row (about eight minutes), tells the operator through the desktop
// notifier and the event log, then counts again. It never acts on what it sees.
//
// A sample that cannot be read is skipped: it neither enters the average nor breaks a run.
//
// Settings (HKCU "Software\ZETVELK\Zet Velk Bravik\DIAG", read once): "CPUWarning", the
// threshold in percent (70 on a console of type 8, else 40). The warning depends on the run of
// samples alone: no time setting bounds it, so "CPUTimer" is not read.

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "common/base/EventLogEntry.h"
#include "platform/process/ProcessTable.h"
#include "platform/sync/Event.h"

namespace korvane {

class CCpuLoadMonitor {
public:
    static constexpr std::uint32_t kPeriodMs = 1000;
    static constexpr std::uint32_t kRunLimit = 480;
    static constexpr std::string_view kSettingsKey = "Software\\ZETVELK\\Zet Velk Bravik\\DIAG";
    static constexpr std::uint32_t kDefaultThreshold = 40;
    static constexpr std::uint32_t kDefaultThresholdType8 = 70;
    static constexpr const char* kWarningFormat =
        "The CPU loading is particularly high (%.1f)\nIf this persists please use Task Manager to determine what "
        "is causing the issue.";

    // One reading of the machine's total load in percent; nullopt when it cannot be read.
    using SampleSource = std::function<std::optional<double>()>;
    // Shows a desktop notification (title, message, folder): ShowToast in the launcher.
    using Notifier = std::function<void(const std::string&, const std::string&, const std::string&)>;

    // Reads the settings; with startThread starts the sampling thread. Without a source the
    // machine's processor counters are read; without a notifier ShowToast is used.
    explicit CCpuLoadMonitor(bool startThread, SampleSource source = {}, Notifier notifier = {});
    ~CCpuLoadMonitor();
    CCpuLoadMonitor(const CCpuLoadMonitor&) = delete;
    CCpuLoadMonitor& operator=(const CCpuLoadMonitor&) = delete;

    void SetThreshold(double threshold);
    // Takes one sample and returns the three-sample average.
    double Sample();
    // Samples, then whether more than kRunLimit averages in a row were above the threshold.
    bool IsOverloaded();
    void ResetRun();
    double Average() const;
    void AddSample(double value);

    // One period of the thread: the warning's text when one was given.
    std::optional<std::string> Cycle();

    double Threshold() const { return m_dThreshold; }
    std::uint32_t RunCount() const { return m_nRunCount; }
    // Where the notifier's program and picture are looked for: the program folder on a console
    // of type 8, else empty (the notifier's default folder).
    static std::string ToastFolder();

    void Stop();

private:
    void MonitorThread();
    std::optional<double> MachineSample();

    SampleSource m_Source;
    Notifier m_Notifier;
    CEventLogEntry m_EventLog;
    double m_dThreshold = kDefaultThreshold;
    std::uint32_t m_nRunCount = 0;
    std::array<double, 3> m_Ring{};
    int m_nRingPosition = 0;
    std::optional<platform::CpuTimes> m_LastTimes;
    platform::Event m_StopEvent{platform::ResetMode::Auto};
    std::thread m_Thread;
};

}  // namespace korvane
