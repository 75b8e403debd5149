// Timecode and the automation link against the periods they serve: the processor time of one
// MIDI timecode datagram decoded and followed (MIDI timecode brings 120 a second at 30 fps, one
// a quarter frame) and of one interpolator step (the main loop asks once per pass), each held
// to a few times what it costs today; and the automation link's round trip, a frame request
// (tag 12) out and a whole replay frame back (every path's two levels and cut, the phase's null
// directions, tag 2), over each transport, against the quarter frame the engine asks for a
// frame in (8.33 ms at 30 fps; the goal: 5 % of it).
// Round trips are timed with the machine's processors kept out of their sleep states
// (testkit::ProcessorsAwake), as on a machine set up for real-time work: otherwise each
// measures how long the host takes to give back a processor that slept.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "common/devices/OccLink.h"
#include "common/devices/SharedOcclink.h"
#include "common/devices/KorvaneSocketAdaptor.h"
#include "deskengine/links/AutomationTagSender.h"
#include "deskengine/links/MtcSocket.h"
#include "deskengine/links/ReplayTagReader.h"
#include "deskengine/links/TimecodeReceiver.h"
#include "deskengine/links/bench/ReplayFrameTags.h"
#include "testkit/deskengine/engine/ReplayTagEngineLog.h"
#include "testkit/fixtures/ProcessorsAwake.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/main/BenchGoal.h"
#include "testkit/mixengine/MixEngineDouble.h"
#include "testkit/timecode/MtcSender.h"

namespace {

using namespace korvane;
using korvane::testkit::BenchGoal;

constexpr double kQuarterFrameMs = 1000.0 / 30 / 4;
using benchframes::ReplayFrameTags;

CTimecodeReceiver::Options Driven() {
    CTimecodeReceiver::Options options;
    options.serialReader = false;
    options.mtcSocket = false;
    options.dropoutWatch = false;
    return options;
}

class ReceiverSink : public CMtcSocket::Sink {
public:
    explicit ReceiverSink(CTimecodeReceiver& receiver) : m_Receiver(receiver) {}
    void OnMtc(int quarterFrame, int h, int m, int s, int f, int rate) override { m_Receiver.OnMtc(quarterFrame, h, m, s, f, rate); }

private:
    CTimecodeReceiver& m_Receiver;
};

void BM_MtcDatagramsDecoded(benchmark::State& state) {
    testkit::ScopedSuite suite;
    CTimecodeReceiver receiver(Driven());
    receiver.SetLockedMode(0);
    receiver.SetFollow(1);
    ReceiverSink sink(receiver);
    CMtcSocket socket(sink);
    // A minute of quarter frames at 25 fps, two frames per eight pieces.
    std::vector<std::vector<std::uint8_t>> datagrams;
    for (int frame = 0; frame < 25 * 60; frame += 2)
        for (auto& piece : testkit::MtcSender::QuarterFrames(1, frame / 1500, frame / 25 % 60, frame % 25,
                                                             testkit::MtcSender::Rate::Fps25))
            datagrams.push_back(std::move(piece));
    std::size_t next = 0;
    for (auto _ : state) {
        socket.OnReceive(datagrams[next]);
        next = (next + 1) % datagrams.size();
    }
    state.counters["datagrams_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MtcDatagramsDecoded)->Unit(benchmark::kNanosecond);

void BM_InterpolatorStep(benchmark::State& state) {
    CMtcInterpolator interpolator;
    std::int32_t frames = 0;
    for (auto _ : state) {
        if ((++frames & 63) == 0) interpolator.SetTarget(frames / 16);
        benchmark::DoNotOptimize(interpolator.Step());
    }
}
BENCHMARK(BM_InterpolatorStep)->Unit(benchmark::kNanosecond);

void BM_AutomationRoundTrip(benchmark::State& state) {
    const korvane::testkit::ProcessorsAwake awake;
    testkit::ScopedSuite suite(testkit::ScopedSuite::Ports::Leased);
    const bool tcp = state.range(0) == 1;
    testkit::MixEngineDouble::Options options;
    options.transport = tcp ? testkit::MixEngineDouble::Transport::Tcp : testkit::MixEngineDouble::Transport::SharedMemory;
    testkit::MixEngineDouble mixEngine(options);
    mixEngine.Start();
    std::unique_ptr<CGenericCommunicationsDevice> read;
    std::unique_ptr<CGenericCommunicationsDevice> write;
    if (tcp) {
        auto socket = std::make_unique<CKorvaneSocketAdaptor>();
        socket->SetReadTimeout(2000);
        for (int attempt = 0; attempt < 100 && !socket->IsOpen(); ++attempt) socket->Open(6050);
        read = std::move(socket);
    } else {
        read = std::make_unique<CSharedOcclink>(true, COccLink::kDefaultSize, "REPLAY_LINK");
        write = std::make_unique<CSharedOcclink>(true, COccLink::kDefaultSize, "RECORD_LINK");
        read->SetTimeout(10);
        write->SetTimeout(10);
        read->Open(1);
        write->Open(1);
    }
    CGenericCommunicationsDevice* writeLink = write ? write.get() : read.get();
    if (!read->IsOpen() || !writeLink->IsOpen()) {
        state.SkipWithError("the automation link did not attach");
        return;
    }
    std::uint8_t connect = 0;
    std::uint32_t got = 0;
    read->Read(&connect, 1, got);
    // The engine's side, as its reader serves a frame: the log is emptied after each.
    testkit::ReplayTagEngineLog engine;
    engine.pathCount = 0;
    CAutomationTagSender sender(nullptr, writeLink);
    CReplayTagReader reader(engine, &sender, read.get(), nullptr);
    const std::vector<ByteArray> frames[2] = {ReplayFrameTags(-800), ReplayFrameTags(-400)};
    std::size_t turn = 0;
    for (auto _ : state) {
        mixEngine.QueueFrame(frames[turn]);
        turn ^= 1;
        // As in the engine's loop pass, which holds its tags for MixEngine; the frame is taken
        // as it comes (the engine takes it in its next passes).
        sender.Hold();
        const bool asked = reader.Service();
        sender.Release();
        while (asked && reader.IsFrameUnderWay()) reader.Take();
        const bool served = asked && engine.Calls().size() > 0;
        engine.Clear();
        if (!served) {
            state.SkipWithError("no frame");
            break;
        }
    }
    state.counters["round_trip_ms"] = benchmark::Counter(static_cast<double>(state.iterations()) / 1000.0,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    read->Close();
    if (write) write->Close();
    mixEngine.Stop();
}
BENCHMARK(BM_AutomationRoundTrip)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

const bool kGoals = korvane::testkit::AddBenchGoals({
    {"BM_MtcDatagramsDecoded", "one MIDI timecode datagram decoded and followed", nullptr, "ns",
     BenchGoal::Bound::AtMost, 80},
    {"BM_InterpolatorStep", "one interpolator step", nullptr, "ns", BenchGoal::Bound::AtMost, 150},
    {"BM_AutomationRoundTrip", "tag 12 out and a whole frame back (shared memory / TCP), 5 % of 8.33 ms",
     "round_trip_ms", "ms", BenchGoal::Bound::AtMost, kQuarterFrameMs / 20},
});

}  // namespace
