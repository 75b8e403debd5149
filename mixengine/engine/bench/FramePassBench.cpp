// The whole frame pass with its pending console work and its answer, at 500 paths with a dense
// replay (every fader of every path moving in every engine frame, each value sent to the console
// side and copied into the new pass), over the in-memory channel that a second thread drains as
// the console side would. DeskEngine waits for the frame's answer, so the figure is the 99th
// percentile of one pass against the 8.33 ms engine frame of 30 fps; the goal is a quarter of it.
//
// The pass cycle runs the whole engine on its own thread, with DeskEngine's automation double as
// the console side and the automation front end's double as the PC client: a dense pass is
// loaded, replayed with one fader writing, and stopped part-way, at pass sizes that make the
// store grow each time, up to its cap. Every frame is timed from the console side (start of
// frame to the frame's answer), and the frames are laid on the 8.33 ms schedule of 30 fps, so a
// frame that overruns makes the next ones late: the figure is the 99th percentile of how long
// after its due time each frame was answered, over every frame of the cycles, the ones with a
// pass load, a store growth and a pass end among them. The cycle runs with the machine's
// processors kept out of their sleep states, as on a machine set up for real-time work: a frame
// crosses three threads (the console side's request, the RECORD reader, the engine thread), and
// on a virtual machine each may be woken onto a processor that slept, which the host may take
// milliseconds to give back (the engine thread, due to run 0.2 ms of work, ran 4.7 ms after it
// was woken) - a figure of the machine, not of the engine.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <memory>
#include <thread>
#include <vector>

#include "common/devices/GenericCommunicationsDeviceError.h"
#include "common/wire/ByteArray.h"
#include "mixengine/base/EngineFlags.h"
#include "mixengine/engine/AutomationEngine.h"
#include "mixengine/events/ControlModes.h"
#include "mixengine/events/EventEngine.h"
#include "mixengine/events/EventStore.h"
#include "mixengine/files/AutomationFile.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/automation/AutomationDouble.h"
#include "testkit/fixtures/ProcessorsAwake.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/pcclient/PcClientDouble.h"
#include "testkit/ppc/PpcClientDouble.h"
#include "common/devices/OccLink.h"
#include "mixengine/engine/FramePass.h"
#include "mixengine/engine/tests/FramePassParts.h"
#include "mixengine/links/ConsoleLink.h"
#include "testkit/main/BenchGoal.h"
#include "common/devices/PPCSocket.h"
#include "common/devices/StarCommand.h"
#include "testkit/fixtures/CallOnThread.h"
#include "testkit/fixtures/Eventually.h"


namespace {

using korvane::AutoEvent;
using korvane::CEventEngine;

constexpr int kPaths = 500;
constexpr int kFrames = 200;
constexpr double kEngineFrameMs = 1000.0 / (4 * 30.0);
constexpr double kGoalMs = kEngineFrameMs / 4;

const bool kGoals = korvane::testkit::AddBenchGoals({
    {"BM_FramePassDenseReplay",
     "one frame pass with its pending work, 500 paths with every fader moving, 99th percentile (engine frame 8.33 ms)",
     "p99_ms", "ms", korvane::testkit::BenchGoal::Bound::AtMost, kGoalMs},
    {"BM_FramesWithAPpcClientThatNeverReads",
     "frame answered after its due time, 500 paths replaying densely, ten PPC clients of which one never reads, "
     "99th percentile (engine frame 8.33 ms)",
     "p99_ms", "ms", korvane::testkit::BenchGoal::Bound::AtMost, kEngineFrameMs},
    {"BM_FramesWithAPpcClientThatNeverReads",
     "the longest frame, ten PPC clients of which one never reads (engine frame 8.33 ms)",
     "max_frame_ms", "ms", korvane::testkit::BenchGoal::Bound::AtMost, kEngineFrameMs},
    {"BM_FramesWithTenPpcClientsThatNeverRead",
     "frame answered after its due time, every value of the 64 PPC paths moving in every frame (about 115,000 a "
     "second), ten PPC clients none of which reads, 99th percentile (engine frame 8.33 ms)",
     "p99_ms", "ms", korvane::testkit::BenchGoal::Bound::AtMost, kEngineFrameMs},
    {"BM_FramesWithTenPpcClientsThatNeverRead",
     "the longest frame, ten PPC clients none of which reads, through their queues' filling to the limit "
     "(engine frame 8.33 ms)",
     "max_frame_ms", "ms", korvane::testkit::BenchGoal::Bound::AtMost, kEngineFrameMs},
    {"BM_PassCycleFrames",
     "frame answered after its due time, 500 paths replaying densely, with pass loads, store growths and pass ends "
     "up to the store's cap, 99th percentile (engine frame 8.33 ms)",
     "p99_ms", "ms", korvane::testkit::BenchGoal::Bound::AtMost, kGoalMs},
});

// The console side's end of the in-memory channel: takes every block as it comes.
class Drain {
public:
    explicit Drain(korvane::COccLink& link) : m_Link(link), m_Thread([this] { Run(); }) {}
    ~Drain() {
        m_bStop = true;
        m_Link.Close();
        m_Thread.join();
    }

private:
    void Run() {
        std::vector<std::uint8_t> buffer(korvane::COccLink::kDefaultSize);
        while (!m_bStop) {
            try {
                // Pieces that cross blocks: a block is acknowledged once all of it is taken.
                std::uint32_t got = 0;
                m_Link.Read(buffer.data(), kPiece, got);
            } catch (const korvane::CGenericCommunicationsDeviceError&) {
                return;
            }
        }
    }
    static constexpr std::uint32_t kPiece = 4096;
    korvane::COccLink& m_Link;
    std::atomic<bool> m_bStop{false};
    std::thread m_Thread;
};

std::vector<AutoEvent> DensePass() {
    std::vector<AutoEvent> events;
    events.reserve(static_cast<std::size_t>(kFrames) * kPaths * 2);
    for (int frame = 0; frame < kFrames; ++frame)
        for (int path = 0; path < kPaths; ++path)
            for (std::uint8_t process = 0; process < 2; ++process)
                events.push_back(AutoEvent{process, 0, static_cast<std::int16_t>((frame * 37 + path) % 16000 - 8000),
                                           static_cast<std::int16_t>(path), 0, frame, 1, 0, 0});
    return events;
}

void BM_FramePassDenseReplay(benchmark::State& state) {
    // The undo store the pass is given lives in a suite root of its own (no pass ends here).
    korvane::testkit::ScopedSuite suite;
    korvane::Flags().ThinningOnTheFly = false;
    auto events = std::make_unique<CEventEngine>();
    events->InitEngineState();
    events->Paths().pathCount = kPaths;
    events->Paths().pathAllocated.fill(1);
    korvane::CControlModes modes(*events);
    korvane::CConsoleLink link(*events);
    auto channel = std::make_unique<korvane::COccLink>();
    korvane::COccLink& memory = *channel;
    link.SetDevice(std::move(channel));
    Drain drain(memory);
    auto parts = std::make_unique<korvane::enginetest::FramePassParts>(*events, modes, link);
    korvane::CFramePass* const pass = &parts->pass;
    korvane::CPendingConsoleWork& pending = pass->Pending();
    std::size_t pcBytes = 0;
    events->PcSender().SetSink([&](std::span<const std::uint8_t> message) { pcBytes += message.size(); });
    events->PcHandles().time = 1;
    events->PcHandles().mixStats = 2;
    events->PcHandles().mixPath = 3;

    const std::vector<AutoEvent> dense = DensePass();
    auto restart = [&] {
        std::copy(dense.begin(), dense.end(), events->Events(CEventEngine::Buffer::Replay));
        events->Store().replayLength = static_cast<std::int32_t>(dense.size());
        events->Store().replayPosition = 0;
        events->Store().recordPosition = events->Store().recordLength = 0;
        events->Run().currentFrame = 0;
        events->Run().running = true;
    };
    restart();
    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        if (events->Run().currentFrame >= kFrames) {
            state.PauseTiming();
            restart();
            state.ResumeTiming();
        }
        pass->phase = events->Run().currentFrame & 3;
        pending.scribble = true;  // one pending item a frame
        pending.Note();
        const auto start = std::chrono::steady_clock::now();
        link.HoldFrame();
        pass->RunFramePass();
        link.Send(korvane::ReplayTag::replay_endframe, {});
        link.ReleaseFrame();
        const auto took = std::chrono::steady_clock::now() - start;
        samples.push_back(std::chrono::duration<double, std::milli>(took).count());
    }
    std::sort(samples.begin(), samples.end());
    const std::size_t at = samples.empty() ? 0 : std::min(samples.size() - 1, samples.size() * 99 / 100);
    state.counters["p99_ms"] = samples.empty() ? 0.0 : samples[at];
    state.counters["events_per_frame"] = kPaths * 2;
    benchmark::DoNotOptimize(pcBytes);
}
BENCHMARK(BM_FramePassDenseReplay)->Unit(benchmark::kMillisecond)->Iterations(2000);

using korvane::FromPcTag;
using korvane::RecordTag;
using korvane::TopcTag;
using korvane::testkit::AutomationDouble;
using korvane::testkit::PcClientDouble;
using korvane::testkit::PpcClientDouble;

// Every path a channel of the map's first section.
korvane::PathMap ChannelMap() {
    korvane::PathMap map;
    map.sections[0] = {0, kPaths};
    for (std::size_t n = 1; n < map.sections.size(); ++n) map.sections[n] = {kPaths, 0};
    return map;
}

// A pass file of count events recorded under ChannelMap, every fader of every path moving in
// every engine frame from 1 on.
void WriteDensePass(const std::filesystem::path& path, std::int32_t count) {
    std::vector<AutoEvent> events(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t frame = 1 + i / (kPaths * 2);
        const int path = (i / 2) % kPaths;
        events[static_cast<std::size_t>(i)] =
            AutoEvent{static_cast<std::uint8_t>(i % 2), 0, static_cast<std::int16_t>((frame * 37 + path) % 16000 - 8000),
                      static_cast<std::int16_t>(path), 0, frame, 1, 0, 0};
    }
    std::filesystem::create_directories(path.parent_path());
    korvane::CAutomationFile file;
    if (!file.Open(path)) throw std::runtime_error("cannot write " + path.string());
    file.value5 = count;
    file.WriteSection(1, events.data(), events.size() * sizeof(AutoEvent));
    const std::int32_t version = 40;
    file.WriteSection(20, &version, 4);
    const korvane::ByteArray map = ChannelMap().ToBytes();
    file.WriteSection(19, map.data(), map.size());
    if (!file.Close()) throw std::runtime_error("cannot close " + path.string());
}

// The CPU clock of this process's thread of that name (the engine's), or nullopt.
std::optional<clockid_t> ThreadClock(const std::string& name) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (!std::getline(comm, line) || line != name) continue;
        const auto tid = static_cast<clockid_t>(std::stol(task.path().filename().string()));
        // The kernel's per-thread CPU clock (what pthread_getcpuclockid gives for a thread).
        return static_cast<clockid_t>((~tid << 3) | 6);
    }
    return std::nullopt;
}

double CpuMs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

korvane::ByteArray Filled(std::size_t size, std::uint8_t value) {
    korvane::ByteArray bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes.putU8(i, value);
    return bytes;
}

// The engine started, DeskEngine's double attached with the benchmark's paths and automation on,
// and a PC client served; false, with the benchmark skipped and why, when any of it fails.
bool StartAttachedAndServed(benchmark::State& state, korvane::CAutomationEngine& engine, AutomationDouble& desk,
                            PcClientDouble& pc) {
    engine.Start();
    if (!desk.attach() || !desk.answerConnect()) {
        state.SkipWithError("the engine did not attach");
        return false;
    }
    desk.send(RecordTag::autom_paths_allocated,
              {kPaths, Filled(kPaths, 1), ChannelMap().ToBytes(), Filled(22000, 0xFF), std::uint8_t{1}});
    desk.send(RecordTag::autom_enable_flags, {0, korvane::ByteArray{1, 1, 1}});
    // The client is served once a request of its own is answered.
    if (!pc.connect() || !pc.send(FromPcTag::ACS_ask_msu_changed, {0}) || !pc.waitFor(TopcTag::ACS_result)) {
        state.SkipWithError("the PC client did not connect");
        return false;
    }
    return true;
}

void BM_PassCycleFrames(benchmark::State& state) {
    korvane::testkit::ScopedSuite suite{korvane::testkit::ScopedSuite::Ports::Leased};
    korvane::EngineFlags& flags = korvane::Flags();
    flags.EngineOffline = false;
    flags.AutomationLinkEnabled = true;
    flags.AutomationLinkSharedMemory = true;
    flags.ThinningOnTheFly = false;
    // Each pass 5,000 events short of the capacity the last one left, so the store grows in
    // the frame after the load; the last one ends at the cap.
    std::vector<std::int32_t> sizes;
    for (std::int32_t capacity = korvane::CEventStore::kInitialCapacity; capacity < korvane::CEventStore::kMaxCapacity;
         capacity += capacity / 2)
        sizes.push_back(capacity - 5000);
    sizes.push_back(korvane::CEventStore::kMaxCapacity - 5000);
    std::vector<std::string> names;
    for (std::size_t n = 0; n < sizes.size(); ++n) {
        names.push_back("C:\\passes\\dense" + std::to_string(n) + ".auto");
        WriteDensePass(korvane::platform::SuiteRoot::mapPath(names.back()), sizes[n]);
    }

    korvane::CAutomationEngine engine{{}};
    AutomationDouble desk{AutomationDouble::Options{}};
    PcClientDouble pc{PcClientDouble::Options{}};
    if (!StartAttachedAndServed(state, engine, desk, pc)) return;

    const std::optional<clockid_t> engineClock = ThreadClock("MixEngEngine");
    if (!engineClock) {
        state.SkipWithError("the engine thread was not found");
        return;
    }
    enum Kind { Plain, Load, End };
    struct Frame {
        double ms;
        double cpuMs;  // the engine thread's CPU time in the frame
        Kind kind;
    };
    std::vector<Frame> frames;
    std::int32_t phase = 0;
    std::size_t replayed = 0;
    bool failed = false;
    auto frame = [&](Kind kind) {
        const double cpuStart = CpuMs(*engineClock);
        const auto start = std::chrono::steady_clock::now();
        // The console side only counts what it is sent: decoding and keeping every reply cost the
        // double four times the engine's own work, and the frame's time was mostly the double's.
        const auto replies = desk.runFrameCounted(phase);
        const auto took = std::chrono::steady_clock::now() - start;
        const double cpu = CpuMs(*engineClock) - cpuStart;
        phase = (phase + 1) & 3;
        if (!replies) failed = true;
        else replayed += *replies;
        frames.push_back({std::chrono::duration<double, std::milli>(took).count(), cpu, kind});
    };
    constexpr int kPassFrames = 360;  // 3 s of dense replay
    const korvane::testkit::ProcessorsAwake awake;
    std::printf("    %s\n", awake.held() ? "the machine's processors are kept out of their sleep states meanwhile"
                                        : "the machine's processors may sleep meanwhile (no right to ask otherwise)");
    for (auto _ : state) {
        for (std::size_t n = 0; n < names.size() && !failed; ++n) {
            korvane::ByteArray request;
            request.i32(0);
            for (char c : names[n]) request.u8(static_cast<std::uint8_t>(c));
            request.u8(0);
            pc.sendAutoData(1, 100, 0, 0, 1, request.span());
            pc.send(FromPcTag::ACS_check_booted, {0});
            // The frames while the pass loads, and the two after the answer (the store grows in
            // the first frame after the load).
            int after = 0;
            while (after < 2 && !failed) {
                frame(Load);
                if (after > 0 || pc.waitFor(TopcTag::ACS_has_booted, std::chrono::milliseconds(1))) ++after;
            }
            // Every other path follows the pass; one fader writes over it.
            for (int path = 0; path < kPaths; ++path)
                if (path != 3) desk.send(RecordTag::autom_all_mode, {static_cast<std::int16_t>(path), 7, std::uint8_t{1}});
            for (int control : {0, 1}) {
                desk.send(RecordTag::autom_single_mode, {3, 0, control, 8});
                desk.send(RecordTag::record_touch, {3, 0, control, 1});
            }
            desk.ask(RecordTag::autom_start, {0}, 1);
            for (int f = 0; f < kPassFrames && !failed; ++f) {
                desk.send(RecordTag::record_event, {3, 0, 0, static_cast<std::int16_t>(f * 5 - 900), 1});
                frame(Plain);
            }
            desk.send(RecordTag::autom_stop, {});
            for (int f = 0; f < 3 && !failed; ++f) frame(End);
        }
    }
    if (failed) {
        state.SkipWithError("a frame went unanswered");
        return;
    }
    // On the 30 fps schedule: each frame is due one engine frame after the last one was, and
    // starts when it is due or when the one before it is answered, whichever is later.
    // The same with the engine thread's CPU time alone, which a loaded machine does not stretch.
    auto onSchedule = [&](double Frame::*took, const std::string& suffix) {
        std::vector<double> late;
        double free = 0, worst = 0;
        std::array<double, 3> worstOf{};
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const double due = static_cast<double>(i) * kEngineFrameMs;
            free = std::max(free, due) + frames[i].*took;
            late.push_back(free - due);
            worst = std::max(worst, frames[i].*took);
            worstOf[frames[i].kind] = std::max(worstOf[frames[i].kind], frames[i].*took);
        }
        std::sort(late.begin(), late.end());
        state.counters["p99" + suffix] = late[std::min(late.size() - 1, late.size() * 99 / 100)];
        state.counters["latest" + suffix] = late.back();
        state.counters["max_frame" + suffix] = worst;
        state.counters["max_plain" + suffix] = worstOf[Plain];
        state.counters["max_load" + suffix] = worstOf[Load];
        state.counters["max_end" + suffix] = worstOf[End];
    };
    onSchedule(&Frame::ms, "_ms");
    onSchedule(&Frame::cpuMs, "_cpu_ms");
    state.counters["frames"] = static_cast<double>(frames.size());
    state.counters["replies_per_frame"] = static_cast<double>(replayed) / static_cast<double>(frames.size());
    engine.Stop();
}
BENCHMARK(BM_PassCycleFrames)->Unit(benchmark::kMillisecond)->Iterations(1);

// The PPC clients' side of the engine frame: ten clients on the PPC port (testkit's PPC client
// double), silentCount of them connected with a small receive window and never reading (the
// first places, whose writers are "PPCWrite:0" on), the others reading all they are sent, while
// the pass writePass writes replays and every value of the first 64 paths goes to every client.
// A silent client's connection is full within a few frames; the engine's frames must go on as
// before: each is timed from the console side, laid on the 8.33 ms schedule of 30 fps, and the
// 99th percentile of how late each is answered, and the longest frame, are held to one engine
// frame.
void FramesWithPpcClients(benchmark::State& state, int silentCount,
                          const std::function<void(const std::filesystem::path&)>& writePass) {
    korvane::testkit::ScopedSuite suite{korvane::testkit::ScopedSuite::Ports::Leased};
    korvane::EngineFlags& flags = korvane::Flags();
    flags.EngineOffline = false;
    flags.AutomationLinkEnabled = true;
    flags.AutomationLinkSharedMemory = true;
    flags.ThinningOnTheFly = false;
    const std::string name = "C:\\passes\\dense.auto";
    writePass(korvane::platform::SuiteRoot::mapPath(name));

    korvane::CAutomationEngine engine{{}};
    AutomationDouble desk{AutomationDouble::Options{}};
    PcClientDouble pc{PcClientDouble::Options{}};
    if (!StartAttachedAndServed(state, engine, desk, pc)) return;
    const auto served = [&](int count) {
        return korvane::testkit::eventually(
            [&] { return engine.Star() != nullptr && engine.Star()->GetClientCount() == count; });
    };
    // The silent clients first: they have the first places, whose writers are "PPCWrite:0" on.
    std::vector<std::unique_ptr<PpcClientDouble>> silent;
    for (int n = 0; n < silentCount; ++n) {
        silent.push_back(std::make_unique<PpcClientDouble>(PpcClientDouble::Mode::Silent));
        if (!silent.back()->connect() || !served(n + 1)) {
            state.SkipWithError("a silent PPC client was not served");
            return;
        }
    }
    std::vector<std::unique_ptr<PpcClientDouble>> readers;
    bool connected = true;
    for (int n = silentCount; n < 10; ++n) {
        readers.push_back(std::make_unique<PpcClientDouble>(PpcClientDouble::Mode::Reading));
        connected = readers.back()->connect() && connected;
    }
    if (!connected || !served(10)) {
        state.SkipWithError("the reading PPC clients were not served");
        return;
    }

    const std::optional<clockid_t> engineClock = ThreadClock("MixEngEngine");
    if (!engineClock) {
        state.SkipWithError("the engine thread was not found");
        return;
    }
    std::vector<double> frames;
    double worstCpu = 0;
    std::int32_t phase = 0;
    bool failed = false;
    const korvane::testkit::ProcessorsAwake awake;
    std::printf("    %s\n", awake.held() ? "the machine's processors are kept out of their sleep states meanwhile"
                                        : "the machine's processors may sleep meanwhile (no right to ask otherwise)");
    for (auto _ : state) {
        korvane::ByteArray request;
        request.i32(0);
        for (char c : name) request.u8(static_cast<std::uint8_t>(c));
        request.u8(0);
        pc.sendAutoData(1, 100, 0, 0, 1, request.span());
        pc.send(FromPcTag::ACS_check_booted, {0});
        while (!pc.waitFor(TopcTag::ACS_has_booted, std::chrono::milliseconds(1)) && !failed)
            failed = !desk.runFrameCounted(phase = (phase + 1) & 3);
        for (int path = 0; path < kPaths; ++path)
            desk.send(RecordTag::autom_all_mode, {static_cast<std::int16_t>(path), 7, std::uint8_t{1}});
        desk.ask(RecordTag::autom_start, {0}, 1);
        for (int f = 0; f < 360 && !failed; ++f) {
            const double cpuStart = CpuMs(*engineClock);
            const auto start = std::chrono::steady_clock::now();
            failed = !desk.runFrameCounted(phase);
            frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            worstCpu = std::max(worstCpu, CpuMs(*engineClock) - cpuStart);
            phase = (phase + 1) & 3;
        }
        desk.send(RecordTag::autom_stop, {});
    }
    int silentFull = 0;
    for (int n = 0; n < silentCount; ++n) {
        const auto writers = korvane::testkit::threadsNamed("PPCWrite:" + std::to_string(n));
        silentFull += writers.size() == 1 && korvane::testkit::isBlockedInPoll(writers.front()) ? 1 : 0;
    }
    std::uint64_t leastRead = UINT64_MAX;
    for (const auto& reader : readers) leastRead = std::min(leastRead, reader->bytes());
    const int clients = engine.Star()->GetClientCount();
    if (failed || frames.empty()) {
        state.SkipWithError("a frame went unanswered");
        return;
    }
    std::vector<double> late;
    double free = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const double due = static_cast<double>(i) * kEngineFrameMs;
        free = std::max(free, due) + frames[i];
        late.push_back(free - due);
    }
    std::sort(late.begin(), late.end());
    state.counters["p99_ms"] = late[std::min(late.size() - 1, late.size() * 99 / 100)];
    state.counters["max_frame_ms"] = *std::max_element(frames.begin(), frames.end());
    state.counters["max_frame_cpu_ms"] = worstCpu;
    state.counters["frames"] = static_cast<double>(frames.size());
    // That the case is the one meant: the silent client's writer waits on its full connection,
    // every reading client had its records, and all ten are still served.
    state.counters["silent_clients_full"] = silentFull;
    if (!readers.empty()) state.counters["least_read_kB"] = static_cast<double>(leastRead) / 1024.0;
    state.counters["clients"] = clients;
    engine.Stop();
    // The values passed on to the clients: every broadcast of a path in their range.
    state.counters["values_per_frame"] =
        static_cast<double>(engine.Events().Counts().broadcasts) / static_cast<double>(frames.size());
}

// 500 paths replaying densely, nine clients reading and one silent.
void BM_FramesWithAPpcClientThatNeverReads(benchmark::State& state) {
    FramesWithPpcClients(state, 1, [](const std::filesystem::path& file) {
        WriteDensePass(file, korvane::CEventStore::kInitialCapacity - 5000);
    });
}
BENCHMARK(BM_FramesWithAPpcClientThatNeverReads)->Unit(benchmark::kMillisecond)->Iterations(5);

// A pass of 360 frames moving every automatable value of processes 0 to 2 (15 a path) of the
// PPC clients' 64 paths in every engine frame: 960 values a frame, about 115,000 a second at
// 30 fps, each passed on to every client.
void WritePpcPathsPass(const std::filesystem::path& path) {
    constexpr int kPpcPaths = korvane::CStarCommand::kAllPaths;
    constexpr std::array<int, 3> kControls{3, 3, 9};
    std::vector<AutoEvent> events;
    for (std::int32_t frame = 1; frame <= 360; ++frame)
        for (int p = 0; p < kPpcPaths; ++p)
            for (std::uint8_t process = 0; process < kControls.size(); ++process)
                for (int control = 0; control < kControls[process]; ++control)
                    events.push_back(AutoEvent{process, static_cast<std::uint8_t>(control),
                                               static_cast<std::int16_t>((frame * 37 + p + control * 11) % 16000 - 8000),
                                               static_cast<std::int16_t>(p), 0, frame, 1, 0, 0});
    std::filesystem::create_directories(path.parent_path());
    korvane::CAutomationFile file;
    if (!file.Open(path)) throw std::runtime_error("cannot write " + path.string());
    file.value5 = static_cast<std::int32_t>(events.size());
    file.WriteSection(1, events.data(), events.size() * sizeof(AutoEvent));
    const std::int32_t version = 40;
    file.WriteSection(20, &version, 4);
    const korvane::ByteArray map = ChannelMap().ToBytes();
    file.WriteSection(19, map.data(), map.size());
    if (!file.Close()) throw std::runtime_error("cannot close " + path.string());
}

// Ten PPC clients that never read, each sent every value of the pass above: their queues fill
// to their limit within the run (ten iterations of 360 frames, about 69 MB a client), the writers
// drop them when their waits end, and the engine's frames go on as before throughout.
void BM_FramesWithTenPpcClientsThatNeverRead(benchmark::State& state) { FramesWithPpcClients(state, 10, WritePpcPathsPass); }
BENCHMARK(BM_FramesWithTenPpcClientsThatNeverRead)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
