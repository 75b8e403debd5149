// What a serial link's poll thread costs while its line is quiet: running with CTS low it sleeps
// until CTS rises, a message is queued or its schedule falls due (at least every 100 ms); paused
// it sleeps until work comes. "x_budget" is the share of one core the thread used over half a
// second of real time against its budget (0.75 % running, 0.6 % paused, about three times what
// such a thread costs on a loaded machine); it is held to at most 1.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "deskengine/panellink/ConsolePanelMap.h"
#include "deskengine/panellink/SerialComms.h"
#include "deskengine/panellink/tests/PanelDouble.h"
#include "testkit/main/BenchGoal.h"

using namespace korvane;
using namespace korvane::testsupport;
namespace fs = std::filesystem;

namespace {

constexpr int kLink = 4;
constexpr int kCom = 15;
constexpr auto kSpan = std::chrono::milliseconds(500);

// Keeps the benchmark's settings and ports out of any real suite.
struct BenchRoot {
    BenchRoot() {
        std::string pattern = (fs::temp_directory_path() / "korvane-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        root = pattern;
        ::setenv("KORVANE_ROOT", root.c_str(), 1);
    }
    ~BenchRoot() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root;
};

double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::vector<ByteVector> QuietPanels(const ConsoleMessage& request) {
    if (request.Type() != ConsoleMessageType::Poll) return {};
    return {{4, 0x65, request.Id(), request.PanelTypeCode()}};
}

void BM_QuietLinkCpu(benchmark::State& state) {
    const bool paused = state.range(0) != 0;
    const double budget = paused ? 0.006 : 0.0075;
    BenchRoot root;
    PanelDouble panels(kCom, QuietPanels);
    CConsolePanelMap map;
    map.AddFoundPanel(kLink, {8, 0x66, 0, 1, 0, 1, 0, 0});
    KeptMessagesSink sink;
    CSerialComms link(kLink, &sink, kCom, &map.GetPollList(kLink));
    if (!link.IsOpen()) {
        state.SkipWithError("the simulated line did not open");
        return;
    }
    link.StartPolling();
    link.SetPolling(!paused);
    double share = 0;
    for (auto _ : state) {
        const double before = CpuSeconds();
        std::this_thread::sleep_for(kSpan);  // the span measured, not a wait for something
        share = (CpuSeconds() - before) / std::chrono::duration<double>(kSpan).count();
    }
    link.Stop();
    state.counters["cpu_share"] = share;
    state.counters["x_budget"] = share / budget;
}
BENCHMARK(BM_QuietLinkCpu)->Arg(0)->Arg(1)->ArgNames({"paused"})->Iterations(1)->Unit(benchmark::kMillisecond);

using korvane::testkit::BenchGoal;
const bool kGoals = korvane::testkit::AddBenchGoals({
    {"BM_QuietLinkCpu", "a quiet link's poll thread against its budget (0.75 % of a core running, 0.6 % paused)",
     "x_budget", "x budget", BenchGoal::Bound::AtMost, 1.0},
});

}  // namespace
