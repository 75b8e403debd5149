// The DAW page under a flood of display texts: a Logic bridge updating its six ports' lines at
// 5000 records a second, of which the service tick drains 25 every 10 ms (2500 a second) into the
// dispatcher and the real page, in its window (offscreen under ./bench), painted. One iteration is one display-refresh period (500 ms): the 1250
// records the ticks drain in it, applied, then the page's refresh timer. The texts never redraw
// the page themselves; the timer redraws at most once a period. The period's work, the paint
// included, is held to 1 % of the period (5 ms, a few times what it takes today), so the page
// takes records some fifty times faster than the flood comes.

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <string>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/wire/BridgePacket.h"
#include "deskscreen/core/DlgPacketDataProcessing.h"
#include "common/devices/SocketComms.h"
#include "deskscreen/core/ScreenServers.h"
#include "deskscreen/core/SocketPageSink.h"
#include "deskscreen/pages/modules/LSDAWWindow.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/main/BenchApplication.h"
#include "testkit/main/BenchGoal.h"

namespace {

using namespace korvane;

constexpr double kPeriodMs = 500.0;
constexpr int kFloodPerSecond = 5000;
constexpr int kDrainPerSecond = 1000 / 10 * CScreenServers::kMaxPerTick;  // 2500
constexpr int kDrainedPerPeriod = static_cast<int>(kDrainPerSecond * kPeriodMs / 1000.0);

const bool kGoals = testkit::AddBenchGoals({
    {"BM_DawTextFloodPerRefreshPeriod", "one refresh period of drained DAW texts applied and the refresh tick",
     nullptr, "ms", testkit::BenchGoal::Bound::AtMost, kPeriodMs / 100},
    {"BM_DawTextFloodPerRefreshPeriod", "page redraws per refresh period", "redraws_per_period", "",
     testkit::BenchGoal::Bound::AtMost, 1},
    {"BM_DawTextFloodPerRefreshPeriod", "DAW records the page applies per second", "records_per_second", "/s",
     testkit::BenchGoal::Bound::AtLeast, kDrainedPerPeriod / (kPeriodMs / 100 / 1000)},
});

// The main window the page lives in.
class MainWindow : public CWnd {
public:
    MainWindow() { CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr); }
};

class Dispatcher : public CDlgPacketDataProcessing {
public:
    int ShowPage(int, bool) override { return 0; }
};

void BM_DawTextFloodPerRefreshPeriod(benchmark::State& state) {
    testkit::BenchApplication();
    testkit::ScopedSuite suite;
    CLocalMachineRegistryObject machine;
    machine.WriteInt(SuiteRegistryKey, DawTypeValueName, 1);
    for (int port = 0; port < 6; ++port) {
        machine.WriteInt(SuiteRegistryKey, HuiMidiChanValueNameFor(port + 1), port);
        machine.WriteInt(SuiteRegistryKey, HuiMidiBucketValueNameFor(port + 1), port);
    }
    res::RegisterDeskScreenResources();
    MainWindow main;
    // No engine on the console link: the flood is one way.
    CSocketComms link(false);
    CSocketPageSink sink(link);
    CLSDAWWindow page(sink);
    // Where the main dialog puts the full DAW page.
    page.Create("", WS_CHILD, CRect(0, 83, 640, 453), &main, 1116);
    page.Show(SW_SHOW);
    Dispatcher dispatcher;
    dispatcher.m_Pages.pDaw = &page;

    // A second of the flood: every port's two display lines, changing every time.
    std::vector<ByteArray> flood;
    for (int i = 0; i < kFloodPerSecond; ++i) {
        const std::string text = "Track " + std::to_string(i) + std::string(40, ' ') + "-" + std::to_string(i % 97);
        flood.push_back(BridgePacket::text(static_cast<std::uint8_t>(i % 6), static_cast<std::uint8_t>(116 + i % 2), text));
    }
    std::size_t next = 0;
    std::int64_t redraws = 0;
    for (auto _ : state) {
        const int requestsBefore = page.GetRedrawRequests();
        const int timerBefore = page.GetTimerRedraws();
        for (int n = 0; n < kDrainedPerPeriod; ++n) {
            dispatcher.ParseDawMessage(flood[next].span());
            next = (next + 1) % flood.size();
        }
        page.OnRefreshTick();
        // The GUI thread paints what the refresh asked for.
        QCoreApplication::processEvents();
        redraws += page.GetRedrawRequests() - requestsBefore + page.GetTimerRedraws() - timerBefore;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["redraws_per_period"] = benchmark::Counter(static_cast<double>(redraws) / iterations);
    state.counters["records_per_second"] =
        benchmark::Counter(kDrainedPerPeriod, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DawTextFloodPerRefreshPeriod)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
