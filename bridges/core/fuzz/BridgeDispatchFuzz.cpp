// The bridges' console link dispatch of DeskEngine's packets, in both forms: the DAW bridges'
// routing to six surface ports and the preamplifier bridges' unit sink. Held to: only a packet of
// exactly four bytes is handed on, to the port its routing byte names (0-5, 253 every port, 254
// port zero) with its own three bytes, and the dispatch answers whether it handed it; a preamp
// packet reaches the sink whole, for a unit 0-15, and one that becomes a frame on the units'
// line carries only 7-bit bytes and a channel 0-3.
//
// Input: a run of pieces [length][bytes], each dispatched by both links.

#include <algorithm>
#include <array>
#include <vector>

#include "bridges/core/BridgeConsoleLink.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"

namespace {

using namespace korvane;

struct Posted {
    int port;
    std::uint8_t code, byte1, byte2;
};

class RecordingPort final : public CBridgePort {
public:
    RecordingPort(int port, std::vector<Posted>& posted) : m_Port(port), m_Posted(posted) {}
    void PostConsoleEvent(std::uint8_t code, std::uint8_t value) override { m_Posted.push_back({m_Port, code, value, 0xFF}); }
    void PostConsolePacket(std::uint8_t code, std::uint8_t byte1, std::uint8_t byte2) override {
        m_Posted.push_back({m_Port, code, byte1, byte2});
    }

private:
    int m_Port;
    std::vector<Posted>& m_Posted;
};

class RecordingSink final : public CPreampPacketSink {
public:
    void TakePreampPacket(const std::array<std::uint8_t, 4>& packet) override { taken.push_back(packet); }
    std::vector<std::array<std::uint8_t, 4>> taken;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzSuite(true);
    // Nothing listens on the suite's own engine port: the links stay unconnected and only
    // dispatch what they are handed.
    static std::vector<Posted> posted;
    static CBridgeConsoleLink surfaces(CBridgeConsoleLink::kEnginePort, CBridgeConsoleLink::kNoScreen);
    static CBridgeConsoleLink preamps(CBridgeConsoleLink::kEnginePort, CBridgeConsoleLink::kNoScreen,
                                      CBridgeConsoleLink::Form::PreampUnits);
    static std::vector<RecordingPort> ports = [] {
        std::vector<RecordingPort> made;
        for (int port = 0; port < CBridgeConsoleLink::kPortCount; ++port) made.emplace_back(port, posted);
        return made;
    }();
    static const bool attached = [] {
        std::array<CBridgePort*, CBridgeConsoleLink::kPortCount> pointers{};
        for (int port = 0; port < CBridgeConsoleLink::kPortCount; ++port) pointers[static_cast<std::size_t>(port)] = &ports[static_cast<std::size_t>(port)];
        surfaces.SetPorts(pointers);
        return true;
    }();
    (void)attached;
    RecordingSink sink;
    preamps.SetPreampSink(&sink);

    fuzz::InputReader input(data, size);
    while (!input.empty()) {
        const auto packet = input.piece();
        posted.clear();
        const bool handed = surfaces.Dispatch(packet);
        if (packet.size() != 4) {
            FUZZ_CHECK(!handed && posted.empty(), "a packet of %zu bytes handed on", packet.size());
        } else {
            const std::uint8_t routing = packet[0];
            const bool known = routing < CBridgeConsoleLink::kPortCount || routing == CBridgeConsoleLink::kEveryPort ||
                               routing == CBridgeConsoleLink::kPortZero;
            FUZZ_CHECK(handed == known, "routing %d %s", routing, handed ? "handed" : "dropped");
            const std::size_t expected = !known ? 0 : routing == CBridgeConsoleLink::kEveryPort ? 6 : 1;
            FUZZ_CHECK(posted.size() == expected, "routing %d reached %zu ports", routing, posted.size());
            for (const Posted& p : posted) {
                const int to = routing == CBridgeConsoleLink::kPortZero ? 0 : routing;
                FUZZ_CHECK(routing == CBridgeConsoleLink::kEveryPort || p.port == to, "routing %d reached port %d",
                           routing, p.port);
                FUZZ_CHECK(p.code == packet[1] && p.byte1 == packet[2] && p.byte2 == packet[3], "bytes changed");
            }
        }

        const std::size_t before = sink.taken.size();
        const bool taken = preamps.Dispatch(packet);
        FUZZ_CHECK(sink.taken.size() == before + (taken ? 1 : 0), "the sink's packets and the answer disagree");
        if (!taken) continue;
        const auto& got = sink.taken.back();
        FUZZ_CHECK(packet.size() == 4 && std::equal(got.begin(), got.end(), packet.begin()), "a changed packet");
        FUZZ_CHECK(got[0] < CBridgeConsoleLink::kPreampUnits, "unit %d", got[0]);
        const std::uint8_t code = got[1];
        const bool framed = code == CBridgeConsoleLink::kSetMic || code == CBridgeConsoleLink::kSetLine ||
                            code == CBridgeConsoleLink::kSetStatus || code == CBridgeConsoleLink::kSetAssignment;
        if (framed) {
            FUZZ_CHECK(got[3] <= 0x7F, "value 0x%02X inside a frame", got[3]);
            FUZZ_CHECK(code == CBridgeConsoleLink::kSetAssignment || got[2] < CBridgeConsoleLink::kPreampChannels,
                       "channel %d inside a frame", got[2]);
        }
    }
    preamps.SetPreampSink(nullptr);
    return 0;
}
