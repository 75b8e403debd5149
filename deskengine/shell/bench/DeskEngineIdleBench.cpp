// What the DeskEngine program costs the machine while its console is idle: the real program,
// every thread of it, on the simulated console of ./run's default desk with nothing happening.
// Figures: the processor time of the whole process as a share of one core and how often its
// threads are woken a second (each time a thread went to sleep and was woken), both held to its share
// of the idle suite's budget, and how often the main loop's thread alone is.

#include <benchmark/benchmark.h>

#include "testkit/main/BenchGoal.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/process/ProcessTable.h"
#include "platform/system/EventLog.h"
#include "testkit/console/ConsoleSimulator.h"
#include "testkit/console/DeskDescription.h"
#include "testkit/console/LinkPorts.h"
#include "testkit/fixtures/BareWaker.h"
#include "testkit/fixtures/ProcessCost.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using korvane::platform::ProcessTable;
using korvane::testkit::ProcessCost;
using korvane::testkit::ScopedSuite;

// The whole process's share of one core on an idle desk, without the automation engine attached
// (the idle suite, launcher/app/bench/SuiteIdleBench.cpp, holds DeskEngine with it attached).
constexpr double kIdleLimitPercent = 0.35;
// The idle loop sleeps until its next job; the front panel's timers, the heartbeats posted to
// this process's own windows and the timecode drop-out watch add their own. The idle panel links
// sleep until a panel raises CTS.
constexpr double kWakeUpLimitPerSecond = 110.0;
// The main loop alone: on an idle desk its wait ends at the next heartbeat (four a second) or the
// next job a part reports (the lamp flash, the plug-in link's settings check, the engine timers).
constexpr double kLoopWakeUpLimitPerSecond = 30.0;
constexpr auto kBootPatience = 120s;
constexpr auto kSettle = 2s;
constexpr auto kMeasured = 10s;

// Every wake-up so far of the threads of that name.
double ThreadWakeUps(const ProcessCost::Reading& reading, const std::string& thread) {
    double wakeUps = 0;
    for (const auto& [id, counted] : reading.threads) {
        if (counted.name == thread) wakeUps += counted.wakeUps;
    }
    return wakeUps;
}

bool LogSays(const std::string& program, const std::string& text) {
    std::ifstream in(korvane::platform::EventLog::file(program));
    for (std::string line; std::getline(in, line);) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

void BM_DeskEngineIdleProcess(benchmark::State& state) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    korvane::testkit::ConsoleSimulator console(korvane::testkit::DeskDescription::load(KORVANE_DEFAULT_DESK),
                                               korvane::testkit::LinkPorts::fromRegistry());
    const fs::path programs = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
    const std::optional<pid_t> engine = ProcessTable::start("DeskEngine", {}, programs);
    if (!engine) {
        state.SkipWithError(("DeskEngine cannot be started from " + programs.string()).c_str());
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + kBootPatience;
    while (!LogSays("DeskEngine", "Entering Main Loop") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    if (!LogSays("DeskEngine", "Entering Main Loop")) {
        state.SkipWithError("DeskEngine did not reach its main loop");
    } else {
        std::this_thread::sleep_for(kSettle);
        for (auto _ : state) {
            const ProcessCost::Reading before = ProcessCost::read(*engine);
            const auto start = std::chrono::steady_clock::now();
            // The floor under the figures: what the machine charges for the wake-ups alone (on a
            // loaded virtual machine, a good share of the goal), so that a figure can be read
            // against the load it was measured under.
            korvane::testkit::BareWaker bare;
            std::this_thread::sleep_for(kMeasured);
            const auto [bareCpu, bareWakes] = bare.stop();
            const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            state.counters["bare_wait_percent"] = 100.0 * bareCpu / real;
            std::printf("    a bare thread that only waits 10 ms at a time (%.0f wake-ups a second) costs %.2f %% "
                        "of one core on this machine meanwhile\n",
                        bareWakes / real, 100.0 * bareCpu / real);
            const ProcessCost::Reading after = ProcessCost::read(*engine);
            state.counters["cpu_percent"] = ProcessCost::cpuPercent(before, after, real);
            state.counters["wakeups_per_s"] = ProcessCost::wakeUpsPerSecond(before, after, real);
            state.counters["loop_wakeups_per_s"] =
                (ThreadWakeUps(after, "MainAss") - ThreadWakeUps(before, "MainAss")) / real;
            std::printf("    by thread (wake-ups a second, %% of one core): %s\n",
                        ProcessCost::busiestThreads(before, after, real).c_str());
            std::fflush(stdout);
        }
    }
    ::kill(*engine, SIGTERM);
    if (!ProcessTable::waitForExit(*engine, 30s)) ProcessTable::kill(*engine);
    ProcessTable::waitForExit(*engine, 10s);
}
BENCHMARK(BM_DeskEngineIdleProcess)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

using korvane::testkit::BenchGoal;
const bool kGoals = korvane::testkit::AddBenchGoals({
    {"BM_DeskEngineIdleProcess", "idle DeskEngine, whole process", "cpu_percent", "% of one core",
     BenchGoal::Bound::AtMost, kIdleLimitPercent},
    {"BM_DeskEngineIdleProcess", "idle DeskEngine's wake-ups, every thread", "wakeups_per_s", "/s",
     BenchGoal::Bound::AtMost, kWakeUpLimitPerSecond},
    {"BM_DeskEngineIdleProcess", "idle DeskEngine's main loop wake-ups", "loop_wakeups_per_s", "/s",
     BenchGoal::Bound::AtMost, kLoopWakeUpLimitPerSecond},
});

}  // namespace
