// Bytes through the simulated serial line, against the fastest real line the suite drives:
// 921600 baud, 8N1, is 92160 bytes a second. "x921600" is the multiple of that rate; below 1 a
// simulator could not keep up with the console it stands in for. Held: the processor time both
// ends take to carry that rate in 64-byte blocks (a few times what it takes today), and a poll
// exchange, one after another as the link thread does them, at the line's own pace.
// Round trips are timed with the machine's processors kept out of their sleep states
// (testkit::ProcessorsAwake), as on a machine set up for real-time work: otherwise each
// measures how long the host takes to give back a processor that slept.

#include <benchmark/benchmark.h>

#include "testkit/fixtures/ProcessorsAwake.h"
#include "testkit/main/BenchCpu.h"
#include "testkit/main/BenchGoal.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/serial/SerialPort.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/fixtures/SimulatedSerialPeer.h"

using namespace korvane::platform;
using korvane::testkit::SimulatedSerialPeer;
using namespace std::chrono_literals;

namespace {

constexpr double kLineBytesPerSecond = 921600.0 / 10.0;
// A few times what carrying a line's rate in 64-byte blocks costs today.
constexpr double kCpuGoalPercent = 1.0;

struct Line {
    korvane::testkit::ScopedSuite suite;
    SimulatedSerialPeer peer{1};
    std::unique_ptr<SerialPort> port;

    Line() {
        SerialOpenResult result = SerialPort::open(1, {921600});
        if (!result) throw std::runtime_error(result.reason());
        port = std::move(result.port);
    }
};

using Steady = std::chrono::steady_clock;

void report(benchmark::State& state, double bytes, Steady::time_point start, double cpuStart) {
    const double seconds = std::chrono::duration<double>(Steady::now() - start).count();
    const double cpu = korvane::testkit::ProcessCpuSeconds() - cpuStart;
    // Both ends' processor time for the bytes, scaled to one line's full rate.
    state.counters["cpu_percent_at_line_rate"] = cpu > 0 && bytes > 0 ? 100.0 * kLineBytesPerSecond / (bytes / cpu) : 0;
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["bytes_per_s"] = seconds > 0 ? bytes / seconds : 0.0;
    state.counters["x921600"] = seconds > 0 ? bytes / seconds / kLineBytesPerSecond : 0.0;
}

// The PC sends: the port writes blocks, the simulator reads them on its own thread.
void PortToPeer(benchmark::State& state) {
    Line line;
    const std::vector<std::uint8_t> block(static_cast<std::size_t>(state.range(0)), 0x55);
    std::atomic<std::uint64_t> received{0};
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        std::vector<std::uint8_t> buffer(256 * 1024);
        while (!stop) received += line.peer.read(buffer, 20ms).count;
    });
    std::uint64_t sent = 0;
    const auto start = Steady::now();
    const double cpuStart = korvane::testkit::ProcessCpuSeconds();
    for (auto _ : state) {
        if (line.port->write(block, 10s).status != SerialStatus::Ok) state.SkipWithError("write failed");
        sent += block.size();
    }
    while (received < sent) std::this_thread::yield();
    stop = true;
    reader.join();
    report(state, static_cast<double>(sent), start, cpuStart);
}
// Blocks of a console message's largest size, as the link writes them.
BENCHMARK(PortToPeer)->Arg(64)->UseRealTime();

// The panels send: the simulator writes blocks, the port reads them on its own thread.
void PeerToPort(benchmark::State& state) {
    Line line;
    const std::vector<std::uint8_t> block(static_cast<std::size_t>(state.range(0)), 0xAA);
    std::atomic<std::uint64_t> received{0};
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        std::vector<std::uint8_t> buffer(256 * 1024);
        while (!stop) received += line.port->read(buffer, ReadTimeouts::any(20ms)).count;
    });
    std::uint64_t sent = 0;
    const auto start = Steady::now();
    const double cpuStart = korvane::testkit::ProcessCpuSeconds();
    for (auto _ : state) {
        if (line.peer.write(block, 10s).status != SerialStatus::Ok) state.SkipWithError("write failed");
        sent += block.size();
    }
    while (received < sent) std::this_thread::yield();
    stop = true;
    reader.join();
    report(state, static_cast<double>(sent), start, cpuStart);
}
BENCHMARK(PeerToPort)->Arg(64)->UseRealTime();

// A panel poll: 4 bytes out, a 5-byte answer back, one after the other as the link thread
// does. On the wire at 921600 baud one exchange takes 9 byte times; here it takes three thread
// wake-ups (the port, the peer's service thread, the simulator), so this figure measures the
// machine's wake-up latency more than the line: about 3 times the line's pace with the
// processors awake, about 1 on a virtual machine whose processors sleep.
void PollRoundTrip(benchmark::State& state) {
    const korvane::testkit::ProcessorsAwake awake;
    Line line;
    std::atomic<bool> stop{false};
    std::thread panel([&] {
        std::uint8_t poll[4];
        const std::uint8_t answer[5] = {5, 0x64, 1, 0, 0};
        while (!stop) {
            if (line.peer.read(poll, 20ms, sizeof poll).count == sizeof poll) line.peer.write(answer, 1s);
        }
    });
    const std::uint8_t poll[4] = {4, 0x00, 1, 0};
    std::uint8_t answer[5];
    std::uint64_t exchanges = 0;
    const auto start = Steady::now();
    const double cpuStart = korvane::testkit::ProcessCpuSeconds();
    for (auto _ : state) {
        line.port->write(poll, 1s);
        if (line.port->read(answer, ReadTimeouts::fill(1s)).count != sizeof answer) state.SkipWithError("no answer");
        ++exchanges;
    }
    stop = true;
    panel.join();
    report(state, static_cast<double>(exchanges) * 9.0, start, cpuStart);
}
BENCHMARK(PollRoundTrip)->UseRealTime();

using korvane::testkit::BenchGoal;
const bool kGoals = korvane::testkit::AddBenchGoals({
    {"PortToPeer", "processor time to carry one line's full rate to the simulator", "cpu_percent_at_line_rate",
     "% of one core", BenchGoal::Bound::AtMost, kCpuGoalPercent},
    {"PeerToPort", "processor time to carry one line's full rate from the simulator", "cpu_percent_at_line_rate",
     "% of one core", BenchGoal::Bound::AtMost, kCpuGoalPercent},
    {"PollRoundTrip", "poll exchanges as bytes", "bytes_per_s", "bytes/s", BenchGoal::Bound::AtLeast,
     kLineBytesPerSecond},
});

}  // namespace
