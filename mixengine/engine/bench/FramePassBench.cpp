// The whole frame pass with its pending console work and its answer, at 500 paths with a dense
// replay (every fader of every path moving in every engine frame, each value sent to the console
// side and copied into the new pass), over the in-memory channel that a second thread drains as
// the console side would. DeskEngine waits for the frame's answer, so the figure is the 99th
// percentile of one pass against the 8.33 ms engine frame of 30 fps; the goal is a quarter of it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "common/devices/GenericCommunicationsDeviceError.h"
#include "common/devices/OccLink.h"
#include "mixengine/engine/ControlModes.h"
#include "mixengine/engine/EngineFlags.h"
#include "mixengine/engine/EventEngine.h"
#include "mixengine/engine/FramePass.h"
#include "mixengine/links/ConsoleLink.h"
#include "testkit/main/BenchGoal.h"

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
    korvane::Flags().ThinningOnTheFly = false;
    auto events = std::make_unique<CEventEngine>();
    events->InitEngineState();
    events->pathCount = kPaths;
    events->pathAllocated.fill(1);
    korvane::CControlModes modes(*events);
    korvane::CConsoleLink link(*events);
    auto channel = std::make_unique<korvane::COccLink>();
    korvane::COccLink& memory = *channel;
    link.SetDevice(std::move(channel));
    Drain drain(memory);
    auto pass = std::make_unique<korvane::CFramePass>(*events, modes, link);
    korvane::CPendingConsoleWork& pending = pass->Pending();
    std::size_t pcBytes = 0;
    events->pcSender.SetSink([&](std::span<const std::uint8_t> message) { pcBytes += message.size(); });
    events->pcHandles.time = 1;
    events->pcHandles.mixStats = 2;
    events->pcHandles.mixPath = 3;

    const std::vector<AutoEvent> dense = DensePass();
    auto restart = [&] {
        std::copy(dense.begin(), dense.end(), events->Events(CEventEngine::Buffer::Replay));
        events->Store().replayLength = static_cast<std::int32_t>(dense.size());
        events->Store().replayPosition = 0;
        events->Store().recordPosition = events->Store().recordLength = 0;
        events->currentFrame = 0;
        events->running = true;
    };
    restart();
    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        if (events->currentFrame >= kFrames) {
            state.PauseTiming();
            restart();
            state.ResumeTiming();
        }
        pass->phase = events->currentFrame & 3;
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

}  // namespace
