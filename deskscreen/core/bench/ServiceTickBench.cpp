// DeskScreen's service tick at its limit: 25 messages waiting on each of the four server links
// (DAW bridge, DeskEngine, PreampLink, monitor select), taken off their queues and handed to the
// dispatcher, which drives the program's own pages in their windows (offscreen under ./bench),
// and what they changed painted. The tick runs every 10 ms on the GUI thread, which also draws
// the screen: a full tick, with its paint, is held to a fifth of that (a few times what it takes
// today).

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "common/panels/ConsolePanelMap.h"
#include "common/wire/DeskRecords.h"
#include "common/devices/SocketComms.h"
#include "deskscreen/core/DlgPacketDataProcessing.h"
#include "deskscreen/core/ScreenServers.h"
#include "deskscreen/core/ScreenPageSet.h"
#include "deskscreen/core/SocketPageSink.h"
#include "deskscreen/pages/settings/ExitTarget.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/main/BenchApplication.h"
#include "testkit/main/BenchGoal.h"

namespace {

using namespace korvane;
using namespace std::chrono_literals;

constexpr double kTickMs = 10.0;

// The main window the pages live in.
class MainWindow : public CWnd {
public:
    MainWindow() { CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr); }
};

// The dispatcher on the program's own pages, each made in the main window where the main dialog
// puts it, the EQ page shown, as the main dialog is for the tick.
class BenchDispatcher : public CDlgPacketDataProcessing, public CScreenServers::Sink, public CExitTarget {
public:
    explicit BenchDispatcher(CScreenServers& servers)
        : console(*servers.Console()), monitor(*servers.Monitor()), pageSet(console, monitor, *this) {
        res::RegisterDeskScreenResources();
        m_Pages = pageSet.Pages();
        m_Pages.pConfigurator = nullptr;  // not a window of the main dialog: the tick never reaches it
        m_Pages.pPanelMap = &panelMap;
        UINT id = 2000;
        for (CScreenPage* page : pageSet.Windows()) page->Create("", WS_CHILD, CRect(0, 252, 640, 453), &main, id++);
        pageSet.EqModule().Show(SW_SHOW);
    }
    int ShowPage(int, bool) override { return 0; }
    BOOL BeginExit(int, CWnd*) override { return FALSE; }
    void OnDawMessage(const CDataPacket& packet) override { ParseDawMessage(packet); }
    void OnEngineMessage(const CDataPacket& packet) override { OnEnginePacket(packet); }
    void OnPreampMessage(const CDataPacket& packet) override { OnPreampPacket(packet); }
    void OnMonitorMessage(const CDataPacket& packet) override { OnMonitorPacket(packet); }

    MainWindow main;
    CSocketPageSink console;
    CSocketPageSink monitor;
    CScreenPageSet pageSet;
    CConsolePanelMap panelMap;
};

// One client per server link, each with the message it sends.
struct Peer {
    std::unique_ptr<CSocketComms> link;
    std::vector<std::uint8_t> message;
    CSocketComms* server;
};

void BM_ServiceTickAtTheLimit(benchmark::State& state) {
    testkit::BenchApplication();
    testkit::ScopedSuite suite(testkit::ScopedSuite::Ports::Leased);
    CScreenServers servers;
    if (!servers.StartMainServers() || !servers.StartMonitorServer()) {
        state.SkipWithError("the servers cannot listen");
        return;
    }
    EqChannelMessage eq;
    eq.channel = 5;
    const ByteArray eqBytes = eq.encode();
    MonitorSelectMessage monitor;
    monitor.entry = 3;
    const ByteArray monitorBytes = monitor.encode();
    std::vector<Peer> peers;
    peers.push_back({std::make_unique<CSocketComms>(false), {0, 68, 0x00, 0x20}, servers.Daw()});
    peers.push_back({std::make_unique<CSocketComms>(false), {eqBytes.begin(), eqBytes.end()}, servers.Console()});
    peers.push_back({std::make_unique<CSocketComms>(false), {0, 3, 10, 20, 30, 40}, servers.Preamp()});
    peers.push_back({std::make_unique<CSocketComms>(false), {monitorBytes.begin(), monitorBytes.end()}, servers.Monitor()});
    const int ports[] = {CScreenServers::kDawPort, CScreenServers::kConsolePort, CScreenServers::kPreampPort,
                         CScreenServers::kMonitorPort};
    for (std::size_t i = 0; i < peers.size(); ++i) {
        if (!testkit::eventually([&] { return peers[i].link->Open(ports[i], "LocalHost", 0); }, 10s)) {
            state.SkipWithError("a peer cannot connect");
            return;
        }
    }
    BenchDispatcher dispatcher(servers);
    std::int64_t handled = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (Peer& peer : peers)
            for (int n = 0; n < CScreenServers::kMaxPerTick; ++n) peer.link->Send(peer.message);
        const bool queued = testkit::eventually([&] {
            for (const Peer& peer : peers)
                if (peer.server->GetPacketCount() < CScreenServers::kMaxPerTick) return false;
            return true;
        }, 10s);
        state.ResumeTiming();
        if (!queued) {
            state.SkipWithError("the messages did not arrive");
            return;
        }
        handled += servers.Tick(dispatcher).total();
        // The GUI thread paints what the tick changed before its next message.
        QCoreApplication::processEvents();
    }
    state.counters["messages_per_tick"] =
        benchmark::Counter(static_cast<double>(handled) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ServiceTickAtTheLimit)->Unit(benchmark::kMicrosecond)->UseRealTime();

const bool kGoals = korvane::testkit::AddBenchGoals({
    {"BM_ServiceTickAtTheLimit", "a service tick with 25 messages on each of the four links", nullptr, "us",
     korvane::testkit::BenchGoal::Bound::AtMost, kTickMs * 1000.0 / 5},
});

}  // namespace
