// The automation work of the engine against its frame, the quarter frame (8.33 ms at 30 frames
// a second) at which the work pass asks MixEngine for one: the engine itself with automation on
// over shared memory and all 76 paths in replay, every frame it asks for (tag 12) answered by
// MixEngine's double with a whole replay frame (both faders' levels and the large fader's cut of
// every path, the null directions of a quarter of the paths), read by the engine's replay tag
// reader and applied through its fader part to the mix setup and the panels. Held: the engine
// thread's processor time per frame, all its loop passes included, to a tenth of the quarter
// frame (a few times what it takes today), and the frames asked for to the quarter-frame rate.
// And the record tags (tag 13, a fader move each) the automation link carries a second over
// shared memory to MixEngine's end, sent in loop passes as the engine sends them and read as
// MixEngine's receiver reads them, held to the most the console can make: 76 paths x 2 faders
// moving in every quarter frame, 120 a second (18,240 a second); with the waits (voluntary
// context switches) of the sending and the reading thread per tag.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "common/devices/GenericCommunicationsDeviceError.h"
#include "common/devices/LinkReadBuffer.h"
#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/registry/ServerSettings.h"
#include "common/devices/OccLink.h"
#include "common/devices/SharedOcclink.h"
#include "deskengine/engine/AutomationControl.h"
#include "deskengine/engine/EngineRoot.h"
#include "deskengine/engine/EngineParts.h"
#include "deskengine/engine/MainAss.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/links/AutomationTagSender.h"
#include "deskengine/links/bench/ReplayFrameTags.h"
#include "deskengine/base/CompanionPrograms.h"
#include "deskengine/base/ProcessControl.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/host/EmbeddedHostDouble.h"
#include "testkit/main/BenchCpu.h"
#include "testkit/main/BenchGoal.h"
#include "testkit/mixengine/MixEngineDouble.h"

namespace {

using namespace korvane;
using korvane::testkit::BenchGoal;

// The engine's work pass runs once per quarter frame: 8.33 ms at 30 frames a second.
constexpr double kFrameMs = 1000.0 / 30 / 4;
constexpr double kQuarterFramesPerSecond = 30.0 * 4;
using benchframes::kPaths;
using benchframes::ReplayFrameTags;

// The engine itself with automation on over shared memory, against MixEngine's double: every
// path in replay, each frame the work pass asks for answered with a whole replay frame. The
// engine thread's processor time per frame answered, all its loop passes included, against the
// quarter frame: the share of each frame the engine's thread is busy while every fader replays.
class NoCompanions : public CompanionPrograms {
public:
    void KillProgram(std::string_view) override {}
    void RestartProgram(std::string_view, std::string_view, std::string_view, bool) override {}
};

void BM_ReplayFramesInTheEngine(benchmark::State& state) {
    using namespace std::chrono_literals;
    testkit::ScopedSuite suite(testkit::ScopedSuite::Ports::Leased);
    NoCompanions companions;
    CompanionPrograms::Install(&companions);
    CLocalMachineRegistryObject machine;
    machine.WriteString(SuiteRegistryKey, EmbeddedHostAddressValueName, "LocalHost");
    machine.WriteDword(SuiteRegistryKey, NewComputerValueName, 0);
    const auto program = platform::SuiteRoot::mapPath(GetLegacyAutomationProgram());
    std::filesystem::create_directories(program.parent_path());
    std::ofstream(program) << "installed";
    CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, "AutomationType", 1);
    ServerSettings server;
    ReadServerSettings(server);
    server.SharedMemComms = true;
    WriteServerSettings(server);

    testkit::MixEngineDouble mixEngine({});
    mixEngine.Start();
    // Four channel panels on the channel links: the replayed moves go out to panels that exist.
    testkit::EmbeddedHostDouble host({.panels = {{.id = 0, .type = 1, .link = 4},
                                                 {.id = 1, .type = 1, .link = 5},
                                                 {.id = 2, .type = 1, .link = 6},
                                                 {.id = 3, .type = 1, .link = 7}},
                                      .firstBoot = false});
    {
        auto root = std::make_unique<CEngineRoot>(0);
        CMainAss& engine = *root->m_pEngine;
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!engine.IsInMainLoop() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
        if (!engine.IsInMainLoop() || !mixEngine.WaitGreeted()) {
            state.SkipWithError("the engine did not start with automation");
        } else {
            {
                auto lock = engine.LockEngine();
                // Every path's two faders in an automation state, as MixEngine's path states set them.
                for (auto& path : engine.GetAutomationControl()->m_PathAutoState) path = {1, 1};
            }
            const std::vector<ByteArray> frames[2] = {ReplayFrameTags(-800), ReplayFrameTags(-400)};
            for (auto _ : state) {
                // More frames than the measured seconds ask for, each moving every fader.
                for (int n = 0; n < 4 * static_cast<int>(kQuarterFramesPerSecond); ++n) mixEngine.QueueFrame(frames[n & 1]);
                const std::size_t answered = mixEngine.FramesAnswered();
                const double cpuBefore = testkit::ThreadsCpuSeconds("MainAss");
                const auto start = std::chrono::steady_clock::now();
                std::this_thread::sleep_for(3s);
                const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                const double cpu = testkit::ThreadsCpuSeconds("MainAss") - cpuBefore;
                const double count = static_cast<double>(mixEngine.FramesAnswered() - answered);
                state.counters["frames_per_s"] = count / seconds;
                state.counters["engine_cpu_us_per_frame"] = count > 0 ? 1e6 * cpu / count : 0;
                state.counters["frame_share_percent"] = count > 0 ? 100.0 * (1e3 * cpu / count) / kFrameMs : 0;
            }
            auto lock = engine.LockEngine();
            const std::int16_t level = engine.GetParts()->MixSetup().mixValues[kPaths - 1][1][0];
            if (level != -800 && level != -400) state.SkipWithError("the replayed levels did not reach the mix setup");
        }
        root.reset();
    }
    mixEngine.Stop();
    CompanionPrograms::Install(nullptr);
}
BENCHMARK(BM_ReplayFramesInTheEngine)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Voluntary context switches of the calling thread so far: each is a wait the thread slept in.
long ThreadWaits() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

void BM_RecordTagsCarried(benchmark::State& state) {
    testkit::ScopedSuite suite(testkit::ScopedSuite::Ports::Leased);
    // MixEngine's end of the record channel, read as its receiver reads it: what the channel
    // holds in one read, then tag by tag out of that.
    CSharedOcclink reader(false, COccLink::kDefaultSize, "RECORD_LINK");
    CSharedOcclink writer(true, COccLink::kDefaultSize, "RECORD_LINK");
    reader.SetTimeout(1);
    writer.SetTimeout(10);
    const std::size_t tagBytes = AutomationTags::encode(RecordTag::record_event, {0, 0, 0, 0, 0}).size();
    std::atomic<std::uint64_t> received{0};
    std::atomic<long> readerWaits{0};
    std::atomic<bool> stop{false};
    std::thread readThread([&] {
        for (int attempt = 0; attempt < 50 && !reader.IsOpen() && !stop; ++attempt) reader.Open(1);
        CLinkReadBuffer input;
        std::vector<std::uint8_t> tag(tagBytes);
        const long waitsFrom = ThreadWaits();
        while (!stop && reader.IsOpen()) {
            try {
                input.ReadExact(reader, tag.data(), static_cast<std::uint32_t>(tag.size()));
                received += tag.size();
                readerWaits = ThreadWaits() - waitsFrom;
            } catch (const CGenericCommunicationsDeviceError&) {
                // A read time-out: nothing came for a while.
            }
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
    // 0: the channel's own write, the loop taking its turn in the handshake; 1: as the engine
    // sends them, through a writer of the channel's own, so the loop never waits on MixEngine.
    const std::optional<std::chrono::milliseconds> peerTime =
        state.range(0) != 0 ? std::optional(std::chrono::milliseconds(10000)) : std::nullopt;
    CAutomationTagSender sender(nullptr, &writer, peerTime);
    // The engine's loop passes, each holding its tags until its end as the main loop does: a
    // quarter frame's moves of every fader (76 paths x 2) a pass.
    constexpr int kPassTags = kPaths * 2;
    constexpr int kPasses = 8;
    std::uint64_t sent = 0;
    long senderWaits = 0;
    for (auto _ : state) {
        const long waitsBefore = ThreadWaits();
        for (int pass = 0; pass < kPasses; ++pass) {
            sender.Hold();
            for (int i = 0; i < kPassTags; ++i)
                sender.SendTag(AutomationTags::get(RecordTag::record_event), {i % kPaths, i & 1, 0, (pass * 7 + i) % 800, 0});
            sender.Release();
        }
        senderWaits += ThreadWaits() - waitsBefore;
        sent += std::uint64_t{kPasses} * kPassTags * tagBytes;
        // The passes count once MixEngine's end has read all of them.
        while (received.load() < sent) std::this_thread::yield();
    }
    const double tags = static_cast<double>(state.iterations()) * kPasses * kPassTags;
    state.counters["tags_per_s"] = benchmark::Counter(tags, benchmark::Counter::kIsRate);
    state.counters["waits_per_tag"] = tags > 0 ? static_cast<double>(senderWaits + readerWaits.load()) / tags : 0;
    stop = true;
    writer.Close();
    reader.Close();
    readThread.join();
}
BENCHMARK(BM_RecordTagsCarried)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

const bool kGoals = korvane::testkit::AddBenchGoals({
    {"BM_ReplayFramesInTheEngine", "the engine thread per replayed frame, 76 paths, against the 8.33 ms quarter frame",
     "frame_share_percent", "%", BenchGoal::Bound::AtMost, 10.0},
    {"BM_ReplayFramesInTheEngine", "replayed frames the engine asks for", "frames_per_s", "per s",
     BenchGoal::Bound::AtLeast, kQuarterFramesPerSecond * 0.95},
    {"BM_RecordTagsCarried", "record tags (tag 13) the automation link carries", "tags_per_s", "per s",
     BenchGoal::Bound::AtLeast, kPaths * 2 * kQuarterFramesPerSecond},
});

}  // namespace
