// One cycle of each of the launcher's watchers against its period: the process monitor's look
// (500 ms) over a process list of a few hundred names and over the machine's own process table,
// its turn while no program starts or ends (a look at the program folder's notices only), and
// the CPU-load monitor's sample of the machine's processor counters (1000 ms). Goal: a cycle
// takes under a hundredth of its period, so the watchers add no load to the console PC; a quiet
// turn, which is every turn of an idle suite, under a ten-thousandth.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "launcher/monitors/CpuLoadMonitor.h"
#include "launcher/monitors/ProcessMonitor.h"
#include "platform/process/ProcessTable.h"
#include "platform/process/ProgramFolderWatch.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/main/BenchGoal.h"

namespace {

using namespace korvane;

constexpr double kProcessCycleLimitMs = CProcessMonitor::kPeriodMs / 100.0;
constexpr double kCpuCycleLimitMs = CCpuLoadMonitor::kPeriodMs / 100.0;

const bool kGoals = testkit::AddBenchGoals({
    {"BM_ProcessMonitorCycle", "process monitor cycle, 300 processes", nullptr, "ms",
     testkit::BenchGoal::Bound::AtMost, kProcessCycleLimitMs},
    {"BM_ProcessMonitorCycleNow", "process monitor cycle over the machine's process table", nullptr, "ms",
     testkit::BenchGoal::Bound::AtMost, kProcessCycleLimitMs},
    {"BM_ProcessMonitorQuietTurn", "process monitor turn while no program starts or ends", nullptr, "ms",
     testkit::BenchGoal::Bound::AtMost, CProcessMonitor::kPeriodMs / 10000.0},
    {"BM_CpuLoadMonitorCycle", "CPU-load monitor cycle", nullptr, "ms", testkit::BenchGoal::Bound::AtMost,
     kCpuCycleLimitMs},
});

// A process list of the given size: other programs, with the watched ones coming and going.
std::vector<platform::ProcessInfo> Processes(int count, bool withSuite) {
    std::vector<platform::ProcessInfo> processes;
    for (int i = 0; i < count; ++i) processes.push_back({1000 + i, "process-" + std::to_string(i)});
    if (withSuite)
        for (const std::string& name : CProcessMonitor::SuiteWatchList())
            processes.push_back({static_cast<pid_t>(2000 + processes.size()), name});
    return processes;
}

void BM_ProcessMonitorCycle(benchmark::State& state) {
    testkit::ScopedSuite suite;
    CProcessMonitor monitor(CProcessMonitor::SuiteWatchList(), false);
    const std::vector<platform::ProcessInfo> lists[] = {Processes(300, true), Processes(300, false)};
    std::size_t look = 0;
    for (auto _ : state) {
        // Every watched program starts or stops at each look: a line per program, the most work.
        benchmark::DoNotOptimize(monitor.Cycle(lists[look++ % 2]));
    }
}
BENCHMARK(BM_ProcessMonitorCycle)->Unit(benchmark::kMillisecond);

void BM_ProcessMonitorCycleNow(benchmark::State& state) {
    testkit::ScopedSuite suite;
    CProcessMonitor monitor(CProcessMonitor::SuiteWatchList(), false);
    for (auto _ : state) benchmark::DoNotOptimize(monitor.CycleNow());
}
BENCHMARK(BM_ProcessMonitorCycleNow)->Unit(benchmark::kMillisecond);

void BM_ProcessMonitorQuietTurn(benchmark::State& state) {
    testkit::ScopedSuite suite;
    std::filesystem::create_directories(platform::ProcessTable::programFolder());
    platform::ProgramFolderWatch programs(platform::ProcessTable::programFolder());
    if (!programs.watching()) {
        state.SkipWithError("the program folder cannot be watched");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(programs.takeActivity());
}
BENCHMARK(BM_ProcessMonitorQuietTurn)->Unit(benchmark::kMillisecond);

void BM_CpuLoadMonitorCycle(benchmark::State& state) {
    testkit::ScopedSuite suite;
    CCpuLoadMonitor monitor(false, {}, [](const std::string&, const std::string&, const std::string&) {});
    for (auto _ : state) benchmark::DoNotOptimize(monitor.Cycle());
}
BENCHMARK(BM_CpuLoadMonitorCycle)->Unit(benchmark::kMillisecond);

}  // namespace
