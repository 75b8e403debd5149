// A HUI port's and a Mackie Control port's two paths against the rate at which the console link hands it packets (25 every
// 11 ms, about 2,273 a second), goal at least 100 times that: console events through the link's
// dispatch, the state machine and a writer pass (its messages built, pauses not waited), and the
// DAW's datagrams through the splitter, the decoders, a report pass and the bridge packets.

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

#include "bridges/core/BridgeConsoleLink.h"
#include "bridges/core/BridgePort.h"
#include "bridges/core/NetMidiDatagram.h"
#include "bridges/hui/HuiReporter.h"
#include "bridges/hui/HuiSequence.h"
#include "bridges/hui/HuiSurface.h"
#include "bridges/hui/HuiWriter.h"
#include "bridges/mcu/McuReceiveRule.h"
#include "bridges/mcu/McuReporter.h"
#include "bridges/mcu/McuSequence.h"
#include "bridges/mcu/McuSurface.h"
#include "bridges/mcu/McuWriter.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/main/BenchGoal.h"

namespace {

using namespace korvane;
using korvane::testkit::BenchGoal;

constexpr double kDispatchRatePerSecond = 25.0 / 0.011;

// A port as the link sees it, with the apply and writer threads' work done in place.
class InlinePort : public CBridgePort {
public:
    void PostConsoleEvent(std::uint8_t code, std::uint8_t value) override { PostConsolePacket(code, value, 0xFF); }
    void PostConsolePacket(std::uint8_t code, std::uint8_t byte1, std::uint8_t byte2) override {
        const auto wakes = m_Surface.ApplyConsoleEvent(code, byte1, byte2);
        if (wakes.writer) {
            m_Sequence.Clear();
            m_Writer.Pass(m_Sequence);
            m_Messages += m_Sequence.Steps().size();
        }
        while (m_Surface.PopReportEntry()) {
        }
    }
    std::size_t m_Messages = 0;

private:
    CHuiSurface m_Surface{0, 0, 1};
    CHuiWriter m_Writer{m_Surface};
    CHuiSequence m_Sequence;
};

void BM_ConsoleEvents(benchmark::State& state) {
    testkit::ScopedSuite suite(testkit::ScopedSuite::Ports::Leased);
    CBridgeConsoleLink link;
    InlinePort port;
    std::array<CBridgePort*, 6> ports{&port};
    link.SetPorts(ports);
    link.Dispatch(std::array<std::uint8_t, 4>{0, 9, 1, 0xFF});
    link.Dispatch(std::array<std::uint8_t, 4>{0, 10, 1, 0xFF});
    // A console's busy moment: faders moving, touches, mutes and V-pot turns.
    std::vector<std::array<std::uint8_t, 4>> events;
    for (int i = 0; i < 64; ++i) {
        const auto strip = static_cast<std::uint8_t>(i % 8);
        const auto level = static_cast<std::int16_t>(-2000 + i * 40);
        events.push_back({0, static_cast<std::uint8_t>(68 + strip), static_cast<std::uint8_t>(level & 0xFF),
                          static_cast<std::uint8_t>((level >> 8) & 0xFF)});
        if (i % 4 == 0) events.push_back({0, static_cast<std::uint8_t>(175 + strip), static_cast<std::uint8_t>(i % 8 < 4), 0xFF});
        if (i % 8 == 1) events.push_back({0, static_cast<std::uint8_t>(20 + strip), 0, 0xFF});
        if (i % 8 == 3) events.push_back({0, static_cast<std::uint8_t>(97 + i % 4), 3, 0xFF});
    }
    std::size_t handled = 0;
    for (auto _ : state) {
        for (const auto& event : events) link.Dispatch(event);
        handled += events.size();
    }
    benchmark::DoNotOptimize(port.m_Messages);
    state.counters["events_per_s"] = benchmark::Counter(static_cast<double>(handled), benchmark::Counter::kIsRate);
    state.counters["ratio_to_dispatch_rate"] =
        benchmark::Counter(static_cast<double>(handled) / kDispatchRatePerSecond, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ConsoleEvents)->Unit(benchmark::kMicrosecond);

void BM_DawDatagrams(benchmark::State& state) {
    CHuiSurface surface(0, 0, 0);
    CHuiReporter reporter(surface);
    surface.ApplyConsoleEvent(9, 1, 0xFF);
    // What a playing DAW sends a surface: lamps, fader positions, meters and V-pot rings, several
    // messages a datagram.
    std::vector<std::vector<std::uint8_t>> datagrams;
    for (int i = 0; i < 32; ++i) {
        const auto strip = static_cast<std::uint8_t>(i % 8);
        const auto lit = static_cast<std::uint8_t>(i % 2 ? 0x42 : 0x02);
        datagrams.push_back({0xB0, 0x0C, strip, 0xB0, 0x2C, lit,
                             0xB0, strip, static_cast<std::uint8_t>(60 + i), 0xB0, static_cast<std::uint8_t>(0x20 + strip), 0x20,
                             0xA0, strip, static_cast<std::uint8_t>(i % 11), 0xA0, strip, static_cast<std::uint8_t>(0x10 | (i + 3) % 11),
                             0xB0, static_cast<std::uint8_t>(0x10 + strip), static_cast<std::uint8_t>(i % 12)});
    }
    datagrams.push_back({0xF0, 0, 0, 0x66, 5, 0, 0x10, 0x02, 'K', 'i', 'c', 'k', 0xF7});
    std::size_t handled = 0;
    std::size_t packets = 0;
    const CHuiReporter::Sink sink = [&](CHuiReporter::Destination, std::span<const std::uint8_t> packet) {
        packets += packet.size();
    };
    for (auto _ : state) {
        for (const auto& datagram : datagrams) {
            const auto split = NetMidiDatagram::Parse(datagram);
            bool report = false;
            for (const auto& message : split.messages) report = surface.DecodeDawMessage(message.span()) || report;
            if (report) reporter.Pass();
            reporter.SendReports(sink);
        }
        handled += datagrams.size();
    }
    benchmark::DoNotOptimize(packets);
    state.counters["datagrams_per_s"] = benchmark::Counter(static_cast<double>(handled), benchmark::Counter::kIsRate);
    state.counters["ratio_to_dispatch_rate"] =
        benchmark::Counter(static_cast<double>(handled) / kDispatchRatePerSecond, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DawDatagrams)->Unit(benchmark::kMicrosecond);

// The same console moment through a Mackie Control port of LogicLink.
class InlineMcuPort : public CBridgePort {
public:
    void PostConsoleEvent(std::uint8_t code, std::uint8_t value) override { PostConsolePacket(code, value, 0xFF); }
    void PostConsolePacket(std::uint8_t code, std::uint8_t byte1, std::uint8_t byte2) override {
        const auto wakes = m_Surface.ApplyConsoleEvent(code, byte1, byte2);
        if (wakes.writer) {
            CMcuSequence sequence;
            m_Writer.Pass(sequence);
            m_Messages += sequence.Steps().size();
        }
        m_Surface.TakeReportQueue(m_Reports);
    }
    std::size_t m_Messages = 0;

private:
    CMcuSurface m_Surface{CMcuVariant::Logic(), 0, 0};
    CMcuWriter m_Writer{m_Surface};
    std::vector<std::uint8_t> m_Reports;
};

void BM_McuConsoleEvents(benchmark::State& state) {
    testkit::ScopedSuite suite(testkit::ScopedSuite::Ports::Leased);
    CBridgeConsoleLink link;
    InlineMcuPort port;
    std::array<CBridgePort*, 6> ports{&port};
    link.SetPorts(ports);
    link.Dispatch(std::array<std::uint8_t, 4>{0, 184, 1, 0xFF});
    link.Dispatch(std::array<std::uint8_t, 4>{0, 11, 1, 0xFF});
    std::vector<std::array<std::uint8_t, 4>> events;
    for (int i = 0; i < 64; ++i) {
        const auto strip = static_cast<std::uint8_t>(i % 8);
        const auto level = static_cast<std::int16_t>(-2000 + i * 40);
        events.push_back({0, static_cast<std::uint8_t>(68 + strip), static_cast<std::uint8_t>(level & 0xFF),
                          static_cast<std::uint8_t>((level >> 8) & 0xFF)});
        if (i % 4 == 0) events.push_back({0, static_cast<std::uint8_t>(175 + strip), static_cast<std::uint8_t>(i % 8 < 4), 0xFF});
        if (i % 8 == 1) events.push_back({0, static_cast<std::uint8_t>(20 + strip), 0, 0xFF});
        if (i % 8 == 3) events.push_back({0, static_cast<std::uint8_t>(97 + i % 4), 3, 0xFF});
    }
    std::size_t handled = 0;
    for (auto _ : state) {
        for (const auto& event : events) link.Dispatch(event);
        handled += events.size();
    }
    benchmark::DoNotOptimize(port.m_Messages);
    state.counters["events_per_s"] = benchmark::Counter(static_cast<double>(handled), benchmark::Counter::kIsRate);
    state.counters["ratio_to_dispatch_rate"] =
        benchmark::Counter(static_cast<double>(handled) / kDispatchRatePerSecond, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_McuConsoleEvents)->Unit(benchmark::kMicrosecond);

void BM_McuDawDatagrams(benchmark::State& state) {
    CMcuSurface surface(CMcuVariant::Logic(), 0, 0);
    CMcuReporter reporter(surface);
    CMcuReceiveRule rule(CMcuVariant::Logic());
    surface.ApplyConsoleEvent(184, 1, 0xFF);
    // A playing DAW: note lamps, faders, meters, V-pot rings and LCD text, several a datagram.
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
    std::size_t handled = 0;
    std::size_t packets = 0;
    const CMcuReporter::Sink sink = [&](CMcuReporter::Destination, std::span<const std::uint8_t> packet) {
        packets += packet.size();
    };
    std::vector<ByteArray> messages;
    for (auto _ : state) {
        for (const auto& datagram : datagrams) {
            messages.clear();
            rule.Split(datagram, messages);
            bool report = false;
            for (const auto& message : messages) report = surface.DecodeDawMessage(message.span()) || report;
            if (report) reporter.Pass();
            reporter.SendReports(sink);
        }
        handled += datagrams.size();
    }
    benchmark::DoNotOptimize(packets);
    state.counters["datagrams_per_s"] = benchmark::Counter(static_cast<double>(handled), benchmark::Counter::kIsRate);
    state.counters["ratio_to_dispatch_rate"] =
        benchmark::Counter(static_cast<double>(handled) / kDispatchRatePerSecond, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_McuDawDatagrams)->Unit(benchmark::kMicrosecond);

const bool kGoals = korvane::testkit::AddBenchGoals({
    {"BM_ConsoleEvents", "console events dispatched, applied and written, against 25 packets per 11 ms",
     "ratio_to_dispatch_rate", "x", BenchGoal::Bound::AtLeast, 100.0},
    {"BM_DawDatagrams", "DAW datagrams parsed, decoded and reported, against 25 packets per 11 ms",
     "ratio_to_dispatch_rate", "x", BenchGoal::Bound::AtLeast, 100.0},
    {"BM_McuConsoleEvents", "Mackie Control console events dispatched, applied and written, against 25 packets per 11 ms",
     "ratio_to_dispatch_rate", "x", BenchGoal::Bound::AtLeast, 100.0},
    {"BM_McuDawDatagrams", "Mackie Control DAW datagrams split, decoded and reported, against 25 packets per 11 ms",
     "ratio_to_dispatch_rate", "x", BenchGoal::Bound::AtLeast, 100.0},
});

}  // namespace
