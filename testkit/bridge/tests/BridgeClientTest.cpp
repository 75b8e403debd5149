/*
 * Tests BridgeClient and the korvane-bridge-client program against a real CSocketComms server that
 * plays the engine or the screen. Each test leases its ports, starts the server and then connects
 * the client, because the client needs something to connect to. Sent packets are compared byte for
 * byte at the server's end, and received ones through the client's log.
 */
#include "testkit/bridge/BridgeClient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/devices/SocketComms.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/NextPacket.h"
#include "testkit/fixtures/RunningProgram.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane::testkit {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;
// An upper bound for each wait, not a delay: a wait ends as soon as its condition holds.
constexpr auto kWithin = 20s;

// The engine's end: the bridge server on 5500 (or the screen's on 5502).
struct EngineServer {
    // EXPECT_TRUE rather than ASSERT_TRUE, because a fatal assertion returns from the function and
    // cannot be used in a constructor.
    explicit EngineServer(int port = BridgeClient::kBasePort) { EXPECT_TRUE(link.StartServer(port)); }
    Bytes next() { return nextPacket(link, kWithin); }
    CSocketComms link;
};

TEST(BridgeClientTest, SendsEachFormOfPacketAsTheBridgesDo) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    EngineServer engine;
    BridgeClient bridge;
    ASSERT_TRUE(bridge.connect(kWithin));

    ASSERT_TRUE(bridge.sendKey(2, 4, 1));
    EXPECT_EQ(engine.next(), (Bytes{2, 4, 1, 0xFF}));
    ASSERT_TRUE(bridge.sendPair(0, 139, 1, 9));
    EXPECT_EQ(engine.next(), (Bytes{0, 139, 1, 9}));
    ASSERT_TRUE(bridge.sendLevel(1, 68, -300));
    // -300 is 0xFED4 as a 16-bit two's complement number, and the low byte goes first: D4, then
    // FE.
    EXPECT_EQ(engine.next(), (Bytes{1, 68, 0xD4, 0xFE}));
    ASSERT_TRUE(bridge.sendText(0, 76, "Kik"));
    // Each character takes two bytes, low byte first, and a 16-bit zero ends the text: three
    // letters make 2 + 6 + 2 = 10 bytes.
    EXPECT_EQ(engine.next(), (Bytes{0, 76, 'K', 0, 'i', 0, 'k', 0, 0, 0}));
    ASSERT_TRUE(bridge.sendBytes(Bytes{9, 9}));
    EXPECT_EQ(engine.next(), (Bytes{9, 9}));
}

TEST(BridgeClientTest, KeepsWhatTheEngineSendsDecodedOrRefusedAndFindsItByRoutingAndCode) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    EngineServer engine;
    BridgeClient bridge;
    ASSERT_TRUE(bridge.connect(kWithin));
    // The server's end can open later than the client's connect returns, so sending waits for it.
    ASSERT_TRUE(eventually([&] { return engine.link.IsOpen(); }, kWithin));

    // Indices 1 and 3 differ only in state, index 2 only in routing from index 1, and index 4 is
    // too short to be a packet.
    const Bytes sent[] = {{253, 184, 1, 0xFF}, {0, 28, 1, 0xFF}, {7, 28, 1, 0xFF}, {0, 28, 0, 0xFF}, {1, 2, 3}};
    for (const Bytes& bytes : sent) ASSERT_TRUE(engine.link.Send(bytes));

    // State 0 passes over index 1, which has state 1, and stops at index 3. Without a state, the
    // search below stops at index 1.
    const auto released = bridge.waitFor(0, 28, kWithin, 0, 0);
    ASSERT_TRUE(released);
    EXPECT_EQ(released->index, 3u);
    const auto pressed = bridge.waitFor(0, 28, kWithin);
    ASSERT_TRUE(pressed);
    EXPECT_EQ(pressed->index, 1u);
    ASSERT_TRUE(pressed->packet);
    EXPECT_EQ(pressed->packet->value(), 1);
    // Every packet sent has been taken (the last one is refused): nothing later can come.
    ASSERT_TRUE(eventually([&] { return bridge.received().size() == std::size(sent); }, kWithin));
    // Starting at index 4 leaves only the three-byte packet, which waitFor cannot match. With
    // everything already received, a wait of 0 ms is enough.
    EXPECT_FALSE(bridge.waitFor(0, 28, 0ms, 4)) << "nothing later";

    const std::vector<BridgeClient::Packet> log = bridge.received();
    ASSERT_EQ(log.size(), std::size(sent));
    EXPECT_TRUE(log[0].packet) << "routing 253: every port";
    EXPECT_FALSE(log[2].packet) << "routing 7 is no port";
    EXPECT_NE(log[2].refusal.find("routing 7"), std::string::npos) << log[2].refusal;
    EXPECT_FALSE(log[4].packet) << "three bytes";
    EXPECT_EQ(log[4].bytes, (Bytes{1, 2, 3}));
}

TEST(BridgeClientTest, TheProgramConnectsPrintsWhatArrivesAndSendsTheHexLinesItReads) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    EngineServer engine;
    RunningProgram program("korvane-bridge-client");
    EXPECT_EQ(program.line(), "engine connected");
    ASSERT_TRUE(eventually([&] { return engine.link.IsOpen(); }, kWithin));
    ASSERT_TRUE(engine.link.Send(Bytes{254, 113, 1, 0xFF}));
    // The expected line comes from describe itself, so this checks that the program decodes and
    // prints the packet, not the wording.
    EXPECT_EQ(program.line(), BridgePacket::decodeToBridge(Bytes{254, 113, 1, 0xFF})->describe());
    EXPECT_TRUE(program.write("00 04 01 ff"));
    EXPECT_EQ(program.line(), "sent 4 bytes");
    EXPECT_EQ(engine.next(), (Bytes{0, 4, 1, 0xFF}));
}

TEST(BridgeClientTest, ServesDeskScreensBridgeServerWithTheSameRecords) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    EngineServer screen(BridgeClient::kScreenBasePort);
    BridgeClient bridge(BridgeClient::kScreenBasePort);
    ASSERT_TRUE(bridge.connect(kWithin));
    ASSERT_TRUE(bridge.sendText(1, 129, "Play"));
    EXPECT_EQ(screen.next(), (Bytes{1, 129, 'P', 0, 'l', 0, 'a', 0, 'y', 0, 0, 0}));
    ASSERT_TRUE(bridge.sendLevel(0, 68, 0x1234));
    EXPECT_EQ(screen.next(), (Bytes{0, 68, 0x34, 0x12}));

    // Started while the first client still holds the server, so its "screen connected" line can
    // only follow the disconnect below.
    RunningProgram program("korvane-bridge-client", {"--screen"});
    // The screen's server takes its next client once the first has gone.
    bridge.disconnect();
    EXPECT_EQ(program.line(), "screen connected");
    EXPECT_TRUE(program.write("02 16 01 ff"));
    EXPECT_EQ(program.line(), "sent 4 bytes");
    // The program reads its input as hex, so 16 arrives as 22.
    EXPECT_EQ(screen.next(), (Bytes{2, 22, 1, 0xFF}));
}

}  // namespace
}  // namespace korvane::testkit
