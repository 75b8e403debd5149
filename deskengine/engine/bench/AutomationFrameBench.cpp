// The automation work of the engine against its frame: one frame of replayed values with all 76
// paths in replay (both faders' levels and the large fader's cut of every path, some paths
// ganged so that leaders pass their moves on), held to 2 % of the 40 ms frame (800 us); and the
// record tags (tag 13, a fader move each) the automation link carries a second over shared
// memory to MixEngine's end, held to the most the console can make: 76 paths x 2 faders moving
// in every frame at 30 frames a second (4,560 a second).

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "common/devices/GenericCommunicationsDeviceError.h"
#include "common/devices/OccLink.h"
#include "common/devices/SharedOcclink.h"
#include "common/wire/AutomationTags.h"
#include "deskengine/engine/AutomationHost.h"
#include "deskengine/engine/ConsoleInput.h"
#include "deskengine/engine/FaderAutomation.h"
#include "deskengine/engine/GangStore.h"
#include "deskengine/engine/KeyModes.h"
#include "deskengine/engine/MixSetupRecord.h"
#include "deskengine/engine/PathLinkTable.h"
#include "deskengine/links/AutomationTagSender.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/main/BenchGoal.h"

namespace {

using namespace korvane;
using korvane::testkit::BenchGoal;

constexpr double kFrameMs = 40.0;
constexpr int kPaths = 76;

// The engine as the fader part reaches it in replay: every path in an automation state, marks
// kept as the panel refresh keeps them (one bit per set and strip), nothing sent.
class ReplayHost : public CAutomationHost {
public:
    void MarkChanged(int changeSet, int strip) override {
        if (changeSet >= 0 && changeSet < 43 && strip >= 0 && strip < 80) m_Marks[changeSet][strip] = 1;
    }
    int GetPathAutoState(int, int) const override { return 1; }
    std::array<std::array<std::uint8_t, 80>, 43> m_Marks{};
};

void BM_ReplayFrameAllPaths(benchmark::State& state) {
    auto record = MixSetupRecord::CreateNew();
    ReplayHost host;
    CConsoleInput::Links inputLinks;
    inputLinks.mixSetup = record.get();
    CConsoleInput input(inputLinks);
    input.m_bAutomationLink = 1;
    CGangStore gangs(record.get());
    gangs.SetHost(&host);
    MixSetupRecord::LinkRing ring{};
    MixSetupRecord::ResetLinkRing(ring);
    CPathLinkTable tableA(&ring);
    CKeyModes::Parts keyParts;
    keyParts.host = &host;
    keyParts.input = &input;
    keyParts.gangStore = &gangs;
    CKeyModes modes(keyParts);
    CFaderAutomation::Parts parts;
    parts.host = &host;
    parts.input = &input;
    parts.mixSetup = record.get();
    parts.gangStore = &gangs;
    parts.keyModes = &modes;
    parts.pathLinks = {&tableA, nullptr, nullptr, nullptr};
    CFaderAutomation faders(parts);
    // Eight gangs of four: every leader's replayed move is passed on to three members.
    for (int g = 0; g < 8; ++g)
        for (int m = 1; m <= 3; ++m) gangs.ToggleMember(g * 8 + m, g * 8);
    const auto address = [](int path, int section, int parameter) {
        return static_cast<std::uint32_t>(path) | static_cast<std::uint32_t>(section) << 16 |
               static_cast<std::uint32_t>(parameter) << 24;
    };
    std::int16_t level = -800;
    for (auto _ : state) {
        level = static_cast<std::int16_t>(level == 0 ? -800 : level + 8);
        for (int path = 0; path < kPaths; ++path) {
            faders.SetMixValue(address(path, 0, 0), level);
            faders.SetMixValue(address(path, 1, 0), level);
            faders.SetMixValue(address(path, 0, 2), path & 1);
        }
        benchmark::DoNotOptimize(host.m_Marks);
    }
    state.counters["frame_share_percent"] =
        // (seconds per frame) / (the frame's seconds) x 100.
        benchmark::Counter(static_cast<double>(state.iterations()) * (kFrameMs / 1000.0) / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReplayFrameAllPaths)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_RecordTagsCarried(benchmark::State& state) {
    testkit::ScopedSuite suite(testkit::ScopedSuite::Ports::Leased);
    // MixEngine's end of the record channel: reads whatever comes and counts the bytes.
    CSharedOcclink reader(false, COccLink::kDefaultSize, "RECORD_LINK");
    CSharedOcclink writer(true, COccLink::kDefaultSize, "RECORD_LINK");
    reader.SetTimeout(1);
    writer.SetTimeout(10);
    const std::size_t tagBytes = AutomationTags::encode(RecordTag::record_event, {0, 0, 0, 0, 0}).size();
    std::atomic<std::uint64_t> received{0};
    std::atomic<bool> stop{false};
    std::thread readThread([&] {
        for (int attempt = 0; attempt < 50 && !reader.IsOpen() && !stop; ++attempt) reader.Open(1);
        // Tag by tag, as MixEngine's reader takes them.
        std::vector<std::uint8_t> chunk(tagBytes);
        while (!stop && reader.IsOpen()) {
            std::uint32_t got = 0;
            try {
                reader.Read(chunk.data(), static_cast<std::uint32_t>(chunk.size()), got);
            } catch (const CGenericCommunicationsDeviceError&) {
                // A read time-out: nothing came for a while.
            }
            received += got;
        }
    });
    writer.Open(1);
    if (!writer.IsOpen()) {
        stop = true;
        reader.Close();
        readThread.join();
        state.SkipWithError("the record channel did not attach");
        return;
    }
    CAutomationTagSender sender(nullptr, &writer);
    constexpr int kBatch = 1000;
    std::uint64_t sent = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            sender.SendTag(AutomationTags::get(RecordTag::record_event), {i % kPaths, i & 1, 0, i % 800, 0});
        sent += kBatch * tagBytes;
        // A batch counts once MixEngine's end has read all of it.
        while (received.load() < sent) std::this_thread::yield();
    }
    state.counters["tags_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBatch, benchmark::Counter::kIsRate);
    stop = true;
    writer.Close();
    reader.Close();
    readThread.join();
}
BENCHMARK(BM_RecordTagsCarried)->UseRealTime()->Unit(benchmark::kMillisecond);

const bool kGoals = korvane::testkit::AddBenchGoals({
    {"BM_ReplayFrameAllPaths", "one replayed frame, 76 paths, against the 40 ms frame", "frame_share_percent", "%",
     BenchGoal::Bound::AtMost, 2.0},
    {"BM_RecordTagsCarried", "record tags (tag 13) the automation link carries", "tags_per_s", "per s",
     BenchGoal::Bound::AtLeast, 4560},
});

}  // namespace
