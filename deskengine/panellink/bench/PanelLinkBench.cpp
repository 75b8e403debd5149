// The panel link's own work per message, with the program's calls: the engine's unframed
// messages read (ReadMessage), routed to the link of their panel (LinkOf), queued as a link's
// send queue holds them, taken and framed onto the line (SendMessage); the panels' frames read
// (ReadMessage on a framed device), handed to the from-console queue as a poll thread hands
// them over and taken from it a pass at a time as the engine's decoder takes them. The lines
// are memory: what the kernel and the threads cost on the way is the whole road's, in
// deskengine/engine/bench/PanelInputBench.cpp. The console's 15 lines together carry 1,050,240
// bytes a second (11 at 921600 baud, 3 at 115200, one at 19200, 10 bits a byte), in both
// directions; "x_line_rate" is how many times that one core moves through this work. It is held
// to at least 100.

#include <benchmark/benchmark.h>

#include "testkit/main/BenchGoal.h"
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "common/wire/PacketQueue.h"
#include "deskengine/panellink/FromConsoleQueue.h"
#include "deskengine/panellink/ConsoleFrame.h"
#include "common/devices/ConsoleLinkSwitches.h"
#include "deskengine/panellink/ConsoleMessageIo.h"
#include "deskengine/panellink/ConsoleMuxer.h"
#include "deskengine/panellink/ConsolePanelMap.h"

using namespace korvane;
namespace fs = std::filesystem;

namespace {

constexpr double kLineBytesPerSecond = (11 * 921600.0 + 3 * 115200.0 + 19200.0) / 10;

using Bytes = std::vector<std::uint8_t>;

// As many messages as the engine's decoder takes in one pass.
constexpr int kMessagesPerPass = 50;

// A device over memory: reads take the prepared input from the start again each round. As the
// serial port adaptor, it hands a frame's bytes out of what it holds in one call.
class MemoryLink : public CGenericCommunicationsDevice, public ConsoleLinkSwitches {
public:
    explicit MemoryLink(bool framed) : ConsoleLinkSwitches(static_cast<CGenericCommunicationsDevice&>(*this)) {
        SetFramed(framed);
        m_bOpen = true;
        output.reserve(1 << 20);
    }
    Bytes input;
    std::size_t cursor = 0;
    Bytes output;

    int GetHandle() override { return 0; }
    void Open(int) override {}
    void Close() override {}
    void Write(const void* data, int length) override {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        output.insert(output.end(), bytes, bytes + length);
    }
    void Read(void* buffer, std::uint32_t length, std::uint32_t& got) override {
        got = static_cast<std::uint32_t>(std::min<std::size_t>(length, input.size() - cursor));
        std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(cursor), got, static_cast<std::uint8_t*>(buffer));
        cursor += got;
        if (got < length) ThrowError(CGenericCommunicationsDeviceError::ReadTimeout);
    }
    void ReadWhile(const std::function<bool(std::uint8_t)>& take) override {
        for (;;) {
            if (cursor == input.size()) ThrowError(CGenericCommunicationsDeviceError::ReadTimeout);
            if (!take(input[cursor++])) return;
        }
    }
};

// Keeps the benchmark's settings out of any real suite.
struct BenchRoot {
    BenchRoot() {
        std::string pattern = (fs::temp_directory_path() / "korvane-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        root = pattern;
        ::setenv("KORVANE_ROOT", root.c_str(), 1);
    }
    ~BenchRoot() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root;
};

// A whole console: eight channel groups on their links, the masters, monitor and keyboard.
void FillDesk(CConsolePanelMap& map) {
    const auto add = [&](int link, std::uint8_t id, std::uint8_t type) {
        map.AddFoundPanel(link, {8, 0x66, id, type, 0, 1, 0, 0});
    };
    for (std::uint8_t group = 0; group < 8; ++group) {
        const int link = group < 4 ? 4 + group : 6 + group;
        for (const std::uint8_t type : {enFaders, enChannelBP, enEq4Band, enDynamics}) add(link, group, type);
        add(group < 4 ? 0 : 1, group, enMeters);
    }
    add(2, 9, enMonitor);
    add(2, 10, enKeyboard);
    add(3, 8, enRevAux);
    add(8, 8, enJogBoard);
    add(9, 8, enFaders);
    add(14, 0, enAesFirewire);
}

Bytes Message(std::initializer_list<std::uint8_t> head, std::size_t length) {
    Bytes bytes(head);
    bytes.resize(length, 0xC9);  // frame bytes among the data make the escapes work too
    bytes[0] = static_cast<std::uint8_t>(length);
    return bytes;
}

// A panel refresh's worth of engine messages and the panels' answers to a round of polls.
struct Traffic {
    std::vector<Bytes> toPanels;
    std::vector<Bytes> fromPanels;
    std::size_t messageBytes = 0;
};

Traffic MakeTraffic() {
    Traffic t;
    for (std::uint8_t group = 0; group < 8; ++group) {
        t.toPanels.push_back(Message({0, 0x02, group, enFaders}, 22));
        t.toPanels.push_back(Message({0, 0x03, group, enChannelBP}, 6));
        t.toPanels.push_back(Message({0, 0x0F, group, enChannelBP}, 37));
        t.toPanels.push_back(Message({0, 0x12, group, enEq4Band}, 53));
        t.toPanels.push_back(Message({0, 0x1B, group, enDynamics}, 55));
        t.toPanels.push_back(Message({0, 0x0D, group, enMeters}, 12));
        t.fromPanels.push_back(Message({0, 0x68, group, enFaders}, 22));
        t.fromPanels.push_back(Message({0, 0x67, group, enChannelBP}, 6));
        t.fromPanels.push_back(Message({0, 0x65, group, enFaders}, 4));
    }
    t.toPanels.push_back(Message({0, 0x0B, 9, enMonitor}, 36));
    t.toPanels.push_back(Message({0, 0x0E, 9, enMonitor}, 10));
    t.toPanels.push_back(Message({0, 0x1E, 10, enKeyboard}, 14));
    t.toPanels.push_back(Message({0, 0x10, 8, enFaders}, 21));
    t.fromPanels.push_back(Message({0, 0x74, 9, enMonitor}, 20));
    t.fromPanels.push_back(Message({0, 0x69, 8, enJogBoard}, 6));
    t.fromPanels.push_back(Message({0, 0x64, 10, enKeyboard}, 5));
    for (const Bytes& m : t.toPanels) t.messageBytes += m.size();
    for (const Bytes& m : t.fromPanels) t.messageBytes += m.size();
    return t;
}

void BM_PanelLinkCodecAndRouting(benchmark::State& state) {
    BenchRoot root;
    CConsolePanelMap map;
    FillDesk(map);
    const Traffic traffic = MakeTraffic();

    MemoryLink engineIn(false);
    for (const Bytes& m : traffic.toPanels) {
        engineIn.input.push_back(static_cast<std::uint8_t>(m.size()));
        engineIn.input.insert(engineIn.input.end(), m.begin(), m.end());
    }
    MemoryLink line(true);
    for (const Bytes& m : traffic.fromPanels) {
        ConsoleFrame::Buffer frame;
        const std::size_t size = ConsoleFrame::Encode(m, frame);
        line.input.insert(line.input.end(), frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(size));
    }
    MemoryLink engineOut(false);
    std::array<CPacketQueue, kSerialLinkCount> sendQueues;
    CFromConsoleQueue fromConsole;
    std::array<std::uint8_t, kMessagesPerPass * CFromConsoleQueue::kSlotSize> pass;
    const std::atomic<bool> stop{false};

    for (auto _ : state) {
        engineIn.cursor = 0;
        line.cursor = 0;
        line.output.clear();
        engineOut.output.clear();
        // Engine to panels: Q2Con reads and routes, each link's thread takes and frames.
        for (std::size_t i = 0; i < traffic.toPanels.size(); ++i) {
            ConsoleMessage message;
            ReadMessage(engineIn, message);
            const int link = CConsoleMuxer::LinkOf(map, message.Address());
            if (link < 0) continue;
            sendQueues[static_cast<std::size_t>(link)].AddTail(
                std::make_unique<CDataPacket>(message.data(), static_cast<int>(message.size())));
        }
        for (CPacketQueue& queue : sendQueues) {
            while (std::unique_ptr<CDataPacket> packet = queue.RemoveHead()) {
                std::array<std::uint8_t, ConsoleMessage::kMaxLength> bytes;
                std::copy_n(packet->GetData(), packet->GetLength(), bytes.begin());
                SendMessage(line, bytes.data(), packet->GetLength());
            }
        }
        // Panels to engine: a link's thread reads frames and hands them to the from-console
        // queue; the engine's decoder takes a pass's worth at a time from it.
        for (std::size_t i = 0; i < traffic.fromPanels.size(); ++i) {
            ConsoleMessage message;
            ReadMessage(line, message);
            fromConsole.Push(message.data(), static_cast<int>(message.size()), CConsoleMuxer::kMaxQueued, stop);
        }
        while (const std::size_t size = fromConsole.TakeWaiting(pass, kMessagesPerPass)) {
            for (std::size_t at = 0; at < size; at += std::size_t{pass[at]} + 1) {
                const ConsoleMessage message = ConsoleMessage::FromBytes({pass.data() + at + 1, pass[at]});
                engineOut.output.push_back(static_cast<std::uint8_t>(message.size()));
                engineOut.output.insert(engineOut.output.end(), message.data(), message.data() + message.size());
            }
        }
        benchmark::DoNotOptimize(line.output.data());
        benchmark::DoNotOptimize(engineOut.output.data());
    }
    const double bytes = static_cast<double>(traffic.messageBytes) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["x_line_rate"] = benchmark::Counter(bytes / kLineBytesPerSecond, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PanelLinkCodecAndRouting);

// The frame codec alone, on the longest messages the lines carry.
void BM_ConsoleFrameCodec(benchmark::State& state) {
    const Bytes message = Message({0, 0x12, 3, enEq4Band}, 64);
    ConsoleFrame::Buffer frame;
    ConsoleFrame::Decoder decoder;
    std::size_t completed = 0;
    for (auto _ : state) {
        const std::size_t size = ConsoleFrame::Encode(message, frame);
        for (std::size_t i = 0; i < size; ++i) {
            completed += decoder.Feed(frame[i]) == ConsoleFrame::Decoder::Result::Complete;
        }
    }
    benchmark::DoNotOptimize(completed);
    const double bytes = 64.0 * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["x_line_rate"] = benchmark::Counter(bytes / kLineBytesPerSecond, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ConsoleFrameCodec);

using korvane::testkit::BenchGoal;
const bool kGoals = korvane::testkit::AddBenchGoals({
    {"BM_PanelLinkCodecAndRouting", "panel link work, as multiples of the lines' rate", "x_line_rate", "x",
     BenchGoal::Bound::AtLeast, 100},
    {"BM_ConsoleFrameCodec", "frame codec, as multiples of the lines' rate", "x_line_rate", "x",
     BenchGoal::Bound::AtLeast, 100},
});

}  // namespace
