// The whole suite as ./run starts it (scripts/start-suite over this build's programs), headless on
// the simulated console of the default desk, in a suite root and port offset of its own.
//
// Start-up: from SuiteLauncher's start to DeskEngine's "Entering Main Loop", less the console's
// boot scan (its own timing, "Booted Console in n S") and the launcher's fixed pauses before it
// starts DeskScreen (the stop of what an earlier run left, 3 s, the stop again). Held to 3 s.
//
// Idle: once the suite is up and has settled, every program's whole-process cost over a window
// with nothing happening: its processor time as a share of one core and its wake-ups a second
// (each time one of its threads went to sleep and was woken; a thread switched out while it could
// run is counted apart, as preempted). Each program is held to the wake-ups its own periods need,
// and its processor time to one and a half times what the machine charges for those wake-ups
// alone: the work a program does when it wakes may cost half of what waking costs. A wake-up of
// a program's main thread, which runs a Qt event loop, is charged at what one of an empty Qt
// program costs (korvane-qt-ticker: the application object made as the programs make it, one
// 10 ms timer that does nothing); a wake-up of any other thread at what one of a bare thread
// costs (a thread of this benchmark that only waits 10 ms at a time). Both are measured over the
// same window as the programs.

#include <benchmark/benchmark.h>

#include <signal.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "launcher/app/SuiteLauncherDlg.h"
#include "platform/process/ProcessTable.h"
#include "testkit/fixtures/BareWaker.h"
#include "testkit/fixtures/ProcessCost.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/fixtures/StartedSuite.h"
#include "testkit/main/BenchGoal.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using korvane::testkit::BenchGoal;
using korvane::testkit::ProcessCost;

constexpr auto kUpPatience = 240s;
constexpr auto kSettle = 5s;
// Long enough that a program waking a few times a second is counted by the hundred.
constexpr auto kMeasured = 30s;

constexpr double kStartUpLimitS = 3.0;

// The periods the programs keep set a floor under the wake-ups, and with MixEngine attached over
// shared memory it lies near 820 a second. Every program's main thread (its thread id is its
// process id) runs the framework's Qt loop; each program hears the heartbeat four times a second
// on its bus thread, which hands it to the main thread, so that both wake for it:
// - DeskEngine: the work pass once a quarter frame (every 8 ms: 125 a second), which wakes its
//   loop for the pass and again for MixEngine's answer to the pass's frame tag (250); the
//   timecode port's reopen every 101 ms (10), the timecode drop-out check every 250 ms (4), the
//   file-server link's attach wait (4), the heartbeat on the bus thread (4), all threads of their
//   own; on the main thread the heartbeat and the diagnostics window's 250 ms warning timer (8):
//   about 280, held at 276 with 8 on the main thread. (Its panel links' poll threads sleep until a
//   panel raises CTS, so a quiet desk does not wake them.)
// - MixEngine: the RECORD reader and the engine thread once a pass each (250), the Auto Keep
//   retry every 10 ms while "Auto Keep Frequency" is not set (100), the tray's 50 ms pause while
//   tags flow (20), the PC link's 100 ms sleep (10), the heartbeat on its bus thread; on its main
//   thread the heartbeat and the tray icon's flip every second (5): about 391, 5 on the main
//   thread.
// - DeskScreen: on its main thread its 10 ms service timer and the heartbeat (104); the heartbeat
//   on its bus thread (4): about 108.
// - SuiteLauncher and each bridge: the heartbeat on the main thread (4), on the bus thread, and
//   their own slow monitors on threads of their own: 10 to 14.
// Each program may wake a seventh more than its floor, on either kind of thread. Its processor
// time is held to one and a half times what its allowed wake-ups cost, each kind at its own
// price: on a virtual machine whose idle processors sleep, a bare wake-up alone costs 25-55 us and
// a Qt loop's 1.2 to 2 times that, so that the floor's 820 wake-ups cost 2-6 % of a core before any
// program does any work.
constexpr double kCpuOverWakeUpsLimit = 1.5;
constexpr const char* kCpuOverWakeUpsFigure =
    "processor time against its allowed wake-ups' cost (the main loop's at an empty Qt program's, the rest at a "
    "bare thread's)";
// The empty Qt program, from the build's programs.
constexpr const char* kTicker = "korvane-qt-ticker";

// What one wake-up costs the machine, in seconds, by the kind of thread that wakes.
struct WakeUpCost {
    double qtLoop = 0;
    double bare = 0;
};

struct Budget {
    const char* program;
    const char* cpuCounter;
    const char* wakeUpCounter;
    double mainFloor;   // wake-ups a second of the main thread, the Qt loop's
    double otherFloor;  // of every other thread together
    static constexpr double kAllowed = 8.0 / 7.0;
    constexpr double wakeUpsPerSecond() const { return (mainFloor + otherFloor) * kAllowed; }
    // The share of a core (percent) that its allowed wake-ups cost.
    double allowedShare(const WakeUpCost& cost) const {
        return 100.0 * kAllowed * (mainFloor * cost.qtLoop + otherFloor * cost.bare);
    }
};

constexpr std::array kBudgets{
    Budget{"SuiteLauncher", "SuiteLauncher_cpu_vs_wakeups", "SuiteLauncher_wakeups", 4, 10},
    Budget{"DeskScreen", "DeskScreen_cpu_vs_wakeups", "DeskScreen_wakeups", 104, 4},
    Budget{"DeskEngine", "DeskEngine_cpu_vs_wakeups", "DeskEngine_wakeups", 8, 268},
    Budget{"MixEngine", "MixEngine_cpu_vs_wakeups", "MixEngine_wakeups", 5, 386},
    Budget{"HuiLink", "HuiLink_cpu_vs_wakeups", "HuiLink_wakeups", 4, 6},
    Budget{"PreampLink", "PreampLink_cpu_vs_wakeups", "PreampLink_wakeups", 4, 6},
    Budget{"PreampHuiLink", "PreampHuiLink_cpu_vs_wakeups", "PreampHuiLink_wakeups", 4, 6},
};
constexpr double SuiteWakeUpsPerSecond() {
    double sum = 0;
    for (const Budget& budget : kBudgets) sum += budget.wakeUpsPerSecond();
    return sum;
}

// The wake-ups a second of the process's main thread (its thread id is the process id).
double MainThreadWakeUps(pid_t pid, const ProcessCost::Reading& before, const ProcessCost::Reading& after,
                         double seconds) {
    const std::string id = std::to_string(pid);
    const auto earlier = before.threads.find(id);
    const auto later = after.threads.find(id);
    if (earlier == before.threads.end() || later == after.threads.end()) return 0;
    return (later->second.wakeUps - earlier->second.wakeUps) / seconds;
}

// The wall-clock time of the first log line holding the text, in seconds, and the line.
std::optional<std::pair<double, std::string>> Logged(const fs::path& log, const std::string& text) {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.find(text) == std::string::npos) continue;
        std::tm when{};
        int millis = 0;
        if (std::sscanf(line.c_str(), "%d-%d-%d %d:%d:%d.%d", &when.tm_year, &when.tm_mon, &when.tm_mday,
                        &when.tm_hour, &when.tm_min, &when.tm_sec, &millis) != 7)
            continue;
        when.tm_year -= 1900;
        when.tm_mon -= 1;
        when.tm_isdst = -1;
        return std::pair{static_cast<double>(std::mktime(&when)) + millis / 1000.0, line};
    }
    return std::nullopt;
}

// The suite's running processes by image (the first of each), found by the root in their
// environment, ended ones left out.
std::map<std::string, pid_t> SuiteProcesses(const fs::path& root) {
    const std::string mark = "KORVANE_ROOT=" + root.string();
    std::map<std::string, pid_t> found;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "environ", std::ios::binary);
        bool ours = false;
        for (std::string variable; !ours && std::getline(in, variable, '\0');) ours = variable == mark;
        if (!ours) continue;
        std::error_code ec;
        const fs::path exe = fs::read_symlink(entry.path() / "exe", ec);
        if (ec) continue;
        found.emplace(exe.filename().string(), static_cast<pid_t>(std::stoi(name)));
    }
    return found;
}

template <typename Condition>
bool Within(std::chrono::seconds patience, Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

fs::path Log(const fs::path& root, const std::string& program) { return root / "log" / (program + ".log"); }

void BM_IdleSuite(benchmark::State& state) {
    korvane::testkit::ScopedSuite suite(korvane::testkit::ScopedSuite::Ports::Leased);
    // Ended as one process group when the benchmark ends, however it ends.
    korvane::testkit::StartedSuite running(KORVANE_START_SUITE,
                                           fs::read_symlink("/proc/self/exe").parent_path().parent_path(),
                                           suite.root() / "start-suite.out");
    if (!running.started()) {
        state.SkipWithError("scripts/start-suite cannot be started");
        return;
    }
    const auto mainLoop = [&] { return Logged(Log(suite.root(), "DeskEngine"), "Entering Main Loop"); };
    if (!Within(kUpPatience, [&] { return mainLoop().has_value(); })) {
        state.SkipWithError("DeskEngine did not reach its main loop");
        return;
    }
    const auto processes = SuiteProcesses(suite.root());
    const auto booted = Logged(Log(suite.root(), "DeskEngine"), "Booted Console in ");
    const auto launcher = processes.find("SuiteLauncher");
    if (!booted || launcher == processes.end()) {
        state.SkipWithError("no boot time in DeskEngine's log, or no launcher");
        return;
    }
    const double launcherStart = ProcessCost::startedAt(launcher->second);
    double scanSeconds = 0;
    std::sscanf(booted->second.c_str() + booted->second.find("Booted Console in ") + 18, "%lf", &scanSeconds);
    // The launcher's fixed pauses before DeskScreen starts: the stop before its start pause, the
    // start pause, and the stop of its restart of the suite.
    using Launcher = korvane::CSuiteLauncherDlg;
    const double pause = (Launcher::kStopPauseMs + Launcher::kStartPauseMs + Launcher::kStopPauseMs) / 1000.0;
    const double startUp = mainLoop()->first - launcherStart;
    state.counters["startup_s"] = startUp - scanSeconds - pause;
    const double afterScan = mainLoop()->first - booted->first;
    std::printf("    launcher start to DeskEngine's main loop %.2f s: boot scan %.2f s, launcher's fixed pauses %.1f s, "
                "the rest %.2f s (%.2f s before the scan, %.2f s from its end to the main loop)\n",
                startUp, scanSeconds, pause, startUp - scanSeconds - pause, startUp - scanSeconds - pause - afterScan,
                afterScan);

    // Every program of the suite is up (DeskEngine starts the bridges, MixEngine attaches).
    const auto allUp = [&] {
        const auto now = SuiteProcesses(suite.root());
        for (const Budget& budget : kBudgets)
            if (!now.contains(budget.program)) return false;
        return true;
    };
    if (!Within(60s, allUp)) {
        state.SkipWithError("not every program of the suite came up");
        return;
    }
    // The empty Qt program beside the suite, settled with it. It has this benchmark's environment,
    // as the suite has, and so the same platform plugin.
    const fs::path programs = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
    const std::optional<pid_t> ticker = korvane::platform::ProcessTable::start(kTicker, {}, programs);
    if (!ticker) {
        state.SkipWithError((std::string(kTicker) + " cannot be started from " + programs.string()).c_str());
        return;
    }
    std::this_thread::sleep_for(kSettle);
    const auto measured = SuiteProcesses(suite.root());
    for (auto _ : state) {
        std::map<std::string, ProcessCost::Reading> before;
        for (const Budget& budget : kBudgets) before[budget.program] = ProcessCost::read(measured.at(budget.program));
        const ProcessCost::Reading tickerBefore = ProcessCost::read(*ticker);
        const auto start = std::chrono::steady_clock::now();
        korvane::testkit::BareWaker bare;
        std::this_thread::sleep_for(kMeasured);
        const korvane::testkit::BareWaker::Cost bareCost = bare.stop();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const ProcessCost::Reading tickerAfter = ProcessCost::read(*ticker);
        const double tickerWakeUps = ProcessCost::wakeUpsPerSecond(tickerBefore, tickerAfter, seconds);
        const WakeUpCost cost{
            tickerWakeUps > 0 ? ProcessCost::cpuPercent(tickerBefore, tickerAfter, seconds) / 100.0 / tickerWakeUps : 0,
            bareCost.perWakeUp()};
        if (tickerAfter.threads.empty() || cost.qtLoop <= 0 || cost.bare <= 0) {
            state.SkipWithError("the empty Qt program or the bare thread did not wake in the window");
            break;
        }
        std::printf("    a bare wake-up costs %.1f us of processor time on this machine meanwhile; a wake-up of an empty "
                    "Qt program costs %.1f us (%.0f wake-ups/s; by thread: %s)\n",
                    cost.bare * 1e6, cost.qtLoop * 1e6, tickerWakeUps,
                    ProcessCost::busiestThreads(tickerBefore, tickerAfter, seconds).c_str());
        state.counters["bare_wakeup_us"] = cost.bare * 1e6;
        state.counters["qt_wakeup_us"] = cost.qtLoop * 1e6;
        double cpu = 0, wakeUps = 0, allowedShare = 0;
        for (const Budget& budget : kBudgets) {
            const pid_t pid = measured.at(budget.program);
            const ProcessCost::Reading after = ProcessCost::read(pid);
            const ProcessCost::Reading& earlier = before[budget.program];
            const double programCpu = ProcessCost::cpuPercent(earlier, after, seconds);
            const double programWakeUps = ProcessCost::wakeUpsPerSecond(earlier, after, seconds);
            state.counters[budget.cpuCounter] = programCpu / budget.allowedShare(cost);
            state.counters[budget.wakeUpCounter] = programWakeUps;
            cpu += programCpu;
            wakeUps += programWakeUps;
            allowedShare += budget.allowedShare(cost);
            std::printf("    %-14s %.2f %% of one core (%.2f x the cost of its %.0f allowed wake-ups, %.0f of them of "
                        "its main loop at an empty Qt program's), %.0f wake-ups/s (%.0f of its main loop); by thread: "
                        "%s\n",
                        budget.program, programCpu, programCpu / budget.allowedShare(cost), budget.wakeUpsPerSecond(),
                        budget.mainFloor * Budget::kAllowed, programWakeUps,
                        MainThreadWakeUps(pid, earlier, after, seconds),
                        ProcessCost::busiestThreads(earlier, after, seconds).c_str());
        }
        state.counters["suite_cpu"] = cpu;
        state.counters["suite_cpu_vs_wakeups"] = cpu / allowedShare;
        state.counters["suite_wakeups"] = wakeUps;
    }
    std::fflush(stdout);
    ::kill(*ticker, SIGTERM);
    if (!korvane::platform::ProcessTable::waitForExit(*ticker, 30s)) korvane::platform::ProcessTable::kill(*ticker);
    korvane::platform::ProcessTable::waitForExit(*ticker, 10s);
}
BENCHMARK(BM_IdleSuite)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

const bool kGoals = [] {
    korvane::testkit::AddBenchGoals({
        {"BM_IdleSuite", "start-up: launcher to DeskEngine's main loop, less boot scan and pauses", "startup_s",
         "s", BenchGoal::Bound::AtMost, kStartUpLimitS},
        {"BM_IdleSuite", std::string("idle suite, every program, ") + kCpuOverWakeUpsFigure, "suite_cpu_vs_wakeups", "x",
         BenchGoal::Bound::AtMost, kCpuOverWakeUpsLimit},
        {"BM_IdleSuite", "idle suite, every program, wake-ups", "suite_wakeups", "/s", BenchGoal::Bound::AtMost,
         SuiteWakeUpsPerSecond()},
    });
    for (const Budget& budget : kBudgets) {
        korvane::testkit::AddBenchGoals({
            {"BM_IdleSuite", std::string("idle ") + budget.program + ", " + kCpuOverWakeUpsFigure, budget.cpuCounter,
             "x", BenchGoal::Bound::AtMost, kCpuOverWakeUpsLimit},
            {"BM_IdleSuite", std::string("idle ") + budget.program + "'s wake-ups, every thread", budget.wakeUpCounter,
             "/s", BenchGoal::Bound::AtMost, budget.wakeUpsPerSecond()},
        });
    }
    return true;
}();

}  // namespace
