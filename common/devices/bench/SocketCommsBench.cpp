// The socket link between two processes on this computer, as DeskScreen and DeskEngine use
// it: this program serves, and a copy of it started with --socket-comms-echo connects and
// sends every message straight back. Figures, each against the period the suite needs:
// - a message's round trip against DeskScreen's 10 ms timer, which drains its links: at most
//   2 % of it (a few times what a round trip takes today);
// - messages per second, as the time one message takes in a burst against the 0.4 ms that
//   the timer allows each when it drains 25 packets per server link every 10 ms: at most
//   a third of that.
// vs_limit below 1 means within the timer's own limit.
// Round trips are timed with the machine's processors kept out of their sleep states
// (testkit::ProcessorsAwake), as on a machine set up for real-time work: otherwise each
// measures how long the host takes to give back a processor that slept.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/devices/SocketComms.h"
#include "testkit/fixtures/ProcessorsAwake.h"
#include "testkit/fixtures/ChildProcess.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/main/BenchGoal.h"

extern char** environ;

using korvane::CSocketComms;
using namespace std::chrono_literals;

namespace {

constexpr int kBasePort = 5501;
constexpr const char* kEchoArgument = "--korvane-child=socketCommsEcho";
constexpr double kScreenTimerMs = 10.0;
constexpr double kPacketsPerTimerTick = 25.0;

using SteadyClock = std::chrono::steady_clock;

// Polls until the condition holds; false at the deadline.
template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds within) {
    const auto deadline = SteadyClock::now() + within;
    while (!condition()) {
        if (SteadyClock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// The echoing peer: connects, returns every packet, ends when the server goes.
int runEcho() {
    CSocketComms link;
    if (!waitUntil([&] { return link.Open(kBasePort, "LocalHost", 0); }, 10s)) return 1;
    for (;;) {
        if (link.GetPacketCount() > 0) {
            const std::unique_ptr<korvane::CDataPacket> packet = link.TakePacket(false);
            link.SendPacket(packet.get());
        } else if (!link.IsOpen()) {
            return 0;
        } else {
            std::this_thread::yield();
        }
    }
}

// A suite of its own (root and leased port offset), a server link and the echoing child process.
class EchoPair {
public:
    EchoPair() {
        if (!server.StartServer(kBasePort)) throw std::runtime_error("the server cannot listen");

        char* const argv[] = {const_cast<char*>("/proc/self/exe"), const_cast<char*>(kEchoArgument), nullptr};
        if (::posix_spawn(&m_child, "/proc/self/exe", nullptr, nullptr, argv, environ) != 0) {
            throw std::runtime_error("the echo process did not start");
        }
        if (!waitUntil([&] { return server.IsOpen(); }, 10s)) throw std::runtime_error("no echo connection");
    }

    ~EchoPair() {
        server.Abort();
        int status = 0;
        if (!waitUntil([&] { return ::waitpid(m_child, &status, WNOHANG) == m_child; }, 10s)) {
            ::kill(m_child, SIGKILL);
            ::waitpid(m_child, &status, 0);
        }
    }

    // The next echoed packet.
    void receive() {
        while (server.GetPacketCount() == 0) {
            if (!server.IsOpen()) throw std::runtime_error("the echo connection ended");
            std::this_thread::yield();
        }
        server.TakePacket(false);
    }

    // The suite's root and a leased port offset, which the echoing child inherits.
    korvane::testkit::ScopedSuite suite{korvane::testkit::ScopedSuite::Ports::Leased};
    CSocketComms server;

private:
    pid_t m_child = -1;
};

double msSince(SteadyClock::time_point start) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

void BM_SocketCommsRoundTrip(benchmark::State& state) {
    const korvane::testkit::ProcessorsAwake awake;
    EchoPair pair;
    const std::vector<std::uint8_t> message(static_cast<std::size_t>(state.range(0)), 0x42);
    const auto start = SteadyClock::now();
    for (auto _ : state) {
        if (!pair.server.Send(message)) {
            state.SkipWithError("send failed");
            break;
        }
        pair.receive();
    }
    const double meanMs = msSince(start) / static_cast<double>(state.iterations());
    state.counters["round_trip_ms"] = meanMs;
    state.counters["vs_limit"] = meanMs / kScreenTimerMs;
}
// The smallest message, a typical one and the largest DeskMessage.
BENCHMARK(BM_SocketCommsRoundTrip)->Arg(3)->Arg(64)->Arg(20015)->UseRealTime();

void BM_SocketCommsMessagesPerSecond(benchmark::State& state) {
    const korvane::testkit::ProcessorsAwake awake;
    EchoPair pair;
    const auto burst = static_cast<int>(state.range(0));
    const std::vector<std::uint8_t> message(64, 0x17);
    const auto start = SteadyClock::now();
    for (auto _ : state) {
        // Sending and taking overlap, as they do between DeskScreen and DeskEngine.
        std::thread sender([&] {
            for (int i = 0; i < burst; ++i) pair.server.Send(message);
        });
        for (int i = 0; i < burst; ++i) pair.receive();
        sender.join();
    }
    const double messages = static_cast<double>(state.iterations()) * burst;
    const double elapsedMs = msSince(start);
    state.SetItemsProcessed(static_cast<std::int64_t>(messages));
    state.counters["messages_per_s"] = messages / (elapsedMs / 1000.0);
    state.counters["ms_per_message"] = elapsedMs / messages;
    state.counters["vs_limit"] = (elapsedMs / messages) / (kScreenTimerMs / kPacketsPerTimerTick);
}
// One timer tick's worth, and a full queue.
BENCHMARK(BM_SocketCommsMessagesPerSecond)->Arg(25)->Arg(1000)->UseRealTime();

using korvane::testkit::BenchGoal;
const bool kGoals = korvane::testkit::AddBenchGoals({
    {"BM_SocketCommsRoundTrip", "round trip, 2 % of the 10 ms timer", "round_trip_ms", "ms",
     BenchGoal::Bound::AtMost, kScreenTimerMs / 50},
    {"BM_SocketCommsMessagesPerSecond", "time a message takes in a burst, a third of its share of the timer",
     "ms_per_message", "ms", BenchGoal::Bound::AtMost, kScreenTimerMs / kPacketsPerTimerTick / 3},
});

}  // namespace

KORVANE_CHILD_ROLE(socketCommsEcho) { return runEcho(); }
