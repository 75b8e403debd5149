/*
 * Checks the two preamplifier link clients, and the program built on them, against a server end
 * that the test opens itself. The link tests start EngineServer first, connect the client, then
 * compare raw bytes in one direction and decoded packets in the other. The program tests do the
 * same through the lines the program prints and the hex text it is given. Packets are read in the
 * order they were sent, so each next() belongs to the send just before it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/devices/SocketComms.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/NextPacket.h"
#include "testkit/fixtures/RunningProgram.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/preamp/PreampHuiClient.h"
#include "testkit/preamp/PreampLinkClient.h"

namespace korvane::testkit {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;
constexpr auto kWithin = 20s;

// The engine's end of one of the preamplifier links.
struct EngineServer {
    // EXPECT and not ASSERT, because a fatal assertion returns from the function and does not
    // compile in a constructor. A failed start is reported and the test runs on.
    explicit EngineServer(int port) { EXPECT_TRUE(link.StartServer(port)); }
    Bytes next() { return nextPacket(link, kWithin); }
    CSocketComms link;
};

TEST(PreampClientsTest, PreampLinkReportsUnitsAsStatusRecordsAndReadsTheControlPackets) {
    // Declared first and so destroyed last, after the client and the server that run inside the
    // suite.
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    EngineServer engine(PreampLinkClient::kBasePort);
    PreampLinkClient preamp;
    ASSERT_TRUE(preamp.connect(kWithin));
    // connect speaks for the client's end only; the server's end must be open too before the test
    // sends from it.
    ASSERT_TRUE(eventually([&] { return engine.link.IsOpen(); }, kWithin));

    ASSERT_TRUE(preamp.sendPresence(3, true));
    const Bytes presence = engine.next();
    ASSERT_EQ(presence.size(), PreampStatusRecord::kLength);
    // Byte 0 is the unit and byte 1 the kind of record: 2 for presence here, 4 for settings and 3
    // for meters below.
    EXPECT_EQ((Bytes{presence[0], presence[1], presence[2]}), (Bytes{3, 2, 1}));

    PreampSettingsBlock block;
    block.channels[1].mic = true;
    block.channels[1].micGain = 10;
    ASSERT_TRUE(preamp.sendSettings(15, block));
    const Bytes settings = engine.next();
    ASSERT_EQ(settings.size(), PreampStatusRecord::kLength);
    EXPECT_EQ(settings[0], 15);
    EXPECT_EQ(settings[1], 4);
    // Channel bytes start at 2, three to a channel, so slot 1's mic byte is at 5 and step 10 reads
    // as 13. The status bytes follow those twelve, from 14 on.
    EXPECT_EQ(settings[2 + 3] & 0x0F, 13) << "slot 1's mic byte: gain step + 3";
    EXPECT_EQ(settings[14 + 1] & 0x20, 0x20) << "slot 1's status byte: mic input";

    // Unit, code, channel, value. This packet has the same unit but another code, so the wait for
    // code 17 has to pass over it.
    ASSERT_TRUE(engine.link.Send(Bytes{3, 23, 0, 5}));
    ASSERT_TRUE(engine.link.Send(Bytes{3, 17, 2, 0x4D}));
    const auto mode = preamp.waitFor(3, 17, kWithin);
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->channel, 2);
    EXPECT_EQ(mode->value, 0x4D);
    // Both packets sent have been taken: what else came is in the log already.
    EXPECT_EQ(preamp.received().size(), 2u);
    // A zero limit is enough, since nothing with code 65 was sent and the log is complete.
    EXPECT_FALSE(preamp.waitFor(3, 65, 0ms));
}

TEST(PreampClientsTest, PreampHuiLinkSendsChangesAndReadsTheStatePackets) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    EngineServer engine(PreampHuiClient::kBasePort);
    PreampHuiClient hui;
    ASSERT_TRUE(hui.connect(kWithin));
    ASSERT_TRUE(eventually([&] { return engine.link.IsOpen(); }, kWithin));

    ASSERT_TRUE(hui.sendChange(1, 2, 11, 14));
    EXPECT_EQ(engine.next(), (Bytes{1, 2, 11, 14}));
    ASSERT_TRUE(hui.sendChange(16, 4, 99, 0)) << "the double sends what the engine must refuse";
    // The values must arrive unchanged: a client that clamped or dropped them could not be used to
    // try the engine's refusal.
    EXPECT_EQ(engine.next(), (Bytes{16, 4, 99, 0}));

    // Shares its first byte with the next packet and differs in the second, so waitFor must match
    // on both to return flags 0x08 and step 2.
    ASSERT_TRUE(engine.link.Send(Bytes{1, 2, 0x21, 14}));
    ASSERT_TRUE(engine.link.Send(Bytes{1, 3, 0x08, 2}));
    const auto state = hui.waitFor(1, 3, kWithin);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->flags, 0x08);
    EXPECT_EQ(state->gainStep, 2);
    EXPECT_EQ(hui.received().size(), 2u);
}

TEST(PreampClientsTest, TheProgramServesEitherLinkAndSendsTheHexLinesItReads) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    EngineServer engine(PreampHuiClient::kBasePort);
    RunningProgram program("korvane-preamp-client", {"--hui"});
    EXPECT_EQ(program.line(), "engine connected");
    ASSERT_TRUE(eventually([&] { return engine.link.IsOpen(); }, kWithin));
    ASSERT_TRUE(engine.link.Send(Bytes{0, 1, 0x20, 4}));
    // The expected text comes from the same decoder, so this checks that the packet reaches the
    // output, not how it is worded.
    EXPECT_EQ(program.line(), PreampStatePacket::decode(Bytes{0, 1, 0x20, 4})->describe());
    EXPECT_TRUE(program.write("00 01 05 00"));
    EXPECT_EQ(program.line(), "sent 4 bytes");
    // The printed line tells only what the program claims; the bytes at the server show that the
    // hex text was parsed and sent.
    EXPECT_EQ(engine.next(), (Bytes{0, 1, 5, 0}));
}

TEST(PreampClientsTest, PreampLinkServesDeskScreensPreampServerWithTheSameRecords) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    EngineServer screen(PreampLinkClient::kScreenBasePort);
    PreampLinkClient preamp(PreampLinkClient::kScreenBasePort);
    ASSERT_TRUE(preamp.connect(kWithin));
    ASSERT_TRUE(preamp.sendMeters(2, {10, 20, 30, 126}, 58));
    const Bytes meters = screen.next();
    ASSERT_EQ(meters.size(), PreampStatusRecord::kLength);
    // Unit, kind 3, the four levels and 58; the remainder of the fixed-length record is not
    // compared.
    EXPECT_EQ((Bytes(meters.begin(), meters.begin() + 7)), (Bytes{2, 3, 10, 20, 30, 126, 58}));
    ASSERT_TRUE(preamp.sendPresence(2, false));
    EXPECT_EQ((Bytes{screen.next()[1]}), (Bytes{2}));

    RunningProgram program("korvane-preamp-client", {"--screen"});
    // The program is started while this client still has the link, and its first line is read only
    // after the client lets go.
    preamp.disconnect();
    EXPECT_EQ(program.line(), "screen connected");
    EXPECT_TRUE(program.write("03 02 01"));
    EXPECT_EQ(program.line(), "sent 3 bytes");
    EXPECT_EQ(screen.next(), (Bytes{3, 2, 1}));
}

TEST(PreampClientsTest, TheProgramRefusesHuiAndScreenTogether) {
    ScopedSuite suite;
    RunningProgram program("korvane-preamp-client", {"--hui", "--screen"});
    // No server is opened, as the program has to end with status 2 on its arguments alone.
    EXPECT_EQ(program.waitForExit(), std::optional<int>(2));
}

}  // namespace
}  // namespace korvane::testkit
