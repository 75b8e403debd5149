// DeskScreen's service tick at its limit: 25 messages waiting on each of the four server links
// (DAW bridge, DeskEngine, PreampLink, monitor select), taken off their queues and handed to the
// dispatcher, which drives the pages (their recording stand-ins here). The tick runs every
// 10 ms on the GUI thread, which also draws the screen: a full tick is held to a tenth of that.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "common/panels/ConsolePanelMap.h"
#include "common/wire/DeskRecords.h"
#include "common/wire/SocketComms.h"
#include "deskscreen/core/DlgPacketDataProcessing.h"
#include "deskscreen/core/ScreenServers.h"
#include "deskscreen/pages/fakes/PageFakes.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/main/BenchGoal.h"

namespace {

using namespace korvane;
using namespace std::chrono_literals;

constexpr double kTickMs = 10.0;

// The dispatcher on the page stand-ins, as the main dialog is for the tick.
class BenchDispatcher : public CDlgPacketDataProcessing, public CScreenServers::Sink {
public:
    BenchDispatcher() {
        CScreenPages& p = m_Pages;
        p.pEqModule = &pages.eq;
        p.pDynModule = &pages.dyn;
        p.pEq4Band = &pages.eq4;
        p.pPreamp = &pages.preamp;
        p.pOrd = &pages.ord;
        p.pDaw = &pages.daw;
        p.pSettings = &pages.settings;
        p.pRouting = &pages.routing;
        p.pTwoTrack = &pages.twoTrack;
        p.pFiling = &pages.filing;
        p.pRecall = &pages.recall;
        p.pExtMon = &pages.extMon;
        p.pConfigurator = &pages.configurator;
        p.pHuiMidiSettings = &pages.huiMidi;
        p.pPanelMap = &panelMap;
    }
    int ShowPage(int, bool) override { return 0; }
    void OnDawMessage(const CDataPacket& packet) override { ParseDawMessage(packet); }
    void OnEngineMessage(const CDataPacket& packet) override { OnEnginePacket(packet); }
    void OnPreampMessage(const CDataPacket& packet) override { OnPreampPacket(packet); }
    void OnMonitorMessage(const CDataPacket& packet) override { OnMonitorPacket(packet); }

    test::CFakePages pages;
    CConsolePanelMap panelMap;
};

// One client per server link, each with the message it sends.
struct Peer {
    std::unique_ptr<CSocketComms> link;
    std::vector<std::uint8_t> message;
    CSocketComms* server;
};

void BM_ServiceTickAtTheLimit(benchmark::State& state) {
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
    BenchDispatcher dispatcher;
    std::int64_t handled = 0;
    for (auto _ : state) {
        state.PauseTiming();
        dispatcher.pages.log.Clear();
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
    }
    state.counters["messages_per_tick"] =
        benchmark::Counter(static_cast<double>(handled) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ServiceTickAtTheLimit)->Unit(benchmark::kMicrosecond)->UseRealTime();

const bool kGoals = korvane::testkit::AddBenchGoals({
    {"BM_ServiceTickAtTheLimit", "a service tick with 25 messages on each of the four links", nullptr, "us",
     korvane::testkit::BenchGoal::Bound::AtMost, kTickMs * 1000.0 / 10.0},
});

}  // namespace
