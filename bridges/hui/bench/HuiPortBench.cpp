// A HUI port's and a Mackie Control port's two paths, on the ports as HuiLink and LogicLink run
// them (their six threads, the console link's dispatch thread, real sockets to a DeskEngine and
// a DeskScreen double and to a simulated DAW over network MIDI), at the most the console link
// hands a port: 25 packets every 11 ms (about 2,273 a second), while the DAW sends as many
// datagrams back (lamps, fader positions, meters, V-pot rings, several messages a datagram).
// Figures: the processor time the port's own threads take (held to a few times what they take
// today), and that both roads keep up: the DAW and DeskEngine receive while the load runs.

#include <benchmark/benchmark.h>

#include <array>
#include <initializer_list>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bridges/core/BridgeConsoleLink.h"
#include "bridges/hui/HuiPort.h"
#include "bridges/mcu/McuPort.h"
#include "common/names/RegistryNames.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "testkit/daw/DawSimulator.h"
#include "testkit/deskengine/DeskServerDouble.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/main/BenchCpu.h"
#include "testkit/main/BenchGoal.h"

namespace {

using namespace korvane;
using namespace std::chrono_literals;
using korvane::testkit::BenchGoal;
using korvane::testkit::DawSimulator;
using korvane::testkit::DeskServerDouble;

constexpr int kChannel = 3;
constexpr int kPacketsPerPass = 25;
constexpr auto kPassPeriod = 11ms;
constexpr auto kMeasured = 3s;
constexpr auto kWithin = 10s;

// A console's busy moment as DeskEngine sends it: faders moving, touches, mutes and V-pot turns.
std::vector<std::array<std::uint8_t, 3>> ConsoleEvents() {
    std::vector<std::array<std::uint8_t, 3>> events;
    for (int i = 0; i < 64; ++i) {
        const auto strip = static_cast<std::uint8_t>(i % 8);
        const auto level = static_cast<std::int16_t>(-2000 + i * 40);
        events.push_back({static_cast<std::uint8_t>(68 + strip), static_cast<std::uint8_t>(level & 0xFF),
                          static_cast<std::uint8_t>((level >> 8) & 0xFF)});
        if (i % 4 == 0) events.push_back({static_cast<std::uint8_t>(175 + strip), static_cast<std::uint8_t>(i % 8 < 4), 0xFF});
        if (i % 8 == 1) events.push_back({static_cast<std::uint8_t>(20 + strip), 0, 0xFF});
        if (i % 8 == 3) events.push_back({static_cast<std::uint8_t>(97 + i % 4), 3, 0xFF});
    }
    return events;
}

// What a playing DAW sends a HUI surface.
std::vector<std::vector<std::uint8_t>> HuiDatagrams() {
    std::vector<std::vector<std::uint8_t>> datagrams;
    for (int i = 0; i < 32; ++i) {
        const auto strip = static_cast<std::uint8_t>(i % 8);
        const auto lit = static_cast<std::uint8_t>(i % 2 ? 0x42 : 0x02);
        datagrams.push_back({0xB0, 0x0C, strip, 0xB0, 0x2C, lit, 0xB0, strip, static_cast<std::uint8_t>(60 + i), 0xB0,
                             static_cast<std::uint8_t>(0x20 + strip), 0x20, 0xA0, strip, static_cast<std::uint8_t>(i % 11),
                             0xA0, strip, static_cast<std::uint8_t>(0x10 | (i + 3) % 11), 0xB0,
                             static_cast<std::uint8_t>(0x10 + strip), static_cast<std::uint8_t>(i % 12)});
    }
    datagrams.push_back({0xF0, 0, 0, 0x66, 5, 0, 0x10, 0x02, 'K', 'i', 'c', 'k', 0xF7});
    return datagrams;
}

// What a playing DAW sends a Mackie Control surface: note lamps, faders, meters, V-pot rings
// and LCD text.
std::vector<std::vector<std::uint8_t>> McuDatagrams() {
    std::vector<std::vector<std::uint8_t>> datagrams;
    for (int i = 0; i < 32; ++i) {
        const auto strip = static_cast<std::uint8_t>(i % 8);
        datagrams.push_back({0x90, static_cast<std::uint8_t>(0x10 + strip), static_cast<std::uint8_t>(i % 2 ? 0x7F : 0),
                             static_cast<std::uint8_t>(0xE0 + strip), static_cast<std::uint8_t>(i * 3 % 128),
                             static_cast<std::uint8_t>(60 + i), 0xD0, static_cast<std::uint8_t>((strip << 4) | (i % 14)),
                             0xB0, static_cast<std::uint8_t>(0x30 + strip), static_cast<std::uint8_t>(i % 12), 0xB0, 0x44,
                             static_cast<std::uint8_t>(0x30 + i % 10)});
    }
    datagrams.push_back({0xF0, 0, 0, 0x66, 0x14, 0x12, 0, 'K', 'i', 'c', 'k', ' ', ' ', ' ', 'S', 'n', 'a', 'r', 'e', 0xF7});
    return datagrams;
}

// The desk programs' servers, the bridge's console link to them and the DAW.
struct Desk {
    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    DeskServerDouble engine{DeskServerDouble::kEngineBasePort};
    DeskServerDouble screen{DeskServerDouble::kScreenBasePort};
    CBridgeConsoleLink link;
    std::unique_ptr<DawSimulator> daw;

    explicit Desk(DawSimulator::Dialect dialect) {
        CLocalMachineRegistryObject().WriteInt(SuiteRegistryKey, HuiMidiChanValueNameFor(1), kChannel);
        daw = std::make_unique<DawSimulator>(kChannel, dialect);
    }
    bool Connected() { return engine.waitForClient(kWithin) && screen.waitForClient(kWithin); }
};

// Runs the load on a started port and reports its threads' processor time.
void Measure(benchmark::State& state, Desk& desk, CBridgePort& port, std::string_view threads,
             const std::vector<std::vector<std::uint8_t>>& datagrams, std::initializer_list<std::uint8_t> switchedOn) {
    std::array<CBridgePort*, 6> ports{&port};
    desk.link.SetPorts(ports);
    desk.link.StartDispatch();
    for (const std::uint8_t code : switchedOn) desk.engine.sendEvent(0, code, 1);
    const auto events = ConsoleEvents();
    std::size_t nextEvent = 0;
    std::size_t nextDatagram = 0;
    for (auto _ : state) {
        const std::size_t dawBefore = desk.daw->receivedCount();
        const std::size_t engineBefore = desk.engine.receivedCount();
        const double portBefore = testkit::ThreadsCpuSeconds(threads);
        const double processBefore = testkit::ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        auto due = start;
        while (std::chrono::steady_clock::now() - start < kMeasured) {
            for (int n = 0; n < kPacketsPerPass; ++n) {
                const auto& event = events[nextEvent];
                nextEvent = (nextEvent + 1) % events.size();
                desk.engine.sendEvent(0, event[0], event[1], event[2]);
                desk.daw->send(datagrams[nextDatagram]);
                nextDatagram = (nextDatagram + 1) % datagrams.size();
            }
            due += kPassPeriod;
            std::this_thread::sleep_until(due);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["port_cpu_percent"] = 100.0 * (testkit::ThreadsCpuSeconds(threads) - portBefore) / seconds;
        state.counters["process_cpu_percent"] = 100.0 * (testkit::ProcessCpuSeconds() - processBefore) / seconds;
        state.counters["to_daw_per_s"] = static_cast<double>(desk.daw->receivedCount() - dawBefore) / seconds;
        state.counters["to_engine_per_s"] = static_cast<double>(desk.engine.receivedCount() - engineBefore) / seconds;
    }
    desk.link.StopDispatch();
}

void BM_HuiPortAtTheDispatchRate(benchmark::State& state) {
    Desk desk(DawSimulator::Dialect::Hui);
    if (!desk.Connected()) {
        state.SkipWithError("the desk servers were not reached");
        return;
    }
    CHuiPort port(0, desk.link.GetEngineSocket(), desk.link.GetScreenSocket());
    if (!port.IsActive() || testkit::ThreadsNamed("Hui") == 0) {
        state.SkipWithError("the port did not start");
        return;
    }
    Measure(state, desk, port, "Hui", HuiDatagrams(), {9, 10});
}
BENCHMARK(BM_HuiPortAtTheDispatchRate)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_McuPortAtTheDispatchRate(benchmark::State& state) {
    Desk desk(DawSimulator::Dialect::MackieControl);
    if (!desk.Connected()) {
        state.SkipWithError("the desk servers were not reached");
        return;
    }
    CMcuPort port(CMcuVariant::Logic(), 0, desk.link.GetEngineSocket(), desk.link.GetScreenSocket());
    if (!port.IsActive() || testkit::ThreadsNamed("Mcu") == 0) {
        state.SkipWithError("the port did not start");
        return;
    }
    Measure(state, desk, port, "Mcu", McuDatagrams(), {184, 11});
}
BENCHMARK(BM_McuPortAtTheDispatchRate)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Today a port's threads take about 11 % of a core at this load, the HUI port writes some 570
// messages a second to the DAW (its writer paces them) and reports some 5,100 to DeskEngine, the
// Mackie Control port 1,600 and 3,600: each goal sits within a few times of that.
const bool kGoals = korvane::testkit::AddBenchGoals({
    {"BM_HuiPortAtTheDispatchRate", "a HUI port's threads at 25 packets per 11 ms each way", "port_cpu_percent",
     "% of one core", BenchGoal::Bound::AtMost, 25.0},
    {"BM_HuiPortAtTheDispatchRate", "messages reaching the DAW meanwhile", "to_daw_per_s", "per s",
     BenchGoal::Bound::AtLeast, 200.0},
    {"BM_HuiPortAtTheDispatchRate", "reports reaching DeskEngine meanwhile", "to_engine_per_s", "per s",
     BenchGoal::Bound::AtLeast, 1700.0},
    {"BM_McuPortAtTheDispatchRate", "a Mackie Control port's threads at 25 packets per 11 ms each way",
     "port_cpu_percent", "% of one core", BenchGoal::Bound::AtMost, 25.0},
    {"BM_McuPortAtTheDispatchRate", "messages reaching the DAW meanwhile", "to_daw_per_s", "per s",
     BenchGoal::Bound::AtLeast, 500.0},
    {"BM_McuPortAtTheDispatchRate", "reports reaching DeskEngine meanwhile", "to_engine_per_s", "per s",
     BenchGoal::Bound::AtLeast, 1200.0},
});

}  // namespace
