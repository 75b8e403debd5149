// One full refresh of the largest desk: every change kind marked for every strip, refreshed bank
// by bank at the links' pace until nothing is left. Reported: the refresh's CPU time against the
// time the busiest serial link needs to carry the frames it produced (goal: under 5 %), and each
// link's bytes against what its line carries while the paced refresh lasts (the busiest link's
// share is held to 100 %: the pacing must never ask more of a line than it takes).

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>

#include "common/devices/GenericCommunicationsDevice.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/links/MdacData.h"
#include "deskengine/links/MdacKinds.h"
#include "deskengine/links/tests/QuietMdacEngine.h"
#include "deskengine/panellink/ConsoleFrame.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "deskengine/panellink/ConsolePanelMap.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/main/BenchGoal.h"

namespace {

using namespace korvane;

// The engine's line rates: links 0-2 at 115200 baud, 3-13 at 921600, the converter link 14 at
// 19200.
int LinkBaud(int link) { return link <= 2 ? 115200 : link == 14 ? 19200 : 921600; }

// The largest desk the console's wiring takes, each panel on the link the boot scan finds it on:
// eight channel boards (IDs 0-3 on links 4-7, IDs 4-7 on links 10-13, five panels each), the
// keyboard, monitor, nine meter panels and the ID 8 panel of type 12 on link 2, the reverb/aux
// panel on link 3, the jog board on link 8, the master faders on link 9 and five converter
// panels on link 14: 66 panels.
CConsolePanelMap BigDesk() {
    CConsolePanelMap map;
    const auto add = [&map](int link, int id, int type) {
        map.AddFoundPanel(link, {8, 0x66, static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(type), 0, 0, 0, 0});
    };
    for (int id = 0; id < 8; ++id)
        for (int type : {1, 2, 13, 3, 0}) add(id < 4 ? 4 + id : 10 + id - 4, id, type);
    add(2, 9, 7);
    add(2, 10, 8);
    for (int id = 0; id <= 8; ++id) add(2, id, 4);
    add(2, 8, 12);
    add(3, 8, 6);
    add(8, 8, 14);
    add(9, 8, 0);
    for (int id = 0; id <= 4; ++id) add(14, id, 11);
    return map;
}

// A desk with something on every strip: DAW banks 4 and 5, every strip on the plug-in.
class BusyEngine : public mdactest::QuietMdacEngine {
public:
    BusyEngine() : mix(MixSetupRecord::CreateNew()) {
        for (int s = 0; s < 76; ++s) {
            auto& record = daw[static_cast<std::size_t>(s)];
            for (std::size_t b = 0; b < record.state.size(); ++b) record.state[b] = static_cast<std::uint8_t>((s + b) % 7);
        }
    }
    MixSetupRecord& GetMixSetup() const override { return *mix; }
    MdacEngineState& GetState() override { return state; }
    int ConsoleType() const override { return 1; }
    int FirstDawFader() const override { return 32; }
    // Every strip on the plug-in: the most a pass builds.
    bool IsPluginChannel(int) const override { return true; }
    bool IsDawFader(int path) const override { return path >= 32 && path < 48; }
    int MapChannelToBucket(int channel) const override { return channel >= 32 && channel < 48 ? channel / 8 - 4 : 255; }
    bool IsDawBridgeConnected() const override { return true; }
    std::uint8_t DawBucketByte(int) const override { return 0; }
    const DawStripRecord& GetDawStrip(int strip) const override { return daw[static_cast<std::size_t>(strip)]; }

    std::unique_ptr<MixSetupRecord> mix;
    MdacEngineState state;
    std::array<DawStripRecord, 76> daw{};
};

// The console's channel: each message framed and counted on the link that serves its panel.
class CountingLink : public CGenericCommunicationsDevice {
public:
    explicit CountingLink(const CConsolePanelMap& map) : m_Map(map) { m_bOpen = true; }
    int GetHandle() override { return -1; }
    void Open(int) override {}
    void Close() override {}
    int BytesAvailable() override { return 0; }
    void Read(void*, std::uint32_t, std::uint32_t& got) override { got = 0; }
    void Write(const void* data, int length) override {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        std::array<std::uint8_t, 64> message{};
        const int size = std::min(length - 1, 64);
        std::copy_n(bytes + 1, size, message.begin());
        message[0] = static_cast<std::uint8_t>(size);
        const int link = m_Map.GetPanelLink(message[2], message[3]);
        ConsoleFrame::Buffer frame;
        const std::size_t framed = ConsoleFrame::Encode({message.data(), static_cast<std::size_t>(size)}, frame);
        if (link >= 0) bytes_[static_cast<std::size_t>(link)] += framed;
        ++messages;
    }
    std::array<std::uint64_t, 15> bytes_{};
    std::uint64_t messages = 0;

private:
    const CConsolePanelMap& m_Map;
};

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void BM_FullPanelRefresh(benchmark::State& state) {
    testkit::ScopedSuite suite;
    testkit::ManualTime time(1000);
    CConsolePanelMap map = BigDesk();
    BusyEngine engine;
    CountingLink link(map);
    double cpuMs = 0;
    double pacedMs = 0;
    double linkMs = 0;
    double busiestShare = 0;
    double messages = 0;
    std::uint64_t busiestBytes = 0;
    for (auto _ : state) {
        CMdacData mdac(&map, &link, engine, 64);
        link.bytes_.fill(0);
        link.messages = 0;
        for (int kind = 0; kind < CMdacData::kKinds; ++kind) mdac.MarkAllChanged(kind);
        for (int u = 0; u < CMdacData::kPendingUpdates; ++u) mdac.ClearPending(u);
        const std::uint64_t start = time.now();
        const auto pending = [&mdac] {
            // Marks of banks a kind does not serve stay where they are; they are nobody's work.
            for (int kind = 0; kind < CMdacData::kKinds; ++kind) {
                const MdacKind& info = kMdacKinds[static_cast<std::size_t>(kind)];
                const auto& bytes = mdac.GetChangeBytes(kind);
                for (int bank = info.firstBank; bank <= info.lastBank; ++bank)
                    if (bytes[static_cast<std::size_t>(bank)] != 0 && (bank != 9 || info.bank9)) return true;
            }
            return false;
        };
        // One engine pass per millisecond, as the loop serves it while the refresh has work.
        int passes = 0;
        const double begin = ThreadCpuMs();
        for (; passes < 100000 && pending(); ++passes) {
            mdac.ServiceDirectFaderControl();
            time.clock().advance(std::chrono::milliseconds(1));
        }
        const double total = ThreadCpuMs() - begin;
        const std::uint64_t end = time.now();
        // The same passes without the refresh: what the measuring loop itself costs.
        const double idleBegin = ThreadCpuMs();
        for (int pass = 0; pass < passes; ++pass) {
            benchmark::DoNotOptimize(pending());
            time.clock().advance(std::chrono::milliseconds(1));
        }
        cpuMs = std::max(0.0, total - (ThreadCpuMs() - idleBegin));
        pacedMs = static_cast<double>(end - start);
        linkMs = 0;
        busiestShare = 0;
        busiestBytes = 0;
        for (int l = 0; l < CMdacData::kLinks; ++l) {
            const double carry = static_cast<double>(link.bytes_[static_cast<std::size_t>(l)]) * 10.0 * 1000.0 / LinkBaud(l);
            linkMs = std::max(linkMs, carry);
            if (pacedMs > 0) busiestShare = std::max(busiestShare, 100.0 * carry / pacedMs);
            busiestBytes = std::max(busiestBytes, link.bytes_[static_cast<std::size_t>(l)]);
        }
        messages = static_cast<double>(link.messages);
    }
    state.counters["cpu_ms"] = cpuMs;
    state.counters["link_ms"] = linkMs;
    state.counters["cpu_percent_of_link_time"] = linkMs > 0 ? 100.0 * cpuMs / linkMs : 0;
    state.counters["paced_ms"] = pacedMs;
    state.counters["messages"] = messages;
    state.counters["busiest_link_bytes"] = static_cast<double>(busiestBytes);
    state.counters["busiest_link_load_percent"] = busiestShare;
    for (int l = 2; l <= 14; ++l)
        state.counters["link" + std::to_string(l) + "_bytes"] = static_cast<double>(link.bytes_[static_cast<std::size_t>(l)]);
}
BENCHMARK(BM_FullPanelRefresh)->Iterations(3)->Unit(benchmark::kMillisecond);

using korvane::testkit::BenchGoal;
const bool kGoals = korvane::testkit::AddBenchGoals({
    {"BM_FullPanelRefresh", "CPU time of a full refresh against the busiest link's time to carry it",
     "cpu_percent_of_link_time", "%", BenchGoal::Bound::AtMost, 5.0},
    {"BM_FullPanelRefresh", "the busiest link's bytes against its line rate while the refresh lasts",
     "busiest_link_load_percent", "%", BenchGoal::Bound::AtMost, 100.0},
});

}  // namespace
