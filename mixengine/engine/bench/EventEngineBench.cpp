// How fast the event engine records and replays, and what the replay step of one engine frame
// costs with every fader of 500 paths moving, against the engine frame of 30 fps (8.33 ms).
// Each figure is judged against its goal; the frame step's goal is 2 % of a frame.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "common/devices/GenericCommunicationsDevice.h"
#include "mixengine/base/EngineFlags.h"
#include "mixengine/events/EventEngine.h"
#include "mixengine/links/ConsoleLink.h"
#include "testkit/main/BenchGoal.h"

namespace {

using korvane::AutoEvent;
using korvane::CEventEngine;

constexpr int kPaths = 500;
constexpr int kFaders = 2 * kPaths;  // both fader processes of every path
// Engine frames per second at 30 fps (four per timecode frame).
constexpr double kEngineFramesPerSecond = 4 * 30.0;
// Every fader moving in every engine frame: the most the console can ask for.
constexpr double kNeededEventsPerSecond = kFaders * kEngineFramesPerSecond;
constexpr double kFramePeriodSeconds = 1.0 / kEngineFramesPerSecond;

const bool kGoals = korvane::testkit::AddBenchGoals({
    {"BM_RecordEvents", "events recorded per second (every fader of 500 paths, every engine frame at 30 fps)",
     "items_per_second", "/s", korvane::testkit::BenchGoal::Bound::AtLeast, kNeededEventsPerSecond},
    {"BM_ReplayEvents", "events replayed per second", "items_per_second", "/s",
     korvane::testkit::BenchGoal::Bound::AtLeast, kNeededEventsPerSecond},
    {"BM_ReplayStepOneFrame", "one frame's replay step, 500 paths with every fader moving, share of the 8.33 ms frame",
     "frame_percent", "%", korvane::testkit::BenchGoal::Bound::AtMost, 2.0},
});

// Takes what is written and forgets it, as a link that keeps up would.
class DiscardingDevice : public korvane::CGenericCommunicationsDevice {
public:
    DiscardingDevice() { m_bOpen = true; }
    void Open(int) override {}
    void Close() override {}
    int GetHandle() override { return 0; }
    void Write(const void*, int length) override { bytes += static_cast<std::size_t>(length); }
    void Read(void*, std::uint32_t, std::uint32_t& got) override { got = 0; }
    std::size_t bytes = 0;
};

std::unique_ptr<CEventEngine> RunningEngine() {
    auto engine = std::make_unique<CEventEngine>();
    engine->InitEngineState();
    engine->Paths().pathCount = kPaths;
    engine->Run().running = true;
    return engine;
}

void BM_RecordEvents(benchmark::State& state) {
    auto engine = RunningEngine();
    std::int64_t recorded = 0;
    std::int16_t value = 0;
    for (auto _ : state) {
        ++engine->Run().currentFrame;
        ++value;
        for (int path = 0; path < kPaths; ++path) {
            for (int process = 0; process < 2; ++process) {
                std::int16_t& last = *engine->Value(engine->Tables().RecordedValues, path, process, 0);
                engine->RecordEvent(path, process, 0, value, last, 1, true, true);
            }
        }
        recorded += kFaders;
        if (engine->Store().recordPosition > 1000000) {
            state.PauseTiming();
            engine->Store().recordPosition = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(recorded);
}
BENCHMARK(BM_RecordEvents)->Unit(benchmark::kMicrosecond);

// A pass of kFrames frames with every fader moving in each.
constexpr int kFrames = 200;
std::vector<AutoEvent> MovingPass() {
    std::vector<AutoEvent> events;
    events.reserve(static_cast<std::size_t>(kFrames) * kFaders);
    for (int frame = 1; frame <= kFrames; ++frame)
        for (int path = 0; path < kPaths; ++path)
            for (std::uint8_t process = 0; process < 2; ++process)
                events.push_back(AutoEvent{process, 0, static_cast<std::int16_t>(frame * 3 - 8000),
                                           static_cast<std::int16_t>(path), 0, frame, 1, 0, 0});
    return events;
}

void BM_ReplayEvents(benchmark::State& state) {
    auto engine = RunningEngine();
    const std::vector<AutoEvent> pass = MovingPass();
    const auto length = static_cast<std::int32_t>(pass.size());
    for (auto _ : state) {
        std::int32_t index = 0;
        engine->ApplyEventsUpTo(index, kFrames, length, pass.data());
        benchmark::DoNotOptimize(index);
    }
    state.SetItemsProcessed(state.iterations() * length);
}
BENCHMARK(BM_ReplayEvents)->Unit(benchmark::kMicrosecond);

// The replay step up to one frame: the frame's events applied, and each value sent to the
// console side as replay_event.
void BM_ReplayStepOneFrame(benchmark::State& state) {
    auto engine = RunningEngine();
    korvane::Flags().ThinningOnTheFly = false;
    korvane::CConsoleLink link(*engine);
    auto device = std::make_unique<DiscardingDevice>();
    link.SetDevice(std::move(device));
    const std::vector<AutoEvent> pass = MovingPass();
    const auto length = static_cast<std::int32_t>(pass.size());
    std::int32_t index = 0;
    std::int32_t frame = 0;
    for (auto _ : state) {
        if (index >= length) {
            index = 0;
            frame = 0;
        }
        ++frame;
        const std::int32_t first = index;
        engine->ApplyEventsUpTo(index, frame, length, pass.data());
        for (std::int32_t i = first; i < index; ++i) {
            const AutoEvent& e = pass[static_cast<std::size_t>(i)];
            const std::int16_t value = *engine->Value(engine->Tables().ReplayValues, e.path, e.process, e.control);
            *engine->Value(engine->Tables().ConsoleValues, e.path, e.process, e.control) = value;
            link.SendReplayEvent(e.path, e.process, e.control, value, false);
        }
    }
    state.SetItemsProcessed(state.iterations() * kFaders);
    // Seconds per frame over the frame period, in percent.
    state.counters["frame_percent"] = benchmark::Counter(
        kFramePeriodSeconds / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReplayStepOneFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
