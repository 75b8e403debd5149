// Loopback figures of the socket layer, each against the limit the suite needs:
// - a message round trip against the 10 ms timer on which the screen drains its links, held to
//   2 % of it: a few times what it takes today (25-50 us with the processors awake, 80-110 us
//   on a virtual machine whose idle processors sleep and wake in tens of microseconds);
// - the processor time a stream takes to carry the console's fifteen panel lines at 921600 baud
//   together, held to a few times what it takes today;
// - a network MIDI datagram's one-way time against one 3-byte message on a MIDI cable (the
//   physical limit: the cable it stands in for).
// vs_limit below 1 means within the suite's own limit.
// Round trips are timed with the machine's processors kept out of their sleep states
// (testkit::ProcessorsAwake), as on a machine set up for real-time work: otherwise each
// measures how long the host takes to give back a processor that slept.

#include <benchmark/benchmark.h>

#include "testkit/fixtures/ProcessorsAwake.h"
#include "testkit/main/BenchCpu.h"
#include "testkit/main/BenchGoal.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/net/SocketAddress.h"
#include "platform/net/TcpServer.h"
#include "platform/net/TcpSocket.h"
#include "platform/net/UdpMulticastSocket.h"

using korvane::platform::SocketAddress;
using korvane::platform::TcpServer;
using korvane::platform::TcpSocket;
using korvane::platform::UdpMulticastSocket;
using namespace std::chrono_literals;

namespace {

constexpr double kScreenTimerMs = 10.0;
constexpr double kPanelLinesBytesPerSecond = 15 * 921600.0 / 10.0;  // 8N1: ten bits a byte
constexpr double kMidiMessageMs = 3 * 10 * 1000.0 / 31250.0;       // 31250 baud, ten bits a byte

struct LoopbackPair {
    LoopbackPair() {
        if (server.listen(SocketAddress::loopback(0)) != TcpServer::ListenStatus::Listening ||
            client.connect(*server.localAddress(), 5s) != TcpSocket::ConnectStatus::Connected) {
            throw std::runtime_error("no loopback connection");
        }
        served = server.accept(5s).socket;
        if (!served) throw std::runtime_error("no loopback connection accepted");
    }
    TcpServer server;
    TcpSocket client;
    std::unique_ptr<TcpSocket> served;
};

double meanMs(std::chrono::steady_clock::duration total, benchmark::IterationCount iterations) {
    return std::chrono::duration<double, std::milli>(total).count() / static_cast<double>(iterations);
}

void BM_TcpRoundTrip(benchmark::State& state) {
    const korvane::testkit::ProcessorsAwake awake;
    LoopbackPair pair;
    const auto size = static_cast<std::size_t>(state.range(0));
    std::thread echo([&] {
        std::vector<std::uint8_t> buffer(size);
        while (pair.served->readExact(buffer, TcpSocket::kForever).ok() &&
               pair.served->write(buffer, TcpSocket::kForever).ok()) {
        }
    });
    std::vector<std::uint8_t> message(size, 0x42);
    std::vector<std::uint8_t> answer(size);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        pair.client.write(message, TcpSocket::kForever);
        pair.client.readExact(answer, TcpSocket::kForever);
    }
    const auto total = std::chrono::steady_clock::now() - start;
    pair.client.close();
    echo.join();
    state.counters["round_trip_ms"] = meanMs(total, state.iterations());
    state.counters["vs_limit"] = meanMs(total, state.iterations()) / kScreenTimerMs;
}
// The smallest message, a typical one, and the largest message between the programs.
BENCHMARK(BM_TcpRoundTrip)->Arg(3)->Arg(64)->Arg(20017)->UseRealTime();

void BM_TcpThroughput(benchmark::State& state) {
    LoopbackPair pair;
    std::thread drain([&] {
        std::vector<std::uint8_t> buffer(64 * 1024);
        while (pair.served->read(buffer, TcpSocket::kForever).ok()) {
        }
    });
    const std::vector<std::uint8_t> chunk(1024 * 1024, 0x5A);
    const double cpuBefore = korvane::testkit::ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) pair.client.write(chunk, TcpSocket::kForever);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    pair.client.close();
    drain.join();
    const double cpu = korvane::testkit::ProcessCpuSeconds() - cpuBefore;
    const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(chunk.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    // Inverted so that, like the others, below 1 is within the limit.
    state.counters["bytes_per_s"] = bytes / seconds;
    state.counters["vs_limit"] = kPanelLinesBytesPerSecond / (bytes / seconds);
    // Both ends' processor time for the bytes, scaled to the fifteen lines' full rate.
    state.counters["cpu_percent_at_line_rate"] = cpu > 0 ? 100.0 * kPanelLinesBytesPerSecond / (bytes / cpu) : 0;
}
BENCHMARK(BM_TcpThroughput)->UseRealTime();

void BM_MulticastRoundTrip(benchmark::State& state) {
    const korvane::testkit::ProcessorsAwake awake;
    UdpMulticastSocket near(SocketAddress(0xE1000025u, 0));
    UdpMulticastSocket far(near.group());
    std::thread echo([&] {
        for (;;) {
            const UdpMulticastSocket::ReceiveResult got = far.receive(UdpMulticastSocket::kForever);
            if (got.status != UdpMulticastSocket::ReceiveStatus::Received) return;
            if (!got.datagram.fromSelf) far.send(got.datagram.bytes);
        }
    });
    const std::vector<std::uint8_t> message{0xB0, 0x0C, 0x02};
    std::int64_t lost = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        near.send(message);
        for (;;) {
            const UdpMulticastSocket::ReceiveResult got = near.receive(1s);
            if (got.status != UdpMulticastSocket::ReceiveStatus::Received) {
                ++lost;
                break;
            }
            if (got.datagram.source == far.sendAddress()) break;
        }
    }
    const auto total = std::chrono::steady_clock::now() - start;
    far.abort();
    echo.join();
    state.counters["lost"] = static_cast<double>(lost);
    state.counters["one_way_ms"] = meanMs(total, state.iterations()) / 2;
    state.counters["vs_limit"] = meanMs(total, state.iterations()) / 2 / kMidiMessageMs;
}
BENCHMARK(BM_MulticastRoundTrip)->UseRealTime();

using korvane::testkit::BenchGoal;
const bool kGoals = korvane::testkit::AddBenchGoals({
    {"BM_TcpRoundTrip", "round trip, 2 % of the 10 ms timer", "round_trip_ms", "ms", BenchGoal::Bound::AtMost,
     kScreenTimerMs / 50},
    {"BM_TcpThroughput", "processor time to carry the fifteen panel lines' full rate", "cpu_percent_at_line_rate",
     "% of one core", BenchGoal::Bound::AtMost, 0.3},
    {"BM_MulticastRoundTrip", "datagram, one way", "one_way_ms", "ms", BenchGoal::Bound::AtMost, kMidiMessageMs},
});

}  // namespace
