// The engine's main loop: what it costs the processor while the console is idle (held to 1 % of
// one core), also with every engine timer live (channel banks whose options checks run, two
// converter cards polled in turn, the desk mode, flashing keyboard lamps), and the processor
// time of one loop pass, with its work pass, while the console sends messages without pause,
// held to a twentieth of the quarter frame (8.33 ms at 30 frames a second), the period at which the
// work pass runs.

#include <benchmark/benchmark.h>

#include "testkit/main/BenchCpu.h"
#include "testkit/main/BenchGoal.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "common/registry/LocalMachineRegistryObject.h"
#include "common/names/RegistryNames.h"
#include "deskengine/base/CompanionPrograms.h"
#include "deskengine/engine/ConsoleInput.h"
#include "deskengine/engine/EngineRoot.h"
#include "deskengine/base/EngineSettings.h"
#include "deskengine/engine/MainAss.h"
#include "testkit/host/EmbeddedHostDouble.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace {

using namespace std::chrono_literals;
using korvane::testkit::EmbeddedHostDouble;
using korvane::testkit::ProcessCpuSeconds;
using korvane::testkit::ThreadsCpuSeconds;
using korvane::testkit::ScopedSuite;

constexpr double kIdleLimitPercent = 1.0;
constexpr double kQuarterFrameUs = 1e6 / 30 / 4;
constexpr double kPassShareOfFrame = 0.05;

class NoCompanions : public korvane::CompanionPrograms {
public:
    void KillProgram(std::string_view) override {}
    void RestartProgram(std::string_view, std::string_view, std::string_view, bool) override {}
};

// An engine booted against the host double, in a suite of its own.
struct BootedEngine {
    explicit BootedEngine(EmbeddedHostDouble::Options desk = {}) : suite(ScopedSuite::Ports::Leased) {
        korvane::CompanionPrograms::Install(&companions);
        korvane::CLocalMachineRegistryObject machine;
        machine.WriteString(korvane::SuiteRegistryKey, korvane::EmbeddedHostAddressValueName, "LocalHost");
        machine.WriteDword(korvane::SuiteRegistryKey, korvane::NewComputerValueName, 0);
        host = std::make_unique<EmbeddedHostDouble>(std::move(desk));
        root = std::make_unique<korvane::CEngineRoot>(0);
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!root->m_pEngine->IsInMainLoop() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
    }
    ~BootedEngine() {
        root.reset();
        host.reset();
        korvane::CompanionPrograms::Install(nullptr);
    }
    ScopedSuite suite;
    NoCompanions companions;
    std::unique_ptr<EmbeddedHostDouble> host;
    std::unique_ptr<korvane::CEngineRoot> root;
};

void MeasureIdle(benchmark::State& state) {
    for (auto _ : state) {
        const double cpuBefore = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(3s);
        const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double percent = 100.0 * (ProcessCpuSeconds() - cpuBefore) / real;
        state.counters["cpu_percent"] = percent;
        state.counters["ratio_to_limit"] = percent / kIdleLimitPercent;
    }
}

void BM_IdleMainLoopCpu(benchmark::State& state) {
    BootedEngine engine;
    MeasureIdle(state);
}
BENCHMARK(BM_IdleMainLoopCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_IdleMainLoopCpuTimersLive(benchmark::State& state) {
    BootedEngine engine({.panels = {{.id = 0, .type = 1, .link = 4},
                                    {.id = 1, .type = 1, .link = 4},
                                    {.id = 1, .type = 11, .link = 14},
                                    {.id = 4, .type = 11, .link = 14},
                                    {.id = 9, .type = 7, .link = 2},
                                    {.id = 10, .type = 8, .link = 2}}});
    korvane::CMainAss& main = *engine.root->m_pEngine;
    {
        auto lock = main.LockEngine();
        korvane::CConsoleInput& input = *main.GetConsoleInput();
        input.SetLampFlash(5, 1);
        input.SetLampFlash(8, 1);
    }
    // Within the measured 3 s: a card poll, lamp flashes, the options checks after the start, and
    // most likely a desk mode (every 5 s).
    MeasureIdle(state);
}
BENCHMARK(BM_IdleMainLoopCpuTimersLive)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_LoopPassUnderLoad(benchmark::State& state) {
    BootedEngine engine;
    std::atomic<bool> stop{false};
    std::thread console([&] {
        const std::uint8_t fader[] = {22, 0x68, 0, 0, 1, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8};
        while (!stop) engine.host->sendToEngine(fader);
    });
    korvane::CMainAss& main = *engine.root->m_pEngine;
    for (auto _ : state) {
        const std::uint64_t passes = main.GetLoopPassCount();
        const double cpuBefore = ProcessCpuSeconds();
        const double engineBefore = ThreadsCpuSeconds("MainAss");
        std::this_thread::sleep_for(3s);
        const double engine = ThreadsCpuSeconds("MainAss") - engineBefore;
        const double cpu = ProcessCpuSeconds() - cpuBefore;
        const double count = static_cast<double>(main.GetLoopPassCount() - passes);
        if (engineBefore == 0) state.SkipWithError("no engine thread");
        // The engine thread's own time per pass; the whole process's (the sender's spinning and
        // the console input's threads included) beside it.
        const double passUs = count > 0 ? 1e6 * engine / count : 0;
        state.counters["passes_per_second"] = count / 3.0;
        state.counters["cpu_us_per_pass"] = passUs;
        state.counters["process_cpu_us_per_pass"] = count > 0 ? 1e6 * cpu / count : 0;
        state.counters["share_of_quarter_frame"] = passUs / kQuarterFrameUs;
    }
    stop = true;
    console.join();
}
BENCHMARK(BM_LoopPassUnderLoad)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

using korvane::testkit::BenchGoal;
const bool kGoals = korvane::testkit::AddBenchGoals({
    {"BM_IdleMainLoopCpu", "idle engine in this process", "cpu_percent", "% of one core", BenchGoal::Bound::AtMost,
     kIdleLimitPercent},
    {"BM_IdleMainLoopCpuTimersLive", "idle engine with the timers live", "cpu_percent", "% of one core",
     BenchGoal::Bound::AtMost, kIdleLimitPercent},
    {"BM_LoopPassUnderLoad", "processor time of a loop pass under load", "cpu_us_per_pass", "us",
     BenchGoal::Bound::AtMost, kQuarterFrameUs * kPassShareOfFrame},
});

}  // namespace
