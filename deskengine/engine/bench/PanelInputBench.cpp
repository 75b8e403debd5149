// The panel input road of the whole engine: the simulated panels' fader messages come over the
// console's serial lines to the links' poll threads, through the muxer's hand-off to the engine's
// loop, which decodes and applies them. The CPU counted is the engine's own (every thread of the
// process but the simulated panels' and the benchmark's), per message that reached the engine.
//
// BM_PanelInputAllLinks: every link that carries faders delivers fader messages at its full
// line rate (ten bits a byte, 22 bytes a message and its frame's three: 37,800 a second), each
// panel's messages coming once a millisecond at a moment of its own (below, at the feeders). The
// engine's CPU per message is held to 20 us and its share of a core to half of one; once the
// panels stop, what they said must reach the engine within 0.5 s (a backlog that grows by a
// tenth of the rate over the 5 s misses it; the queues between hold far less). The poll
// protocol sets a floor under the share: a link's thread sleeps until a panel raises CTS and
// again until the panel's reply has come, and the hand-off may wake the engine's loop, three
// wake-ups a poll; printed beside the figures are the polls (counted by the simulated panels),
// the engine's wake-ups a poll, and what a bare hand-off costs meanwhile (a thread that only
// answers another over a socket pair, under the run's load), so that the floor can be read off.
// BM_PanelInputOneLink: 1000 fader moves a second on one link, each alone on its poll, so each
// costs the line's wake of the poll thread, the reply's and the engine's: the CPU per message
// is held to 150 us (it was 185-195 us with two more thread hand-offs on the way).
// Also reported: context switches of the engine's threads per message.
// The road runs in real time, so it is measured with the machine's processors kept out of their
// sleep states (testkit::ProcessorsAwake), as on a machine set up for real-time work: otherwise
// each hand-off that wakes a thread onto a sleeping processor costs the waker the host's time
// to give that processor back. The links' poll threads run at the real-time level where the
// user may have it (platform::Thread, Highest), as on such a machine.

#include <benchmark/benchmark.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <algorithm>
#include <string>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include "deskengine/engine/ConsoleMessageDecoder.h"
#include "deskengine/engine/EngineRoot.h"
#include "deskengine/engine/EngineParts.h"
#include "deskengine/engine/MainAss.h"
#include "deskengine/engine/tests/EngineTestSupport.h"
#include "testkit/console/ConsoleSimulator.h"
#include "testkit/console/PanelMessage.h"
#include "testkit/console/DeskDescription.h"
#include "testkit/console/LinkPorts.h"
#include "testkit/fixtures/BareWaker.h"
#include "testkit/fixtures/ProcessCost.h"
#include "testkit/fixtures/ProcessorsAwake.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/main/BenchGoal.h"

namespace {

using namespace std::chrono_literals;
using namespace korvane;
using Clock = std::chrono::steady_clock;

constexpr double kFrameBytes = 22 + 3;
// What a poll wakes in the engine: its link's thread at CTS and at the reply, and the loop.
constexpr double kWakeUpsAPoll = 3;

// One fader panel on each link that carries faders (the channel panels' on links 0 and 1); the
// monitor and keyboard on link 2 and the jog board on link 8 have no faders, and the converter
// link has no panel.
constexpr std::string_view kFullDesk = R"(
link 0
panel id=1-8 type=Channel/BP
link 1
panel id=9-16 type=Channel/BP
link 2
panel id=Monitor type=Monitor mode=1
panel id=Keys type=Keyboard
link 3
panel id=Master type=Rev/Aux
link 4
panel id=1-8 type=Faders
link 5
panel id=9-16 type=Faders
link 6
panel id=17-24 type=Faders
link 7
panel id=25-32 type=Faders
link 8
panel id=Master type="Jog Board"
link 9
panel id=Master type=Faders
link 10
panel id=33-40 type=Faders
link 11
panel id=41-48 type=Faders
link 12
panel id=49-56 type=Faders
link 13
panel id=57-64 type=Faders
)";

struct Source {
    testkit::PanelAddress panel;
    double perSecond;
};

// What the engine's threads cost between two readings: every thread of the process but the
// simulated panels' and lines', the bare waker's and the given ones (the benchmark's own).
testkit::ProcessCost::Thread EngineUse(const testkit::ProcessCost::Reading& before,
                                       const testkit::ProcessCost::Reading& after, const std::vector<int>& others) {
    testkit::ProcessCost::Thread total;
    for (const auto& [tid, use] : after.threads) {
        if (std::find(others.begin(), others.end(), std::stoi(tid)) != others.end()) continue;
        if (use.name.starts_with("Panels L") || use.name.starts_with("Peer COM") ||
            use.name == testkit::BareWaker::kThreadName)
            continue;
        const auto was = before.threads.find(tid);
        const testkit::ProcessCost::Thread earlier = was == before.threads.end() ? testkit::ProcessCost::Thread{} : was->second;
        total.cpuSeconds += use.cpuSeconds - earlier.cpuSeconds;
        total.wakeUps += use.wakeUps - earlier.wakeUps;
        total.preemptions += use.preemptions - earlier.preemptions;
    }
    return total;
}

int Tid() { return static_cast<int>(::syscall(SYS_gettid)); }

// The polls the simulated panels have heard so far, on every link.
std::uint64_t PollsHeard(const testkit::ConsoleSimulator& simulator) {
    std::uint64_t polls = 0;
    for (int n = 0; n < testkit::LinkPorts::kLinkCount; ++n) polls += simulator.link(n).pollsReceived();
    return polls;
}

struct Figures {
    double messages = 0;
    double cpuSeconds = 0;
    double wakeUps = 0;
    double preempted = 0;
    double polls = 0;
    double bareWakeUpSeconds = 0;
    double feedSeconds = 0;
    double drainSeconds = 0;
    bool started = false;
};

// Starts the engine on the desk, lets the sources speak at their rates for the span and waits
// until the engine has taken all they said.
Figures Run(std::string_view desk, const std::vector<Source>& sources, std::chrono::milliseconds span) {
    Figures figures;
    const testkit::ProcessorsAwake awake;
    testkit::ScopedSuite suite(testkit::ScopedSuite::Ports::Leased);
    enginetest::UseLocalHost(5);
    enginetest::CompanionRecorder companions;
    enginetest::WatchWindow window;
    testkit::ConsoleSimulator simulator(testkit::DeskDescription::parse(desk));
    testkit::blockUnservedPorts(suite.root());
    CEngineRoot root(1);
    if (!enginetest::eventually([&] { return root.IsBooted() && root.m_pEngine->IsInMainLoop(); }, 120s)) return figures;
    figures.started = true;
    CMainAss& engine = *root.m_pEngine;
    // The start's own traffic (the panels' first refresh) settles first.
    std::this_thread::sleep_for(1s);

    // One feeder thread a panel. Each queues what its panel owes once a millisecond, at its own
    // moment of the millisecond (the panels spread evenly over it), as panels with processors
    // and clocks of their own speak: one thread queueing for every panel in the same instant
    // would make every link's poll thread and the simulated panels' threads of every link
    // runnable at once, many more threads than the machine has processors, and would measure
    // the host's scheduling of that crowd more than the engine.
    std::atomic<std::uint64_t> said{0};
    const std::uint64_t decodedBefore = engine.GetParts()->Decoder().GetMessageCount();
    std::mutex othersLock;
    std::vector<int> others{Tid()};
    std::latch ready(static_cast<std::ptrdiff_t>(sources.size()));
    std::latch go(1);
    Clock::time_point start;
    std::vector<std::thread> feeders;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        feeders.emplace_back([&, i] {
            {
                const std::lock_guard lock(othersLock);
                others.push_back(Tid());
            }
            ready.count_down();
            go.wait();
            const Source& source = sources[i];
            const auto begin = start + std::chrono::duration_cast<Clock::duration>(1ms) * i / sources.size();
            std::uint64_t sent = 0;
            std::array<std::uint16_t, 8> positions{};
            for (auto tick = begin; tick - begin < span; tick += 1ms) {
                std::this_thread::sleep_until(tick);
                const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
                const auto owed = static_cast<std::uint64_t>(seconds * source.perSecond);
                for (; sent < owed; ++sent) {
                    for (std::size_t k = 0; k < positions.size(); ++k)
                        positions[k] = static_cast<std::uint16_t>((sent * 7 + k * 512) % 4096);
                    simulator.queueEvent(source.panel, testkit::PanelMessage::fader(source.panel, 0xFF, positions));
                    ++said;
                }
            }
        });
    }
    ready.wait();
    testkit::BareWaker bare(testkit::BareWaker::By::AnotherThread);
    const std::uint64_t pollsBefore = PollsHeard(simulator);
    const testkit::ProcessCost::Reading before = testkit::ProcessCost::read(::getpid());
    start = Clock::now();
    go.count_down();
    for (std::thread& feeder : feeders) feeder.join();
    const auto fed = Clock::now();
    const auto decoded = [&] { return engine.GetParts()->Decoder().GetMessageCount() - decodedBefore; };
    while (decoded() < said && Clock::now() - fed < 120s) std::this_thread::sleep_for(1ms);
    const auto drained = Clock::now();
    const testkit::ProcessCost::Reading after = testkit::ProcessCost::read(::getpid());
    const testkit::ProcessCost::Thread used = EngineUse(before, after, others);
    const std::uint64_t pollsAfter = PollsHeard(simulator);
    const testkit::BareWaker::Cost bareCost = bare.stop();
    // The simulated panels' and lines' threads are listed too, but not counted above.
    std::printf("    by thread (wake-ups a second, %% of one core): %s\n",
                testkit::ProcessCost::busiestThreads(before, after, std::chrono::duration<double>(drained - start).count())
                    .c_str());
    figures.messages = static_cast<double>(decoded());
    figures.cpuSeconds = used.cpuSeconds;
    figures.wakeUps = used.wakeUps;
    figures.preempted = used.preemptions;
    figures.polls = static_cast<double>(pollsAfter - pollsBefore);
    figures.bareWakeUpSeconds = bareCost.perWakeUp();
    figures.feedSeconds = std::chrono::duration<double>(fed - start).count();
    figures.drainSeconds = std::chrono::duration<double>(drained - fed).count();
    return figures;
}

void Report(benchmark::State& state, const Figures& f) {
    if (!f.started) {
        state.SkipWithError("the engine did not start");
        return;
    }
    state.counters["messages"] = f.messages;
    state.counters["messages_per_second"] = f.messages / f.feedSeconds;
    state.counters["cpu_us_per_message"] = f.messages > 0 ? 1e6 * f.cpuSeconds / f.messages : 0;
    state.counters["switches_per_message"] = f.messages > 0 ? (f.wakeUps + f.preempted) / f.messages : 0;
    state.counters["cpu_share"] = f.cpuSeconds / f.feedSeconds;
    state.counters["drain_s"] = f.drainSeconds;
    state.counters["polls"] = f.polls;
    state.counters["wakeups_per_poll"] = f.polls > 0 ? f.wakeUps / f.polls : 0;
    // What the protocol's wake-ups alone cost at these polls, as a share of a core.
    const double floorShare = kWakeUpsAPoll * f.polls * f.bareWakeUpSeconds / f.feedSeconds;
    state.counters["protocol_floor_share"] = floorShare;
    std::printf("    %.0f messages and %.0f polls a second; engine wake-ups %.2f a poll; a bare hand-off costs %.1f us "
                "meanwhile, so that three a poll cost %.3f of a core; the engine %.2f us a message, %.3f of a core\n",
                f.messages / f.feedSeconds, f.polls / f.feedSeconds, f.polls > 0 ? f.wakeUps / f.polls : 0,
                1e6 * f.bareWakeUpSeconds, floorShare, f.messages > 0 ? 1e6 * f.cpuSeconds / f.messages : 0,
                f.cpuSeconds / f.feedSeconds);
}

void BM_PanelInputOneLink(benchmark::State& state) {
    for (auto _ : state) {
        Report(state, Run(kFullDesk, {{{0, 0}, 1000.0}}, 5s));
    }
}
BENCHMARK(BM_PanelInputOneLink)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_PanelInputAllLinks(benchmark::State& state) {
    const testkit::DeskDescription desk = testkit::DeskDescription::parse(kFullDesk);
    std::vector<Source> sources;
    for (int n = 0; n < testkit::LinkPorts::kLinkCount; ++n) {
        const testkit::DeskLink& link = desk.link(n);
        for (const testkit::DeskPanel& panel : link.panels) {
            const int type = panel.address.type;
            if (type == 0 || type == 1 || type == 6) sources.push_back({panel.address, link.baud / 10.0 / kFrameBytes});
        }
    }
    for (auto _ : state) {
        Report(state, Run(kFullDesk, sources, 5s));
    }
}
BENCHMARK(BM_PanelInputAllLinks)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

using korvane::testkit::BenchGoal;
const bool kGoals = korvane::testkit::AddBenchGoals({
    {"BM_PanelInputOneLink", "engine CPU per message, one link at 1000 moves a second", "cpu_us_per_message",
     "us", BenchGoal::Bound::AtMost, 150},
    {"BM_PanelInputAllLinks", "engine CPU per message, serial line to engine state", "cpu_us_per_message", "us",
     BenchGoal::Bound::AtMost, 20},
    {"BM_PanelInputAllLinks", "engine share of a core, every fader link at its line rate", "cpu_share", "cores",
     BenchGoal::Bound::AtMost, 0.5},
    {"BM_PanelInputAllLinks", "time after the panels stop until the engine has all they said", "drain_s", "s",
     BenchGoal::Bound::AtMost, 0.5},
});

}  // namespace
