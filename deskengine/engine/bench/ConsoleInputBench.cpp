// Console messages read, decoded and applied per second on one core, against what the 15 panel
// links can deliver: 3 links at 115200 baud, 11 at 921600 and the converter link at 19200, ten
// bits a byte, each fader message 22 bytes with its frame's start, end and length bytes. The
// goal is 50 times that rate. This is the decoder and the handlers alone; the whole road, from
// the lines through the poll threads and the from-console queue, is PanelInputBench.cpp.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "common/devices/GenericCommunicationsDevice.h"
#include "deskengine/engine/ConsoleInput.h"
#include "deskengine/engine/ConsoleInputParts.h"
#include "deskengine/engine/ConsoleMessageDecoder.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/panellink/ConsolePanelMap.h"
#include "platform/system/EventLog.h"
#include "testkit/main/BenchGoal.h"

namespace korvane {
namespace {

constexpr double kLineBytesPerSecond = (3 * 115200.0 + 11 * 921600.0 + 19200.0) / 10.0;
constexpr double kFaderFrameBytes = 22 + 3;
constexpr double kLineMessagesPerSecond = kLineBytesPerSecond / kFaderFrameBytes;
constexpr double kGoalRatio = 50.0;

// The engine's from-console channel with a block of messages that it hands out again and again.
class RepeatingChannel : public CGenericCommunicationsDevice {
public:
    explicit RepeatingChannel(std::vector<std::uint8_t> block) : m_Block(std::move(block)) { m_bOpen = true; }
    int GetHandle() override { return -1; }
    void Open(int) override {}
    void Close() override {}
    void Write(const void*, int) override {}
    int BytesAvailable() override { return static_cast<int>(m_Block.size() - m_nAt); }
    void Read(void* buffer, std::uint32_t length, std::uint32_t& got) override {
        got = std::min<std::uint32_t>(length, static_cast<std::uint32_t>(m_Block.size() - m_nAt));
        std::memcpy(buffer, m_Block.data() + m_nAt, got);
        m_nAt += got;
        if (m_nAt == m_Block.size()) m_nAt = 0;
    }

private:
    std::vector<std::uint8_t> m_Block;
    std::size_t m_nAt = 0;
};

// Fader messages of every strip panel, all eight faders moving, with a switch now and then.
std::vector<std::uint8_t> Traffic() {
    std::vector<std::uint8_t> block;
    for (int round = 0; round < 64; ++round) {
        for (std::uint8_t id = 0; id < 10; ++id) {
            std::vector<std::uint8_t> m{22, 0x68, id, static_cast<std::uint8_t>(id < 8 ? 0 : 1), 0xFF, 0};
            for (int k = 0; k < 8; ++k) {
                const int position = (round * 61 + k * 397 + id * 13) % 4096;
                m.push_back(static_cast<std::uint8_t>(position));
                m.push_back(static_cast<std::uint8_t>(position >> 8));
            }
            block.push_back(static_cast<std::uint8_t>(m.size()));
            block.insert(block.end(), m.begin(), m.end());
        }
        const std::uint8_t button[] = {6, 6, 0x67, static_cast<std::uint8_t>(round % 64), 1, 9,
                                       static_cast<std::uint8_t>(round & 1)};
        block.insert(block.end(), std::begin(button), std::end(button));
    }
    return block;
}

void BM_ConsoleMessagesDecodedAndApplied(benchmark::State& state) {
    // The event log's own cost (syslog) is not the engine's; switch entries go nowhere here.
    platform::EventLog::installSink([](std::string_view, platform::EventLog::Type, std::string_view) {});
    auto mix = MixSetupRecord::CreateNew();
    CConsolePanelMap map;
    CConsoleInput::Links links;
    links.panelMap = &map;
    links.mixSetup = mix.get();
    CConsoleInputParts parts(std::move(links));
    CConsoleInput& input = parts.Input();
    RepeatingChannel channel(Traffic());
    CConsoleMessageDecoder decoder(&channel, &input);
    const std::uint64_t before = decoder.GetMessageCount();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        decoder.DecodeMessages();
        benchmark::ClobberMemory();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double messages = static_cast<double>(decoder.GetMessageCount() - before);
    const double rate = seconds > 0 ? messages / seconds : 0;
    state.SetItemsProcessed(static_cast<std::int64_t>(messages));
    state.counters["messages_per_second"] = rate;
    state.counters["times_line_rate"] = rate / kLineMessagesPerSecond;
    // At or above 1 the goal of 50 times the line rate is met.
    state.counters["ratio_to_goal"] = rate / (kLineMessagesPerSecond * kGoalRatio);
    platform::EventLog::installSink({});
}
BENCHMARK(BM_ConsoleMessagesDecodedAndApplied)->MinTime(1.0)->UseRealTime();

using korvane::testkit::BenchGoal;
const bool kGoals = korvane::testkit::AddBenchGoals({
    {"BM_ConsoleMessagesDecodedAndApplied", "console messages decoded and applied against the 15 links' rate",
     "times_line_rate", "x line rate", BenchGoal::Bound::AtLeast, 50},
});

}  // namespace
}  // namespace korvane
