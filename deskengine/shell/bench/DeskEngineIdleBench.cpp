// What the DeskEngine program costs the machine while its console is idle: the real program,
// every thread of it, on the simulated console of ./run's default desk with nothing happening.
// Figures: the processor time of the whole process as a share of one core and how often its
// threads are woken a second (each context switch of each thread counts), both held to its share
// of the idle suite's budget, and how often the main loop's thread alone is.

#include <benchmark/benchmark.h>

#include "testkit/main/BenchGoal.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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
#include "platform/sync/WakeSignal.h"
#include "platform/system/EventLog.h"
#include "testkit/console/ConsoleSimulator.h"
#include "testkit/console/DeskDescription.h"
#include "testkit/console/LinkPorts.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using korvane::platform::ProcessTable;
using korvane::testkit::ScopedSuite;

// DeskEngine's share of the idle suite's budget (launcher/app/bench/SuiteIdleBench.cpp), here
// without the automation engine attached.
constexpr double kIdleLimitPercent = 0.35;
// The idle loop sleeps until its next job; the heartbeat, the timecode frame and the panel links'
// poll threads add their own.
constexpr double kWakeUpLimitPerSecond = 130.0;
// The main loop alone: on an idle desk its wait ends every 100 ms at the latest (nothing else is
// due), and the heartbeat adds four.
constexpr double kLoopWakeUpLimitPerSecond = 30.0;
constexpr auto kBootPatience = 120s;
constexpr auto kSettle = 2s;
constexpr auto kMeasured = 10s;

// The whole process's user and system time, every thread's, in seconds.
double ProcessCpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // After the name in parentheses: state is field 3, utime 14, stime 15.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int n = 3; n <= 15 && fields >> field; ++n) {
        if (n == 14 || n == 15) ticks += std::stod(field);
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

struct ThreadSwitches {
    std::string name;
    double switches = 0;
    double cpuSeconds = 0;
};

// Every context switch so far of each thread of the process, by thread id.
std::map<std::string, ThreadSwitches> SwitchesPerThread(pid_t pid) {
    std::map<std::string, ThreadSwitches> threads;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        ThreadSwitches& thread = threads[task.path().filename().string()];
        std::ifstream comm(task.path() / "comm");
        std::getline(comm, thread.name);
        std::ifstream stat(task.path() / "stat");
        const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        if (const std::size_t end = text.rfind(')'); end != std::string::npos) {
            std::istringstream fields(text.substr(end + 2));
            std::string field;
            for (int n = 3; n <= 15 && fields >> field; ++n) {
                if (n == 14 || n == 15) thread.cpuSeconds += std::stod(field) / static_cast<double>(::sysconf(_SC_CLK_TCK));
            }
        }
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:"))
                thread.switches += std::stod(line.substr(line.find(':') + 1));
        }
    }
    return threads;
}

// Every context switch of every thread of the process so far, or of the threads of that name.
double ProcessWakeUps(pid_t pid, const std::string& thread = {}) {
    double switches = 0;
    for (const auto& [id, counted] : SwitchesPerThread(pid)) {
        if (thread.empty() || counted.name == thread) switches += counted.switches;
    }
    return switches;
}

// Where the wake-ups and the processor time go: each thread that woke more than once a second
// or used more than 0.05 % of a core, busiest first.
void PrintCostPerThread(const std::map<std::string, ThreadSwitches>& before,
                        const std::map<std::string, ThreadSwitches>& after, double seconds) {
    struct Cost {
        double wakeUps;
        double cpuPercent;
        std::string name;
    };
    std::vector<Cost> costs;
    for (const auto& [id, thread] : after) {
        const auto earlier = before.find(id);
        const bool known = earlier != before.end();
        const Cost cost{(thread.switches - (known ? earlier->second.switches : 0)) / seconds,
                        100.0 * (thread.cpuSeconds - (known ? earlier->second.cpuSeconds : 0)) / seconds,
                        thread.name + " (" + id + ")"};
        if (cost.wakeUps > 1.0 || cost.cpuPercent > 0.05) costs.push_back(cost);
    }
    std::sort(costs.begin(), costs.end(), [](const Cost& a, const Cost& b) { return a.wakeUps > b.wakeUps; });
    std::printf("    by thread (wake-ups a second, %% of one core):");
    for (const Cost& cost : costs) std::printf(" %s %.0f %.2f %%;", cost.name.c_str(), cost.wakeUps, cost.cpuPercent);
    std::printf("\n");
    std::fflush(stdout);
}

// The floor under the figures: a thread of this program that does nothing but wait 10 ms at a
// time, as the idle main loop does, measured over the same seconds as DeskEngine. What it costs
// is what the machine charges for the wake-ups alone (on a loaded virtual machine, a good share
// of the goal), so a figure can be read against the load it was measured under.
class BareWaker {
public:
    BareWaker()
        : m_thread([this] {
              const double start = ThreadCpuSeconds();
              while (!m_stop.load()) {
                  m_wake.wait(10ms);
                  ++m_wakes;
              }
              m_cpuSeconds = ThreadCpuSeconds() - start;
          }) {}
    BareWaker(const BareWaker&) = delete;
    BareWaker& operator=(const BareWaker&) = delete;
    ~BareWaker() { Stop(); }

    // Ends the thread; returns its processor time in seconds and how often it woke.
    std::pair<double, int> Stop() {
        m_stop.store(true);
        m_wake.signal();
        if (m_thread.joinable()) m_thread.join();
        return {m_cpuSeconds, m_wakes};
    }

private:
    static double ThreadCpuSeconds() {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    }

    std::atomic<bool> m_stop{false};
    korvane::platform::WakeSignal m_wake;
    double m_cpuSeconds = 0;
    int m_wakes = 0;
    std::thread m_thread;
};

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
            const double cpuBefore = ProcessCpuSeconds(*engine);
            const double wakeUpsBefore = ProcessWakeUps(*engine);
            const double loopWakeUpsBefore = ProcessWakeUps(*engine, "MainAss");
            const auto threadsBefore = SwitchesPerThread(*engine);
            const auto start = std::chrono::steady_clock::now();
            BareWaker bare;
            std::this_thread::sleep_for(kMeasured);
            const auto [bareCpu, bareWakes] = bare.Stop();
            const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            state.counters["bare_wait_percent"] = 100.0 * bareCpu / real;
            std::printf("    a bare thread that only waits 10 ms at a time (%.0f wake-ups a second) costs %.2f %% "
                        "of one core on this machine meanwhile\n",
                        bareWakes / real, 100.0 * bareCpu / real);
            state.counters["cpu_percent"] = 100.0 * (ProcessCpuSeconds(*engine) - cpuBefore) / real;
            state.counters["wakeups_per_s"] = (ProcessWakeUps(*engine) - wakeUpsBefore) / real;
            state.counters["loop_wakeups_per_s"] = (ProcessWakeUps(*engine, "MainAss") - loopWakeUpsBefore) / real;
            PrintCostPerThread(threadsBefore, SwitchesPerThread(*engine), real);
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
