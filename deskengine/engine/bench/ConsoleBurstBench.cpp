// The other links' latency while one link floods the console: DeskScreen sends 20,000 lamp
// messages for one panel (far more than its serial line takes at once) while PreampLink sends
// 20,000 frames. Reported: how long the engine takes to drain PreampLink's frames with and
// without the burst, and the loop's pass time during the burst against the period at which the
// work pass runs: a quarter of a 30 fps frame, 8.33 ms.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "common/devices/SocketComms.h"
#include "deskengine/engine/EngineRoot.h"
#include "deskengine/engine/MainAss.h"
#include "deskengine/engine/tests/EngineTestSupport.h"
#include "testkit/console/LinkPorts.h"
#include "testkit/console/ConsoleSimulator.h"
#include "testkit/console/DeskDescription.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/main/BenchGoal.h"

namespace {

using namespace std::chrono_literals;
using namespace korvane;
namespace fs = std::filesystem;

constexpr int kFrames = 20'000;
constexpr double kFramePeriodMs = 1000.0 / 30.0 / 4.0;

constexpr std::string_view kDesk = R"(
link 2
panel id=9 type=Monitor mode=1
panel id=Master type=Faders
panel id=Keys type=Keyboard
)";

// Sends the frames and waits until the engine has taken them all; the seconds it took.
double DrainSeconds(CSocketComms& preamp, CSocketComms& engineSide) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) {
        const std::uint8_t frame[] = {static_cast<std::uint8_t>(i % 16), 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        preamp.Send(frame, sizeof frame);
    }
    int emptyLooks = 0;
    while (emptyLooks < 3 && std::chrono::steady_clock::now() - start < 120s) {
        emptyLooks = engineSide.GetPacketCount() == 0 ? emptyLooks + 1 : 0;
        std::this_thread::sleep_for(2ms);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_OtherLinksDuringConsoleBurst(benchmark::State& state) {
    testkit::ScopedSuite suite(testkit::ScopedSuite::Ports::Leased);
    enginetest::UseLocalHost(5);
    enginetest::CompanionRecorder companions;
    enginetest::WatchWindow window;
    testkit::ConsoleSimulator simulator(testkit::DeskDescription::parse(kDesk));
    testkit::blockUnservedPorts(suite.root());
    CSocketComms screen;
    screen.StartServer(CMainAss::kScreenPort);
    CEngineRoot root(1);
    if (!enginetest::eventually([&] { return root.IsBooted() && root.m_pEngine->IsInMainLoop(); }, 60s) ||
        !enginetest::eventually([&] { return screen.IsOpen(); }, 20s)) {
        state.SkipWithError("the engine did not start");
        return;
    }
    CMainAss& engine = *root.m_pEngine;
    CSocketComms preamp;
    if (!enginetest::eventually([&] { return preamp.Open(CMainAss::kPreampLinkPort, "LocalHost", 0); }, 20s)) {
        state.SkipWithError("no PreampLink connection");
        return;
    }
    for (auto _ : state) {
        const double quiet = DrainSeconds(preamp, *engine.GetSends().PreampLinkSocket());

        std::thread burst([&] {
            for (int i = 0; i < kFrames; ++i) {
                const std::uint8_t lamp[] = {3, static_cast<std::uint8_t>(i % 64), static_cast<std::uint8_t>(i & 1)};
                screen.Send(lamp, sizeof lamp);
            }
        });
        enginetest::eventually([&] { return engine.GetSends().ScreenSocket()->GetPacketCount() > 100; }, 30s);
        const std::uint64_t passes = engine.GetLoopPassCount();
        const auto start = std::chrono::steady_clock::now();
        const double busy = DrainSeconds(preamp, *engine.GetSends().PreampLinkSocket());
        const double passMs = 1000.0 * std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                              static_cast<double>(std::max<std::uint64_t>(1, engine.GetLoopPassCount() - passes));
        // Lamps the console had still to take when PreampLink's frames were all taken.
        std::size_t lamps = 0;
        for (const testkit::ReceivedMessage& m : simulator.link(2).received()) lamps += m.message.type() == 0x03;
        burst.join();
        state.counters["lamps_waiting_after_drain"] = static_cast<double>(kFrames) - static_cast<double>(lamps);
        state.counters["preamp_drain_s_quiet"] = quiet;
        state.counters["preamp_drain_s_burst"] = busy;
        state.counters["pass_ms_burst"] = passMs;
        state.counters["ratio_to_frame"] = passMs / kFramePeriodMs;
        // Let the console take the rest before the engine goes.
        enginetest::eventually([&] { return !engine.IsConsoleSaturated() && engine.GetSends().ScreenSocket()->GetPacketCount() == 0; }, 120s);
    }
}
BENCHMARK(BM_OtherLinksDuringConsoleBurst)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

using korvane::testkit::BenchGoal;
const bool kGoals = korvane::testkit::AddBenchGoals({
    {"BM_OtherLinksDuringConsoleBurst", "a loop pass while the console's link is saturated, against 8.33 ms",
     "ratio_to_frame", "x quarter frame", BenchGoal::Bound::AtMost, 1.0},
});

}  // namespace
