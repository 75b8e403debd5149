// The automation work of the engine against its frame: one whole replay frame as the engine does
// it with all 76 paths in replay (the frame asked for with tag 12, MixEngine's answer read from
// its bytes by the replay tag reader, tag by tag up to tag 2, and every tag applied: both faders'
// levels and the large fader's cut of every path through the fader part, some paths ganged so
// that leaders pass their moves on, and the fader null directions MixEngine sends for a quarter
// of the paths read and passed over), in processor time, held to 2 % of the frame the engine
// runs it in: the quarter frame, 8.33 ms at 30 frames a second (167 us); and the record tags
// (tag 13, a fader move each) the automation link carries a second over shared memory to
// MixEngine's end, held to the most the console can make: 76 paths x 2 faders moving in every
// quarter frame, 120 a second (18,240 a second).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <span>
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
#include "deskengine/links/ReplayTagEngine.h"
#include "deskengine/links/ReplayTagReader.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/main/BenchGoal.h"

namespace {

using namespace korvane;
using korvane::testkit::BenchGoal;

// The engine's work pass runs once per quarter frame: 8.33 ms at 30 frames a second.
constexpr double kFrameMs = 1000.0 / 30 / 4;
constexpr double kQuarterFramesPerSecond = 30.0 * 4;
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

// The replay link: one frame of MixEngine's bytes, read again from its start for every frame.
class FrameLink : public CGenericCommunicationsDevice {
public:
    explicit FrameLink(std::vector<std::uint8_t> frame) : m_Frame(std::move(frame)) { m_bOpen = true; }
    void Rewind() { m_nAt = 0; }
    int GetHandle() override { return -1; }
    void Open(int) override { m_bOpen = true; }
    void Close() override { m_bOpen = false; }
    void Write(const void*, int) override {}
    int BytesAvailable() override { return static_cast<int>(m_Frame.size() - m_nAt); }
    void Read(void* buffer, std::uint32_t length, std::uint32_t& got) override {
        got = static_cast<std::uint32_t>(std::min<std::size_t>(length, m_Frame.size() - m_nAt));
        std::memcpy(buffer, m_Frame.data() + m_nAt, got);
        m_nAt += got;
    }

private:
    std::vector<std::uint8_t> m_Frame;
    std::size_t m_nAt = 0;
};

// The record link: the frame requests go nowhere.
class SinkLink : public CGenericCommunicationsDevice {
public:
    SinkLink() { m_bOpen = true; }
    int GetHandle() override { return -1; }
    void Open(int) override { m_bOpen = true; }
    void Close() override { m_bOpen = false; }
    void Write(const void*, int) override {}
    void Read(void*, std::uint32_t, std::uint32_t& got) override { got = 0; }
};

// The engine as the replay tag reader reaches it: replayed values to the fader part, gang maps
// and the frame flag to the gang store, as the engine's own reader passes them.
class ReplayEngine : public CReplayTagEngine {
public:
    ReplayEngine(CFaderAutomation& faders, CGangStore& gangs) : m_Faders(faders), m_Gangs(gangs) {}
    bool IsAutomationEnabled() const override { return true; }
    std::int32_t GetCyclePhase() const override { return 0; }
    std::int32_t GetPathCount() const override { return kPaths; }
    void SetFrameRunning(bool running) override { m_Gangs.m_bFrameRunning = running ? 1 : 0; }
    void SetMixValue(std::uint32_t address, std::int16_t value) override { m_Faders.SetMixValue(address, value); }
    bool SetPathFlag(std::int32_t) override { return true; }
    void SetFrameRateCode(std::int32_t) override {}
    void SetFunctionKeysEnabled(std::uint8_t) override {}
    void SetMixEngineRun(std::uint8_t) override {}
    void SetGangMapFromPc(std::int32_t gang, std::span<const std::int16_t> members) override {
        m_Gangs.SetGangMapFromPc(gang, members);
    }
    bool SetFilingState(std::int32_t) override { return false; }
    void SetFunctionKey(std::uint8_t) override {}
    void SendPathState(std::int32_t, std::int32_t, std::uint8_t) override {}
    void OnAutomationMessage() override { ++m_nMessages; }
    std::uint64_t m_nMessages = 0;

private:
    CFaderAutomation& m_Faders;
    CGangStore& m_Gangs;
};

std::uint32_t Address(int path, int section, int parameter) {
    return static_cast<std::uint32_t>(path) | static_cast<std::uint32_t>(section) << 16 |
           static_cast<std::uint32_t>(parameter) << 24;
}

void Append(std::vector<std::uint8_t>& frame, const ByteArray& tag) {
    frame.insert(frame.end(), tag.span().begin(), tag.span().end());
}

// One frame as MixEngine sends it with every path in replay: each path's two levels and its cut
// (tag 0), the null directions of the phase's quarter of the paths (tag 115), then tag 2.
std::vector<std::uint8_t> ReplayFrame(std::int16_t level) {
    std::vector<std::uint8_t> frame;
    const auto value = [&](int path, int section, int parameter, std::int16_t v) {
        std::uint8_t block[6];
        const std::uint32_t address = Address(path, section, parameter);
        std::memcpy(block, &address, 4);
        std::memcpy(block + 4, &v, 2);
        Append(frame, AutomationTags::encode(ReplayTag::replay_event, {std::span<const std::uint8_t>(block)}));
    };
    for (int path = 0; path < kPaths; ++path) {
        value(path, 0, 0, level);
        value(path, 1, 0, level);
        value(path, 0, 2, static_cast<std::int16_t>(path & 1));
    }
    for (int path = 0; path < kPaths; path += 4) {
        for (std::uint8_t process = 0; process < 2; ++process) {
            const std::uint8_t block[4] = {static_cast<std::uint8_t>(path), 0, process, 4};
            Append(frame, AutomationTags::encode(ReplayTag::autom_null_directions, {std::span<const std::uint8_t>(block)}));
        }
    }
    Append(frame, AutomationTags::encode(ReplayTag::replay_endframe, {}));
    return frame;
}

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
    ReplayEngine engine(faders, gangs);
    SinkLink recordLink;
    CAutomationTagSender sender(nullptr, &recordLink);
    // Two frames with different levels, taken in turn, so that every frame moves every fader.
    FrameLink frames[2] = {FrameLink(ReplayFrame(-800)), FrameLink(ReplayFrame(-400))};
    CReplayTagReader readers[2] = {CReplayTagReader(engine, &sender, &frames[0], nullptr),
                                   CReplayTagReader(engine, &sender, &frames[1], nullptr)};
    std::size_t turn = 0;
    for (auto _ : state) {
        frames[turn].Rewind();
        if (!readers[turn].Service()) {
            state.SkipWithError("the frame was not read");
            return;
        }
        turn ^= 1;
        benchmark::DoNotOptimize(host.m_Marks);
    }
    if (record->mixValues[kPaths - 1][1][0] != -800 && record->mixValues[kPaths - 1][1][0] != -400)
        state.SkipWithError("the replayed levels did not reach the mix setup");
    state.counters["frame_share_percent"] =
        // (seconds per frame) / (the frame's seconds) x 100.
        benchmark::Counter(static_cast<double>(state.iterations()) * (kFrameMs / 1000.0) / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Processor time: the frame runs on one thread, and the machine's other load is not its cost.
BENCHMARK(BM_ReplayFrameAllPaths)->Unit(benchmark::kMicrosecond);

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
    {"BM_ReplayFrameAllPaths", "one replayed frame, 76 paths, against the 8.33 ms quarter frame",
     "frame_share_percent", "%", BenchGoal::Bound::AtMost, 2.0},
    {"BM_RecordTagsCarried", "record tags (tag 13) the automation link carries", "tags_per_s", "per s",
     BenchGoal::Bound::AtLeast, kPaths * 2 * kQuarterFramesPerSecond},
});

}  // namespace
